// The weighted occlusion tracer on the line marcher.
#include "lighting/weighted_occlusion.hpp"

#include "runtime/stencil_launcher.hpp"

namespace lighting {

// Like raytrace_ao, but each sample index s reads its own weight w[s] and adds 32-bit sums into
// photon_map. For example, weight 0.5 and cosine 0.8 add about 0.5 × 262144 × 0.8 = 104857 to a
// cell. The caller's scale is applied as given.
void raytrace_ao_sl(const Parameters& p, sycl::buffer<float, 2>& heights, sycl::buffer<sycl::vec<float, 3>, 2>& normals,
                    sycl::buffer<float, 2>& output, sycl::buffer<int, 2>& photon_map,
                    sycl::buffer<sycl::vec<float, 3>, 1>& directions, sycl::buffer<sycl::vec<float, 2>, 1>& offsets,
                    sycl::buffer<float, 1>& weights, sycl::queue& q, std::int32_t n, float scale) {
    const MarchGrid grid = MarchGrid::of(p);
    submit_march(q, grid, n, heights, directions, offsets, [&](sycl::handler& cgh, auto h) {
        sycl::accessor nrm(normals, cgh, sycl::read_only);
        sycl::accessor photons(photon_map, cgh, sycl::read_write);
        sycl::accessor w(weights, cgh, sycl::read_only);
        return [=](std::int64_t s, const sycl::vec<float, 3>& d) {
            return WeightedOcclusionVariant<AtomicAdd<int>>::make(stencil::cells_of(h), stencil::cells_of(nrm),
                                                                  grid.width, grid.height, d, w[s],
                                                                  AtomicAdd<int>{stencil::cells_of(photons)});
        };
    });
    q.submit([&](sycl::handler& cgh) {
        // Only read here, so photon_map still holds the sums when this returns; it must be zeroed
        // before the next call.
        sycl::accessor sums(photon_map, cgh, sycl::read_only);
        sycl::accessor out(output, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(photon_map.get_range(),
                         [=](sycl::item<2> item) { out[item] = weighted_occlusion_value(sums[item], scale); });
    });
}

}  // namespace lighting
