// One way to run a 3 x 3 stencil kernel over a grid, fast on every device.
//
// A grid kernel is written as two per-cell functions of (row y, column x), both signed 64-bit:
//
//   interior(y, x)  for cells whose eight neighbours all lie inside the grid: it may read them
//                   without any border test;
//   border(y, x)    for the cells of the outer ring (and for every cell of a grid less than three
//                   cells across): it clamps or tests its neighbours itself.
//
// A wider stencil, one that reads up to m cells away, gives the launcher a margin of m: the ring
// of `border` cells is then m cells wide, and `interior` may read every cell within m of its own.
//
// `StencilLauncher::parallel_for` runs them inside a command group. On the host processor it
// submits one work item per row (per part of a row, for a grid of many cells in few rows): the
// ring cells of the row go to `border`, the stretch between them is a loop over `interior`
// without tests, with no overlap checks between the grids it touches, that the compiler
// vectorises. On other devices (graphics processors) it submits one
// work item per cell, which calls `interior` or `border` by the cell's place. Both shapes call
// the same function on the same cell, so they compute the same bits; the two functions must only
// agree with each other where the operation's arithmetic says so.
//
// Rules for the two functions:
// - They capture what they need by value, as any kernel lambda: accessors, pointers, values.
//   The row shape keeps its own copies of them for the row, so stores to the grids cannot
//   change them and the compiler may keep them in registers.
// - Cells of one launch are independent: a cell writes only its own cells of the output grids,
//   and reads nothing that another cell of the same launch writes.
// - Read grids through plain pointers (`stencil::cells_of(accessor)`, or USM pointers), so that
//   the interior loop vectorises; accessor subscripts work too but may keep it scalar.
// - Pointers taken from accessors per cell cost a few instructions per cell (the runtime may
//   check where they are asked for). The bound form takes them once per work item instead:
//   `parallel_for(cgh, range, bind)`, where `bind()` runs inside the kernel (once per row on the
//   host processor, once per cell elsewhere), takes the pointers and returns
//   `stencil::cell_functions(interior, border)` over them (see the second example).
// - A runtime switch that changes the arithmetic of every cell (a mask in use or not) is best
//   decided outside the cell: launch one of two instantiations (see the example).
// - Build the source file with ORVO_STENCIL_COMPILE_OPTIONS (cmake/Flags.cmake), which lets
//   rows of run-time length vectorise; thermal/thermal_iteration_kernels.cpp is a full user.
//
// Example: the gradient magnitude of `heights` into `slope`, scaled by `k`, optionally masked.
//
//   const StencilLauncher launch(queue);
//   queue.submit([&](sycl::handler& cgh) {
//       sycl::accessor h_acc(heights, cgh, sycl::read_only);
//       sycl::accessor m_acc(mask, cgh, sycl::read_only);
//       sycl::accessor s_acc(slope, cgh, sycl::write_only, sycl::no_init);
//       const auto run = [&](auto masked) {
//           const auto cell = [=](stencil::index_t y, stencil::index_t x, float dx, float dy) {
//               const stencil::index_t c = y * columns + x;
//               float s = k * sycl::sqrt(dx * dx + dy * dy);
//               if constexpr (decltype(masked)::value) s = s * stencil::cells_of(m_acc)[c];
//               stencil::cells_of(s_acc)[c] = s;
//           };
//           launch.parallel_for(cgh, heights.get_range(),
//               [=](stencil::index_t y, stencil::index_t x) {          // interior
//                   const stencil::Cells h{stencil::cells_of(h_acc), columns};
//                   cell(y, x, h(y, x + 1) - h(y, x - 1), h(y + 1, x) - h(y - 1, x));
//               },
//               [=](stencil::index_t y, stencil::index_t x) {          // border: clamp
//                   const stencil::Cells h{stencil::cells_of(h_acc), columns};
//                   const stencil::index_t w = x > 0 ? x - 1 : 0, e = x + 1 < columns ? x + 1 : x;
//                   const stencil::index_t n = y > 0 ? y - 1 : 0, s = y + 1 < rows ? y + 1 : y;
//                   cell(y, x, h(y, e) - h(y, w), h(s, x) - h(n, x));
//               });
//       };
//       if (mask_on) run(std::true_type{}); else run(std::false_type{});
//   });
//
// Example, bound form: a per-cell update without neighbours, the pointers taken once per item.
//
//   queue.submit([&](sycl::handler& cgh) {
//       sycl::accessor a_acc(a, cgh, sycl::read_write);
//       sycl::accessor b_acc(b, cgh, sycl::read_only);
//       launch.parallel_for(cgh, a.get_range(), [=] {
//           const auto cell = [a = stencil::cells_of(a_acc), b = stencil::cells_of(b_acc),
//                              columns](stencil::index_t y, stencil::index_t x) ORVO_STENCIL_INLINE {
//               a[y * columns + x] += b[y * columns + x];
//           };
//           return stencil::cell_functions(cell, cell);
//       });
//   });
#pragma once

