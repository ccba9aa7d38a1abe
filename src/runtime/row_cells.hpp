// The walk over the cells of one grid row that the host processor's row kernels use: the
// border cells through their clamped form, the interior stretch as a loop without border
// tests that the compiler vectorises. The plain host loops that the kernels are measured
// against walk their rows the same way, so that both vectorise alike.
//
// The interior loop vectorises only where the translation unit is built with the row-loop
// options (ORVO_ROW_LOOP_OPTIONS in cmake/Flags.cmake).
#pragma once

#include <cstdint>

// The per-cell lambdas of a row are inlined into the row's loop, which vectorises only with the
// whole work of a cell in its body.
#define INLINE_CELL __attribute__((always_inline))

// The cells of a kernel are independent: a row's loop needs no overlap checks between its grids.
#if defined(__clang__)
#define INDEPENDENT_CELLS _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define INDEPENDENT_CELLS _Pragma("GCC ivdep")
#else
#define INDEPENDENT_CELLS
#endif

// Runs row y of a rows x columns grid: `border(x)` on the cells of the outer ring,
// `interior(x)` on the others. The interior stretch is a loop without border tests, free to
// run several cells at once.
template <class Border, class Interior>
inline void for_each_in_row(std::int64_t y, std::int64_t rows, std::int64_t columns, const Border& border,
                            const Interior& interior) {
    if (y == 0 || y == rows - 1 || columns < 3) {
        for (std::int64_t x = 0; x < columns; ++x) border(x);
        return;
    }
    border(0);
    INDEPENDENT_CELLS
    for (std::int64_t x = 1; x < columns - 1; ++x) interior(x);
    border(columns - 1);
}
