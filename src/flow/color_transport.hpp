// The colour transport simulation object: the host's grids as buffers, the working heights
// that the paths follow, and the per-batch sums.
#pragma once

#include "flow/color_blend.hpp"
#include "flow/color_transport_parameters.hpp"
#include "runtime/simulation_base.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <cstdint>

namespace color_transport {

class ColorTransport : public SimulationBase {
public:
    // Wraps the six host grids (width x height each; a null mask becomes a one-cell marker)
    // and makes the five internal grids; runs no kernel. `file_copy` is the callbacks copy of
    // the export's source file.
    ColorTransport(sycl::queue* queue, const Parameters* params, float* heights, float* color0, float* color1,
                   float* color2, float* seed_mask, float* length_mask, const HostCallbacks* callbacks,
                   HostCallbacks& file_copy);

    // Copies the heights into `filled` and fills its pits, then traces the seeds in batches,
    // blending the colours the paths bring into the cells they visit after each batch.
    void process();

    // Fills the pits of `filled` in place; false when the host asked to stop between its passes
    // (`cancelled` is then set).
    bool fill_pits();

    // Traces `count` seeds from `first` on, each path at most about `steps` moves long (times its
    // seed cell's length factor), adding the colours it carries into the sums and its visits;
    // the colour is picked up again at random distances. Paths of at most moves_per_kernel moves
    // take one kernel, submitted without waiting; longer ones go on over kernels of at most
    // moves_per_kernel moves per lane (a path, or all paths of a batch under 256 in index
    // order, as the unsplit kernel adds them: the same bits), between which the host is asked
    // whether to stop (progress.poll). False when it asked: the batch is left unfinished,
    // `cancelled` set.
    static constexpr std::uint32_t moves_per_kernel = 1024;
    bool color_transport_full(sycl::buffer<sycl::float2, 1>& seeds, std::uint32_t first, std::uint32_t count,
                              float steps, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& color0,
                              sycl::buffer<float, 2>& color1, sycl::buffer<float, 2>& color2,
                              sycl::buffer<float, 2>& sum0, sycl::buffer<float, 2>& sum1, sycl::buffer<float, 2>& sum2,
                              sycl::buffer<float, 2>& visits, sycl::buffer<sycl::float2, 1>& directions,
                              sycl::buffer<float, 2>& length_mask);

    // As color_transport_full, with paths that keep their seed cell's colour and turn through
    // the direction table in a fixed order. Not used by process.
    bool color_transport(sycl::buffer<sycl::float2, 1>& seeds, std::uint32_t first, std::uint32_t count, float steps,
                         sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& color0,
                         sycl::buffer<float, 2>& color1, sycl::buffer<float, 2>& color2, sycl::buffer<float, 2>& sum0,
                         sycl::buffer<float, 2>& sum1, sycl::buffer<float, 2>& sum2, sycl::buffer<float, 2>& visits,
                         sycl::buffer<sycl::float2, 1>& directions, sycl::buffer<float, 2>& length_mask);

    // Zeroes the three sums and the visits.
    void clear_sums();

    // Blends the visited cells, raises `filled` by their visits, and clears sums and visits.
    void blend_batch(const BlendStep& step);

    // The largest factor of the length mask, 1 without one (NaN factors end their paths at
    // once and count for nothing); read from the mask once.
    float longest_length_factor();
    float longest_factor = -1.0f;  // below 0 until read

    sycl::queue& queue;  // the export's queue (no copy)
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