#include <sycl/sycl.hpp>

#include <cstddef>
#include <cstdint>

namespace stencil {

using index_t = std::int64_t;

// The per-cell functions are inlined into the row's loop, which vectorises only with the whole
// work of a cell in its body.
#if defined(__GNUC__) || defined(__clang__)
#define ORVO_STENCIL_INLINE __attribute__((always_inline))
#else
#define ORVO_STENCIL_INLINE
#endif

// The cells of a launch are independent: a row's loop needs no overlap checks between its grids.
#if defined(__clang__)
#define ORVO_STENCIL_INDEPENDENT _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define ORVO_STENCIL_INDEPENDENT _Pragma("GCC ivdep")
#else
#define ORVO_STENCIL_INDEPENDENT
#endif

// The first cell of the grid behind an accessor.
template <class Accessor>
inline auto cells_of(const Accessor& a) {
    return a.template get_multi_ptr<sycl::access::decorated::no>().get();
}

// A row-major grid read by signed (row, column) through its first cell.
struct Cells {
    const float* p;
    index_t columns;
    float operator()(index_t y, index_t x) const { return p[y * columns + x]; }
};

// True when every cell within `margin` of (y, x) lies inside the grid.
inline bool is_interior(index_t y, index_t x, index_t rows, index_t columns, index_t margin = 1) {
    return x >= margin && x < columns - margin && y >= margin && y < rows - margin;
}

// Runs the cells [x0, x1) of row y of a rows x columns grid: `border` on the ring cells (`margin`
// wide), `interior` on the others, the interior stretch as one loop without tests. Inlined into
// the row item, whose own copies of the two functions then stay out of reach of the row's stores.
template <class Interior, class Border>
ORVO_STENCIL_INLINE inline void run_row_part(index_t y, index_t x0, index_t x1, index_t rows, index_t columns,
                                             const Interior& interior, const Border& border, index_t margin = 1) {
    if (y < margin || y >= rows - margin || columns <= 2 * margin) {
        for (index_t x = x0; x < x1; ++x) border(y, x);
        return;
    }
    const index_t first = x0 > margin ? x0 : margin;                    // the first interior cell
    const index_t end = x1 < columns - margin ? x1 : columns - margin;  // past the last one
    for (index_t x = x0; x < x1 && x < first; ++x) border(y, x);
    ORVO_STENCIL_INDEPENDENT
    for (index_t x = first; x < end; ++x) interior(y, x);
    for (index_t x = end > x0 ? end : x0; x < x1; ++x) border(y, x);
}

// Runs the whole row y.
template <class Interior, class Border>
ORVO_STENCIL_INLINE inline void run_row(index_t y, index_t rows, index_t columns, const Interior& interior,
                                        const Border& border, index_t margin = 1) {
    run_row_part(y, 0, columns, rows, columns, interior, border, margin);
}

// Work items per row of the row shape. The host runtime runs a one-dimensional range of fewer
// than 256 items on the submitting thread alone, a grid of 16384 cells or more on all threads: a
// grid that large with fewer rows is cut into parts of rows, so that it runs on all threads too.
inline index_t parts_per_row(index_t rows, index_t columns) {
    constexpr index_t parallel_items = 256, parallel_cells = 16384;
    if (rows <= 0 || rows >= parallel_items || rows * columns < parallel_cells) return 1;
    return (parallel_items + rows - 1) / rows;
}

// The two per-cell functions of a launch, as the bound form's `bind()` returns them.
template <class Interior, class Border>
struct CellFunctions {
    Interior interior;
    Border border;
};

template <class Interior, class Border>
ORVO_STENCIL_INLINE inline CellFunctions<Interior, Border> cell_functions(const Interior& interior,
                                                                         const Border& border) {
    return {interior, border};
}

class StencilLauncher {
public:
    // Rows on the host processor, cells elsewhere; a ring of `margin` border cells (at least 1).
    explicit StencilLauncher(const sycl::queue& queue, index_t margin = 1)
        : on_rows_(queue.get_device().is_cpu()), margin_(margin > 1 ? margin : 1) {}
    explicit StencilLauncher(bool on_rows, index_t margin = 1) : on_rows_(on_rows), margin_(margin > 1 ? margin : 1) {}

