// The median filter's driver, filter<Capacity>, and the choice of its launch form.
#pragma once

#include "filters/median_parameters.hpp"

#include <sycl/sycl.hpp>

#include <cstddef>
#include <cstdint>

namespace median_filter {

// How a pass runs: one item per row, a vector of cells at a time (host processor), one
// work-group per tile of side x side cells gathering from local memory (other devices), or one
// item per cell reading the grid directly (a device whose work-groups or local memory hold no
// tile). All three compute the same bits.
enum class Form { rows, tile, cells };

struct Launch {
    Form form = Form::rows;
    int side = 0;  // the work-group side of the tile form
};

// The largest of 32, 16 and 8 whose side x side work-group fits `max_group_items` and whose tile
// of (2r + side)² floats fits `local_bytes`; 0 when none does.
int group_side(std::size_t max_group_items, std::uint64_t local_bytes, int r);

// Rows on a host-processor device; elsewhere the tile form with group_side's side, or cells.
Launch launch_for(const sycl::device& device, int r);

// Filters the size x size grid `data` in place: `iterations` passes of the window median of
// radius min(radius, largest_radius_within(Capacity)); radius 0 or below, size 0 or no passes
// leave it unchanged. Returns when the result stands in `data`. The second form imposes the
// launch form (benchmarks, tests).
template <unsigned Capacity>
void filter(sycl::queue& queue, float* data, Parameters p);
template <unsigned Capacity>
void filter(sycl::queue& queue, float* data, Parameters p, Launch launch);

extern template void filter<256>(sycl::queue&, float*, Parameters);
extern template void filter<256>(sycl::queue&, float*, Parameters, Launch);

}  // namespace median_filter
