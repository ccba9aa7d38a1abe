// The stencil launcher: every cell runs exactly once, in the form its place asks for, in both
// launch shapes and on every grid shape, and the shape follows the queue's device.
#include "runtime/stencil_launcher.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

constexpr int interior_mark = 1;
constexpr int border_mark = 16;

// Marks every cell of a rows x columns grid by the form that ran on it (visits add up).
std::vector<int> marks(sycl::queue& q, const StencilLauncher& launch, std::size_t rows, std::size_t columns) {
    std::vector<int> cells(rows * columns, 0);
    {
        sycl::buffer<int, 2> grid(cells.data(), sycl::range<2>(rows, columns));
        q.submit([&](sycl::handler& cgh) {
            sycl::accessor a(grid, cgh, sycl::read_write);
            const stencil::index_t width = static_cast<stencil::index_t>(columns);
            launch.parallel_for(
                cgh, grid.get_range(),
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
    const Shape shapes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {2, 7}, {7, 2}, {3, 3}, {3, 4}, {5, 3}, {6, 9}, {40, 33}};
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    for (const bool on_rows : {true, false}) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(testing::Message() << (on_rows ? "rows " : "cells ") << s.rows << " x " << s.columns);
            const std::vector<int> got = marks(q, StencilLauncher(on_rows), s.rows, s.columns);
            for (std::size_t y = 0; y < s.rows; ++y)
                for (std::size_t x = 0; x < s.columns; ++x) {
                    const bool interior = y > 0 && x > 0 && y + 1 < s.rows && x + 1 < s.columns;
                    ASSERT_EQ(got[y * s.columns + x], interior ? interior_mark : border_mark) << y << ", " << x;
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