    bool on_rows() const { return on_rows_; }
    index_t margin() const { return margin_; }

    // Submits the kernel of `interior` and `border` over `range` (rows, columns) in the command
    // group of `cgh`.
    template <class Interior, class Border>
    void parallel_for(sycl::handler& cgh, sycl::range<2> range, const Interior& interior,
                      const Border& border) const {
        const index_t rows = static_cast<index_t>(range[0]);
        const index_t columns = static_cast<index_t>(range[1]);
        const index_t margin = margin_;
        if (on_rows_) {
            const index_t parts = parts_per_row(rows, columns);
            cgh.parallel_for(sycl::range<1>(static_cast<std::size_t>(rows * parts)), [=](sycl::id<1> item) {
                // The row's own copies: stores through the grids cannot change them.
                const Interior in = interior;
                const Border ring = border;
                run_item(static_cast<index_t>(item[0]), parts, rows, columns, in, ring, margin);
            });
        } else {
            cgh.parallel_for(range, [=](sycl::item<2> item) {
                const index_t y = static_cast<index_t>(item[0]);
                const index_t x = static_cast<index_t>(item[1]);
                if (is_interior(y, x, rows, columns, margin))
                    interior(y, x);
                else
                    border(y, x);
            });
        }
    }

    // The bound form: `bind()`, called inside the kernel once per work item, returns the
    // `CellFunctions` of the item's cells (see the file's head).
    template <class Bind>
    void parallel_for(sycl::handler& cgh, sycl::range<2> range, const Bind& bind) const {
        const index_t rows = static_cast<index_t>(range[0]);
        const index_t columns = static_cast<index_t>(range[1]);
        const index_t margin = margin_;
        if (on_rows_) {
            const index_t parts = parts_per_row(rows, columns);
            cgh.parallel_for(sycl::range<1>(static_cast<std::size_t>(rows * parts)), [=](sycl::id<1> item) {
                const auto cells = bind();
                run_item(static_cast<index_t>(item[0]), parts, rows, columns, cells.interior, cells.border, margin);
            });
        } else {
            cgh.parallel_for(range, [=](sycl::item<2> item) {
                const index_t y = static_cast<index_t>(item[0]);
                const index_t x = static_cast<index_t>(item[1]);
                const auto cells = bind();
                if (is_interior(y, x, rows, columns, margin))
                    cells.interior(y, x);
                else
                    cells.border(y, x);
            });
        }
    }

    // The same as a command group of its own, for kernels on device arrays (USM pointers).
    template <class Interior, class Border>
    sycl::event parallel_for(sycl::queue& queue, sycl::range<2> range, const Interior& interior,
                             const Border& border) const {
        return queue.submit([&](sycl::handler& cgh) { parallel_for(cgh, range, interior, border); });
    }

private:
    // Item i of the row shape: part i % parts of row i / parts.
    template <class Interior, class Border>
    ORVO_STENCIL_INLINE static void run_item(index_t i, index_t parts, index_t rows, index_t columns,
                                             const Interior& interior, const Border& border, index_t margin) {
        if (parts == 1) {
            run_row(i, rows, columns, interior, border, margin);
            return;
        }
        const index_t y = i / parts, part = i % parts;
        run_row_part(y, columns * part / parts, columns * (part + 1) / parts, rows, columns, interior, border, margin);
    }

    bool on_rows_;
    index_t margin_;
};

}  // namespace stencil

using stencil::StencilLauncher;
