/*
 * Wraps the plain pit filling in one call, giving the grid, rows, cols and width unchanged.
 */
#include "color_reference_fill.hpp"

#include "flow/pit_fill_reference.hpp"

namespace bench_fill {

void fill_pits_as_the_kernels_compile(std::vector<float>& heights, int rows, int cols, std::int32_t width) {
    pit_filling::reference::fill_pits(heights, rows, cols, width);
}

}  // namespace bench_fill
