// Hybrid ambient occlusion: traced on the coarsest level of a pyramid of the heights only, then
// carried back up to the full grid, where the detail the coarse tracing cannot see corrects it.
#include "lighting/lighting_sycl.hpp"
#include "lighting/occlusion_level.hpp"
#include "lighting/occlusion_level_cell.hpp"
#include "resampling/pyramid.hpp"

#include <cstdint>

namespace lighting {

void LightingSYCL::compute_hybrid_ao() {
    sycl::buffer<float, 2> normal_z(range);
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor n(normals, cgh, sycl::read_only);
        sycl::accessor out(normal_z, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(range, [=](sycl::item<2> item) { out[item] = n[item].z(); });
    });
    queue->wait();
    LaplacianLevel root(heights, ambient_occlusion, normal_z, queue);
    queue->wait();

    // The level count the grid holds; the correction's weight follows it.
    Parameters levelled = params;
    levelled.hybrid_ao_levels =
        occlusion_levels(params, static_cast<std::int64_t>(range[0]), static_cast<std::int64_t>(range[1]));
    const int depth = levelled.hybrid_ao_levels;
    resampling::Pyramid<LaplacianLevel> pyramid(
        root, depth, [](LaplacianLevel& finer, int) { return finer.create_subsequent_level(); });

    // Traces the coarsest level at its own size, on normals and sums of its own.
    const auto trace = [&](LaplacianLevel& level) {
        Parameters coarse = params;
        coarse.height = static_cast<std::int32_t>(level.range[0]);
        coarse.width = static_cast<std::int32_t>(level.range[1]);
        sycl::buffer<int, 2> photons(level.range);
        sycl::buffer<sycl::vec<float, 3>, 2> coarse_normals(level.range);
        sycl::buffer<std::int64_t, 2> sums(level.range);
        compute_normals_and_init_photonmap(coarse, level.heights, photons, coarse_normals, *queue);
        clear_sums(sums, *queue);
        raytrace_ao(coarse, level.heights, coarse_normals, level.occlusion, sums, ao_directions, ao_offsets, *queue,
                    ao_direction_count, ao_vertex_count);
    };
    pyramid.collapse(
        [&](LaplacianLevel& level, int position) {
            if (position != depth - 1) return;
            trace(level);
            level.lowpass_heights = level.heights;  // the reconstruction starts from the coarsest heights
        },
        [&](LaplacianLevel& coarse, LaplacianLevel&) { coarse.reconstruct(levelled); });
}

}  // namespace lighting
