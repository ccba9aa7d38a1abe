// The plain pit filling for the colour transport loops, in a source file of its own that
// compiles as the library's fill kernels do.
#pragma once

#include <cstdint>
#include <vector>

namespace bench_fill {

void fill_pits_as_the_kernels_compile(std::vector<float>& heights, int rows, int cols, std::int32_t width);

}  // namespace bench_fill
