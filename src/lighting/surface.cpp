// The surface kernels: normals with the clearing of the photon map, and the diffuse term.
#include "lighting/lighting_sycl.hpp"
#include "lighting/surface_cell.hpp"
#include "runtime/stencil_launcher.hpp"

namespace lighting {

// Submits one stencil kernel over the height grid and returns without waiting. The kernel gives
// each cell its upward unit normal from its eight neighbours and sets the same cell of the photon
// map to 0, so the tracers' atomic sums start from zero.
void compute_normals_and_init_photonmap(const Parameters& p, sycl::buffer<float, 2>& heights,
                                        sycl::buffer<int, 2>& photon_map,
                                        sycl::buffer<sycl::vec<float, 3>, 2>& normals, sycl::queue& q) {
    using stencil::cells_of;
    using stencil::index_t;
    const int width = p.width, height = p.height;
    const NormalScale scale = normal_scale(p);
    const index_t columns = static_cast<index_t>(heights.get_range()[1]);  // each grid's own row length
    const StencilLauncher launch(q);
    q.submit([&](sycl::handler& cgh) {
        sycl::accessor h(heights, cgh, sycl::read_only);
        // no_init drops the old contents: the cell function writes the photon and normal entries
        // of each cell it visits.
        sycl::accessor photons(photon_map, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor out(normals, cgh, sycl::write_only, sycl::no_init);
        launch.parallel_for(cgh, heights.get_range(), [=] {
            const float* const height_cells = cells_of(h);
            sycl::vec<float, 3>* const normal_cells = cells_of(out);
            int* const photon_cells = cells_of(photons);
            const auto cell = [=](index_t y, index_t x, const Neighbours& around) ORVO_STENCIL_INLINE {
                // Row-major offset, e.g. with 512 columns cell (2, 3) is 2 × 512 + 3 = 1027; the
                // same offset addresses the normal and photon grids, so they must share the
                // heights' row length.
                const index_t c = y * columns + x;
                normal_cells[c] = surface_normal(around, scale);
                photon_cells[c] = 0;
            };
            // The interior form reads neighbours unclamped, and the border form clamps them to the
            // parameters' width × height.
            return neighbour_cells(height_cells, columns, width, height, cell);
        });
    });
}

// The Lambert term per cell: the stored normal dotted with the unnormalised sun vector, floored at
// 0. The read accessor on normals orders this kernel after earlier submitted kernels that write
// them.
void LightingSYCL::compute_diffuse_light() {
    // Built once on the host and captured by value into the kernel.
    const sycl::vec<float, 3> sun = sun_vector(params);
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor n(normals, cgh, sycl::read_only);
        sycl::accessor out(diffuse, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(diffuse.get_range(), [=](sycl::item<2> item) { out[item] = diffuse_term(n[item], sun); });
    });
}

}  // namespace lighting
