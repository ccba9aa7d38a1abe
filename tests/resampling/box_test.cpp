// Box doubling and halving of device arrays, on the host processor and on a simulated
// graphics processor.
#include <gtest/gtest.h>

#include <vector>

#include "device_arrays.hpp"
#include "float_bits.hpp"
#include "grid_reference.hpp"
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
    // Irregular values, bit for bit in the documented order of the four-term sum.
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

INSTANTIATE_TEST_SUITE_P(Devices, BoxResampling, testing::Values(Device::cpu, Device::gpu), device_label);

}  // namespace
}  // namespace resampling_test
