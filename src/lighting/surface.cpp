// The surface kernels: normals with the clearing of the photon map, and the diffuse term.
#include "lighting/lighting_sycl.hpp"
#include "lighting/surface_cell.hpp"

namespace lighting {

void compute_normals_and_init_photonmap(const Parameters& p, sycl::buffer<float, 2>& heights,
                                        sycl::buffer<int, 2>& photon_map,
                                        sycl::buffer<sycl::vec<float, 3>, 2>& normals, sycl::queue& q) {
    const int width = p.width, height = p.height;
    const NormalScale scale = normal_scale(p);
    q.submit([&](sycl::handler& cgh) {
        sycl::accessor h(heights, cgh, sycl::read_only);
        sycl::accessor photons(photon_map, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor out(normals, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(heights.get_range(), [=](sycl::item<2> item) {
            const auto at = [&](int r, int c) { return h[sycl::id<2>(r, c)]; };
            const int y = static_cast<int>(item[0]), x = static_cast<int>(item[1]);
            out[item] = surface_normal(clamped_neighbours(at, y, x, width, height), scale);
            photons[item] = 0;
        });
    });
}

void LightingSYCL::compute_diffuse_light() {
    const sycl::vec<float, 3> sun = sun_vector(params);
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor n(normals, cgh, sycl::read_only);
        sycl::accessor out(diffuse, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(diffuse.get_range(), [=](sycl::item<2> item) { out[item] = diffuse_term(n[item], sun); });
    });
}

}  // namespace lighting
