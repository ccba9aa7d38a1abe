// The colour transport simulation object: the host's grids as buffers, the working heights
// that the paths follow, and the per-batch sums.
#pragma once

#include "flow/color_transport_parameters.hpp"
#include "runtime/simulation_base.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

namespace color_transport {

class ColorTransport : public SimulationBase {
public:
    // Wraps the six host grids (width x height each; a null mask becomes a one-cell marker)
    // and makes the five internal grids; runs no kernel. `file_copy` is the callbacks copy of
    // the export's source file.
    ColorTransport(sycl::queue* queue, const Parameters* params, float* heights, float* color0, float* color1,
                   float* color2, float* seed_mask, float* length_mask, const HostCallbacks* callbacks,
                   HostCallbacks& file_copy);

    // Copies the heights into `filled` and fills its pits.
    void process();

    // Fills the pits of `filled` in place.
    void fill_pits();

    sycl::queue queue;
    sycl::range<2> range;
    Parameters params;
    // Destroyed in reverse order; the host-backed ones write their content back.
    sycl::buffer<float, 2> heights;
    sycl::buffer<float, 2> filled;
    sycl::buffer<float, 2> color0;
    sycl::buffer<float, 2> color1;
    sycl::buffer<float, 2> color2;
    sycl::buffer<float, 2> sum0;
    sycl::buffer<float, 2> sum1;
    sycl::buffer<float, 2> sum2;
    sycl::buffer<float, 2> visits;
    sycl::buffer<float, 2> seed_mask;
    sycl::buffer<float, 2> length_mask;
};

}  // namespace color_transport
