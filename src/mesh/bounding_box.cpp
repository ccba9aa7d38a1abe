// The bounding box of a device vertex array by one reduction kernel.
#include "mesh/mesh_rasterizer.hpp"

#include <sycl/sycl.hpp>

#include <array>

namespace mesh_rasterizer {

// Reduces all vertices to the axis-aligned minima and maxima of x, y and z, and blocks until the
// kernel has finished. An empty array gives an all-zero box.
void compute_bounding_box(usm_ptr<Vector, 1>& vertices, sycl::queue& queue, float& xmin, float& xmax, float& ymin,
                          float& ymax, float& zmin, float& zmax) {
    const std::size_t count = vertices.state->range.size();
    if (count == 0) {
        xmin = xmax = ymin = ymax = zmin = zmax = 0.0f;
        return;
    }
    // The largest finite float; minima start at it and maxima at its negative, so any finite
    // vertex replaces them.
    constexpr float largest = 3.4028235e38f;
    // The reductions combine into these start values rather than their identities.
    std::array<float, 6> box{largest, -largest, largest, -largest, largest, -largest};
    {
        usm_ptr<float, 1> mirror(sycl::range<1>(box.size()), queue, box.data(), true, true);
        float* r = mirror.state->data;
        const Vector* v = vertices.state->data;
        queue.submit([&](sycl::handler& cgh) {
            // Six reductions into consecutive elements of r: even slots take minima, odd slots
            // maxima, paired as x, y, z.
            cgh.parallel_for(sycl::range<1>(count), sycl::reduction(r + 0, sycl::minimum<float>()),
                             sycl::reduction(r + 1, sycl::maximum<float>()),
                             sycl::reduction(r + 2, sycl::minimum<float>()),
                             sycl::reduction(r + 3, sycl::maximum<float>()),
                             sycl::reduction(r + 4, sycl::minimum<float>()),
                             sycl::reduction(r + 5, sycl::maximum<float>()),
                             [=](sycl::item<1> item, auto& x0, auto& x1, auto& y0, auto& y1, auto& z0, auto& z1) {
                                 // Each vertex goes to both the minimum and maximum of every axis;
                                 // a single vertex (1, 2, 3) yields the box 1, 1, 2, 2, 3, 3.
                                 const Vector& p = v[item[0]];
                                 x0.combine(p.x);
                                 x1.combine(p.x);
                                 y0.combine(p.y);
                                 y1.combine(p.y);
                                 z0.combine(p.z);
                                 z1.combine(p.z);
                             });
        });
        // Waits for the reduction before the scope closes and box is read.
        queue.wait();
    }
    xmin = box[0];
    xmax = box[1];
    ymin = box[2];
    ymax = box[3];
    zmin = box[4];
    zmax = box[5];
}

}  // namespace mesh_rasterizer
