// The ray tracers on the line marcher: sun visibility and ambient occlusion, with the host
// work that fills their direction sets.
#include "lighting/lighting_sycl.hpp"
#include "lighting/marcher.hpp"
#include "lighting/ray_sets.hpp"
#include "runtime/stencil_launcher.hpp"

#include <algorithm>
#include <span>

namespace lighting {

namespace {

// Views a host write accessor's storage, from element 0, as a span of `size` elements, so the host
// fillers write directions and offsets in place; `size` must not exceed the buffer's length.
template <class T>
std::span<T> host_span(sycl::host_accessor<T, 1, sycl::access_mode::write>& a, std::size_t size) {
    return {&a[0], size};
}

}  // namespace

void LightingSYCL::direct_sun_rays() {
    // Host accessors wait for earlier kernels on these buffers and release them when the function
    // returns, so later kernels see the new samples; no_init discards what was there.
    sycl::host_accessor<Direction, 1, sycl::access_mode::write> d(sun_directions, sycl::no_init);
    sycl::host_accessor<Offset, 1, sycl::access_mode::write> o(sun_offsets, sycl::no_init);
    // The filler's return becomes the sample count the shadow tracer marches.
    sun_sample_count = sun_disk_samples(params, host_span(d, sun_sample_capacity), host_span(o, sun_sample_capacity));
}

// Fills the ambient directions and offsets over the whole buffers, using the subdivision level
// from the parameters; it keeps both the vertex count and the count of kept directions.
void LightingSYCL::direct_ambient_rays() {
    sycl::host_accessor<Direction, 1, sycl::access_mode::write> d(ao_directions, sycl::no_init);
    sycl::host_accessor<Offset, 1, sycl::access_mode::write> o(ao_offsets, sycl::no_init);
    const std::size_t size = ao_directions.size();
    const AmbientSet set = ambient_directions(ambient_subdivisions(params), host_span(d, size), host_span(o, size));
    ao_vertex_count = set.vertices;
    ao_direction_count = set.kept;
}

// photon_map serves as the integer hit-count grid here.
void LightingSYCL::raytrace_shadows() {
    raytrace_sun_visibility(params, heights, photon_map, sun_visibility, sun_directions, sun_offsets, *queue,
                            sun_sample_count);
}

// Two kernels, submitted without waiting. The march adds each shadow hit into `counts` atomically.
// The second turns each count into visibility with scale 1 / n (e.g. n = 64 gives 0.015625), then
// zeroes the count so the next call starts from zero.
void raytrace_sun_visibility(const Parameters& p, sycl::buffer<float, 2>& heights, sycl::buffer<int, 2>& counts,
                             sycl::buffer<float, 2>& sun_visibility, sycl::buffer<sycl::vec<float, 3>, 1>& directions,
                             sycl::buffer<sycl::vec<float, 2>, 1>& offsets, sycl::queue& q, std::int32_t n) {
    const MarchGrid grid = MarchGrid::of(p);
    submit_march(q, grid, n, heights, directions, offsets, [&](sycl::handler& cgh, auto h) {
        sycl::accessor acc(counts, cgh, sycl::read_write);
        // Neither the sample index nor the direction is used: every direction gets the same shadow
        // variant over the heights, adding into counts.
        return [=](std::int64_t, const sycl::vec<float, 3>&) {
            return ShadowVariant<AtomicAdd<int>>{stencil::cells_of(h), grid.width, grid.height,
                                                 AtomicAdd<int>{stencil::cells_of(acc)}};
        };
    });
    const float scale = 1.0f / static_cast<float>(n);
    q.submit([&](sycl::handler& cgh) {
        sycl::accessor acc(counts, cgh, sycl::read_write);
        sycl::accessor out(sun_visibility, cgh, sycl::write_only, sycl::no_init);
        // counts is read_write because the same item both reads and resets its count.
        cgh.parallel_for(counts.get_range(), [=](sycl::item<2> item) {
            out[item] = shadow_visibility(acc[item], scale);
            acc[item] = 0;
        });
    });
}

// raytrace_ao only adds into and reads the 64-bit sums and never clears them, so this must be
// submitted before each call.
void clear_sums(sycl::buffer<std::int64_t, 2>& sums, sycl::queue& q) {
    q.submit([&](sycl::handler& cgh) {
        sycl::accessor out(sums, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(sums.get_range(), [=](sycl::item<2> item) { out[item] = 0; });
    });
}

// Marches n directions and adds each lit cell's occlusion contribution into the 64-bit sums,
// scaled per direction. It then writes occlusion_value(sum, scale) into every cell, with the scale
// taken from `total` rather than n.
void raytrace_ao(const Parameters& p, sycl::buffer<float, 2>& heights, sycl::buffer<sycl::vec<float, 3>, 2>& normals,
                 sycl::buffer<float, 2>& ambient_occlusion, sycl::buffer<std::int64_t, 2>& sums,
                 sycl::buffer<sycl::vec<float, 3>, 1>& directions, sycl::buffer<sycl::vec<float, 2>, 1>& offsets,
                 sycl::queue& q, std::int32_t n, std::int32_t total) {
    const MarchGrid grid = MarchGrid::of(p);
    submit_march(q, grid, n, heights, directions, offsets, [&](sycl::handler& cgh, auto h) {
        sycl::accessor nrm(normals, cgh, sycl::read_only);
        sycl::accessor acc(sums, cgh, sycl::read_write);
        // Unlike the shadow factory, this one uses the direction to set the variant's
        // per-direction scale.
        return [=](std::int64_t, const sycl::vec<float, 3>& d) {
            using Variant = OcclusionVariant<AtomicAdd<std::int64_t>>;
            return Variant{stencil::cells_of(h), stencil::cells_of(nrm), grid.width, grid.height, Variant::scale(d),
                           AtomicAdd<std::int64_t>{stencil::cells_of(acc)}};
        };
    });
    const float scale = occlusion_scale(total);
    q.submit([&](sycl::handler& cgh) {
        sycl::accessor in(sums, cgh, sycl::read_only);
        sycl::accessor out(ambient_occlusion, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(ambient_occlusion.get_range(),
                         [=](sycl::item<2> item) { out[item] = occlusion_value(in[item], scale); });
    });
}

}  // namespace lighting
