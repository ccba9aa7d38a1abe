// One level of the erosion pyramid: a holder of grids, with the kernels that clear them, record
// the finer level's detail and rebuild the finer level from this one once it is eroded.
#pragma once

#include "erosion/erosion_parameters.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace parallel_erosion {

class LaplacianLevel {
public:
    using grid = sycl::buffer<float, 2>;
    using int_grid = sycl::buffer<int, 2>;
    using sum_grid = sycl::buffer<std::int64_t, 2>;

    // The base level over the host's grids (shared handles): heights, the three outputs, the
    // optional layer (one cell when absent) and the erosion object's two mask grids (one cell
    // each without a layer). Clears the outputs and the level's own working grids.
    LaplacianLevel(grid heights, grid flow_map, grid deposition_map, grid erosion_map, grid layer, grid shape_mask,
                   grid shape_mask_next, sycl::queue& queue);

    // The next coarser level above `finer` (fully built, at least two rows and two columns):
    // halves the heights and the layer (a one-cell layer is shared as it is), clears its grids
    // and writes the finer level's detail against the halved heights. Built by the driver only.
    LaplacianLevel(sycl::queue& queue, LaplacianLevel* finer);

    // On an eroded level: rewrites every cell of the finer level's heights, deposition_map and
    // erosion_map from this level's grids and the finer level's detail.
    void reconstruct_previous_level(const Parameters& params);

    // A layer of one cell counts as absent.
    bool has_layer() const { return layer.size() != 1; }

    sycl::queue* queue;
    sycl::range<2> range;
    LaplacianLevel* finer;  // null on the base level; not owned

    grid heights;
    grid flow_map;
    grid shape_delta;
    grid deposition_map;
    grid erosion_map;
    grid detail;
    sum_grid change_sums;  // fixed-point change sums of a pass, 64-bit so that no cell overflows
    int_grid weight_counts;
    grid layer;
    grid shape_mask;
    grid shape_mask_next;

private:
    // One kernel storing 0 into the flow, erosion, deposition, shape_delta and the two integer
    // grids, and with `with_mask` into the two mask grids.
    template <bool with_mask>
    void init();
    void init_for_layer();
};

}  // namespace parallel_erosion
