// Box doubling and halving of device arrays, on the host processor and on a simulated
// graphics processor.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "device_arrays.hpp"
#include "float_bits.hpp"
#include "resampling/grid_reference.hpp"
#include "resampling/box.hpp"

namespace resampling_test {
namespace {

class BoxResampling : public OnDevice {};

TEST_P(BoxResampling, DoublingRepeatsEachCellIntoItsBlock) {
    const Grid sources[] = {Grid(1, 1, 4.25f), random_grid(2, 3, 1), random_grid(3, 1, 2)};
    for (Grid src : sources) {
        usm_ptr<float, 2> in = upload(queue, src);
        usm_ptr<float, 2> out_array = resampling::upsample_box(in);
        const Grid out = download(out_array);
        ASSERT_EQ(out.rows, 2 * src.rows);
        ASSERT_EQ(out.cols, 2 * src.cols);
        for (int y = 0; y < out.rows; ++y)
            for (int x = 0; x < out.cols; ++x) EXPECT_EQ(out.at(y, x), src.at(y / 2, x / 2)) << y << ", " << x;
        if (src.rows == 2 && src.cols == 3) {
            EXPECT_EQ(out.at(3, 5), src.at(1, 2));
        }
    }
}

TEST_P(BoxResampling, HalvingAveragesEachBlock) {
    struct Case {
        Grid src;
        Grid expected;
    };
    const Case cases[] = {
        {Grid(2, 2, {1, 2, 3, 4}), Grid(1, 1, {2.5f})},
        {Grid(3, 3, {1, 2, 100, 3, 6, 100, 100, 100, 100}), Grid(1, 1, {3.0f})},  // last row and column unread
        {Grid(4, 5, {1, 1, 2, 2, 9, 1, 1, 2, 2, 9, 3, 5, 0, 4, 9, 7, 1, 8, 0, 9}), Grid(2, 2, {1, 2, 4, 3})},
    };
    for (Case c : cases) {
        usm_ptr<float, 2> in = upload(queue, c.src);
        usm_ptr<float, 2> out_array = resampling::downsample_box(in);
        const Grid out = download(out_array);
        ASSERT_EQ(out.rows, c.expected.rows);
        ASSERT_EQ(out.cols, c.expected.cols);
        EXPECT_EQ(out.cells, c.expected.cells);
    }
    // Irregular values, bit for bit in the order of the four-term sum of downsample_box_value
    // (src/resampling/box.hpp).
    Grid src = random_grid(5, 7, 4);
    usm_ptr<float, 2> in = upload(queue, src);
    usm_ptr<float, 2> out_array = resampling::downsample_box(in);
    const Grid out = download(out_array);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const float sum =
                ((src.at(2 * y, 2 * x + 1) + src.at(2 * y, 2 * x)) + src.at(2 * y + 1, 2 * x)) + src.at(2 * y + 1, 2 * x + 1);
            EXPECT_TRUE(same_bits(sum * 0.25f, out.at(y, x))) << y << ", " << x;
        }
}

TEST_P(BoxResampling, HalvingUndoesDoubling) {
    Grid src = random_grid(5, 3, 9);
    usm_ptr<float, 2> in = upload(queue, src);
    usm_ptr<float, 2> doubled = resampling::upsample_box(in);
    usm_ptr<float, 2> back = resampling::downsample_box(doubled);
    const Grid out = download(back);
    ASSERT_EQ(out.cells.size(), src.cells.size());
    for (std::size_t i = 0; i < src.cells.size(); ++i) EXPECT_NEAR(out.cells[i], src.cells[i], 3e-7f);
}

TEST_P(BoxResampling, ArrayWithoutDataIsPassedThrough) {
    usm_ptr<float, 2> absent(sycl::range<2>(4, 4), queue, nullptr, true, true);
    EXPECT_EQ(resampling::upsample_box(absent).state, absent.state);
    EXPECT_EQ(resampling::downsample_box(absent).state, absent.state);
}

TEST_P(BoxResampling, SingleRowHalvesToEmptyMarker) {
    Grid src = random_grid(1, 5, 4);
    usm_ptr<float, 2> in = upload(queue, src);
    usm_ptr<float, 2> out = resampling::downsample_box(in);
    EXPECT_EQ(out.state->range, sycl::range<2>(0, 2));
    EXPECT_EQ(out.state->data, nullptr);
}

TEST_P(BoxResampling, DestinationOfWrongSizeIsRefused) {
    usm_ptr<float, 2> src(sycl::range<2>(4, 4), queue);
    usm_ptr<float, 2> dst(sycl::range<2>(4, 4), queue);
    EXPECT_THROW(resampling::downsample_box(dst, src), sycl::exception);
}

// Extents beyond the int range are refused before any kernel or allocation, never narrowed
// (2^32 + 4 rows would pass for 4). Arrays without data stand in for such grids.
TEST_P(BoxResampling, ExtentsBeyondTheIntRangeAreRefused) {
    const auto marker = [&](std::size_t rows, std::size_t cols) {
        return usm_ptr<float, 2>(sycl::range<2>(rows, cols), queue, nullptr, false, true);
    };
    const auto expect_invalid = [](auto&& operation) {
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const sycl::exception& e) {
            EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::invalid)) << e.what();
        }
    };
    const std::size_t beyond = (std::size_t(1) << 32) + 4;
    usm_ptr<float, 2> tall = marker(beyond, 4), wide = marker(4, beyond), half = marker(2, 2);
    expect_invalid([&] { resampling::grid_view(tall); });
    expect_invalid([&] { resampling::grid_view(wide); });
    expect_invalid([&] { resampling::downsample_box(half, tall); });
    // Doubling a grid whose doubled extent leaves the int range allocates nothing.
    Grid row = random_grid(1, 3, 5);
    usm_ptr<float, 2> in = upload(queue, row);
    in.state->range = sycl::range<2>(std::size_t(1) << 30, 3);  // as if it were that tall
    expect_invalid([&] { resampling::upsample_box(in); });
    in.state->range = sycl::range<2>(1, 3);
    // The kernels that index cells in 32 bits refuse 2^31 cells and more.
    usm_ptr<float, 2> two_to_31 = marker(65536, 32768);
    expect_invalid([&] { resampling::flat_grid_view(two_to_31); });
    EXPECT_EQ(resampling::grid_view(two_to_31).rows, 65536);
    EXPECT_EQ(resampling::flat_grid_view(marker(65535, 32768)).cols, 32768);
}

