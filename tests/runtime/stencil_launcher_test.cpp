// The stencil launcher: every cell runs exactly once, in the form its place asks for (with a
// border ring one or more cells wide), in both launch shapes, on every grid shape (rows cut into
// parts included) and in the bound form too, and the shape follows the queue's device.
#include "runtime/stencil_launcher.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr int interior_mark = 1;
constexpr int border_mark = 16;

// How a launch reaches its grid: a device array, a buffer's accessor asked per cell, or the bound
// form over the accessor's pointer.
enum class Way { device_array, buffer, bound };

// Marks every cell of a rows x columns grid by the form that ran on it (visits add up).
std::vector<int> marks(sycl::queue& q, const StencilLauncher& launch, std::size_t rows, std::size_t columns, Way way) {
    std::vector<int> cells(rows * columns, 0);
    const stencil::index_t width = static_cast<stencil::index_t>(columns);
    const sycl::range<2> range(rows, columns);
    if (way == Way::device_array) {
        int* a = sycl::malloc_shared<int>(cells.size(), q);
        q.fill(a, 0, cells.size());
        launch.parallel_for(
            q, range, [=](stencil::index_t y, stencil::index_t x) { a[y * width + x] += interior_mark; },
            [=](stencil::index_t y, stencil::index_t x) { a[y * width + x] += border_mark; });
        q.wait();
        std::copy(a, a + cells.size(), cells.begin());
        sycl::free(a, q);
        return cells;
    }
    {
        sycl::buffer<int, 2> grid(cells.data(), range);
        q.submit([&](sycl::handler& cgh) {
            sycl::accessor a(grid, cgh, sycl::read_write);
            if (way == Way::bound) {
                launch.parallel_for(cgh, range, [=] {
                    int* cell = stencil::cells_of(a);
                    return stencil::cell_functions(
                        [=](stencil::index_t y, stencil::index_t x) { cell[y * width + x] += interior_mark; },
                        [=](stencil::index_t y, stencil::index_t x) { cell[y * width + x] += border_mark; });
                });
                return;
            }
            launch.parallel_for(
                cgh, range,
                [=](stencil::index_t y, stencil::index_t x) { stencil::cells_of(a)[y * width + x] += interior_mark; },
                [=](stencil::index_t y, stencil::index_t x) { stencil::cells_of(a)[y * width + x] += border_mark; });
        });
    }
    return cells;
}

TEST(StencilLauncher, EveryCellRunsOnceInTheFormOfItsPlace) {
    struct Shape {
        std::size_t rows, columns;
    };
    // The last three have 16384 cells or more in fewer than 256 rows: the row shape cuts their rows
    // into parts.
    const Shape shapes[] = {{1, 1}, {1, 6},  {6, 1},  {2, 2},  {2, 7},    {7, 2},    {3, 3},     {3, 4},
                            {5, 3}, {6, 9},  {7, 7},  {8, 6},  {40, 33},  {64, 300}, {3, 6000},  {100, 199}};
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    // Margin 0 is taken as 1: the ring is never empty.
    for (const stencil::index_t margin : {0, 1, 3}) {
        const std::size_t ring = margin > 1 ? static_cast<std::size_t>(margin) : 1;
        for (const bool on_rows : {true, false}) {
            const StencilLauncher launch(on_rows, margin);
            ASSERT_EQ(launch.margin(), static_cast<stencil::index_t>(ring));
            for (const Shape& s : shapes) {
                const Way way = static_cast<Way>((s.rows + s.columns) % 3);
                SCOPED_TRACE(testing::Message() << (on_rows ? "rows " : "cells ") << s.rows << " x " << s.columns
                                                << " margin " << margin << " way " << static_cast<int>(way));
                const std::vector<int> got = marks(q, launch, s.rows, s.columns, way);
                for (std::size_t y = 0; y < s.rows; ++y)
                    for (std::size_t x = 0; x < s.columns; ++x) {
                        const bool interior = y >= ring && x >= ring && y + ring < s.rows && x + ring < s.columns;
                        ASSERT_EQ(got[y * s.columns + x], interior ? interior_mark : border_mark) << y << ", " << x;
                    }
            }
        }
    }
}

TEST(StencilLauncher, RowsOnTheHostProcessorCellsOnGraphicsProcessors) {
    hostsycl::control::set_devices({hostsycl::control::host_device_config(), hostsycl::control::cuda_gpu_config()});
    const sycl::queue cpu(sycl::device::get_devices(sycl::info::device_type::cpu).at(0));
    const sycl::queue gpu(sycl::device::get_devices(sycl::info::device_type::gpu).at(0));
    EXPECT_TRUE(StencilLauncher(cpu).on_rows());
    EXPECT_FALSE(StencilLauncher(gpu).on_rows());
    hostsycl::control::reset();
}

}  // namespace
