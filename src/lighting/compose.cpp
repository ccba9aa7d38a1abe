// The composition kernels: the lighting layers and the colours into the three colour grids.
#include "lighting/compose_cell.hpp"
#include "lighting/lighting_sycl.hpp"

namespace lighting {

// Writes color_r, color_g and color_b for every cell of range from the three lighting layers and
// the multipliers. The parameters and flags are copied to locals first, so that the kernel lambdas
// capture plain values.
void LightingSYCL::compose_light() {
    const LightColours light = LightColours::of(params);
    const Parameters p = params;
    const bool per_cell = has_multipliers;
    with_layer_reads(Stages::of(params), [&](auto read_diffuse, auto read_visibility, auto read_occlusion) {
        queue->submit([&](sycl::handler& cgh) {
            // Accessors are requested on all three layers even when a flag leaves one out. Only
            // the reads inside cell are removed by the flags.
            sycl::accessor diffuse_in(diffuse, cgh, sycl::read_only);
            sycl::accessor visibility_in(sun_visibility, cgh, sycl::read_only);
            sycl::accessor occlusion_in(ambient_occlusion, cgh, sycl::read_only);
            sycl::accessor out_r(color_r, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor out_g(color_g, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor out_b(color_b, cgh, sycl::write_only, sycl::no_init);
            // The per-cell form reads the three multiplier grids; the uniform form does not touch them.
            const auto cell = [=](sycl::item<2> item, const Rgb& m) {
                float d = 0.0f, v = 0.0f, a = 0.0f;
                if constexpr (decltype(read_diffuse)::value) d = diffuse_in[item];
                if constexpr (decltype(read_visibility)::value) v = visibility_in[item];
                if constexpr (decltype(read_occlusion)::value) a = occlusion_in[item];
                const Rgb colour = compose_cell(p, light, d, v, a, m);
                out_r[item] = colour.r;
                out_g[item] = colour.g;
                out_b[item] = colour.b;
            };
            // The choice is made on the host, so each form is a kernel of its own, and the uniform
            // form never requests the multiplier grids.
            if (per_cell) {
                sycl::accessor mr(multiplier_r, cgh, sycl::read_only);
                sycl::accessor mg(multiplier_g, cgh, sycl::read_only);
                sycl::accessor mb(multiplier_b, cgh, sycl::read_only);
                cgh.parallel_for(range, [=](sycl::item<2> item) { cell(item, Rgb{mr[item], mg[item], mb[item]}); });
            } else {
                // One scale serves all three channels, so the uniform form changes no channel's
                // share of the colour.
                const Rgb m{p.output_multiplier, p.output_multiplier, p.output_multiplier};
                cgh.parallel_for(range, [=](sycl::item<2> item) { cell(item, m); });
            }
        });
    });
}

}  // namespace lighting