INSTANTIATE_TEST_SUITE_P(Devices, BoxResampling, testing::Values(Device::cpu, Device::gpu), device_label);

// Address space for a grid of `cells` floats, of which only the pages touched become memory.
struct ReservedGrid {
    explicit ReservedGrid(std::size_t cells) : bytes(cells * sizeof(float)) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<float*>(p);
    }
    ~ReservedGrid() {
        if (data != nullptr) munmap(data, bytes);
    }
    std::size_t bytes;
    float* data;
};

// A doubled grid may hold 2^31 cells or more while its extents fit an int: the per-cell
// arithmetic of both directions indexes such a grid in 64 bits (4 x 2^30 cells here).
TEST(BoxCells, GridsOfMoreThanTwoToThe31CellsAreIndexedIn64Bits) {
    const std::int64_t cols = std::int64_t(1) << 30;
    ReservedGrid grid(static_cast<std::size_t>(4 * cols));
    if (grid.data == nullptr) GTEST_SKIP() << "no address space for 16 GiB";
    float* src = grid.data;
    // The block of output cell (1, 5) starts at 2 * cols + 10, beyond 2^31.
    const std::int64_t top = 2 * cols + 10, bottom = top + cols;
    src[top] = 1.0f;
    src[top + 1] = 2.0f;
    src[bottom] = 4.0f;
    src[bottom + 1] = 9.0f;
    EXPECT_EQ(resampling::downsample_box_value(src, cols, 1, 5), 4.0f);
    // Doubled cell (5, 21) repeats source cell (2, 10), also beyond 2^31.
    EXPECT_EQ(resampling::upsample_box_value(src, cols, 5, 21), 1.0f);
}

}  // namespace
}  // namespace resampling_test
