// Magic halving, the doubling arithmetic and the Laplacian detail, over buffers and
// device arrays, on the host processor and on a simulated graphics processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "device_arrays.hpp"
#include "float_bits.hpp"
#include "resampling/grid_reference.hpp"
#include "resampling/magic.hpp"

namespace resampling_test {
namespace {

// ---------------------------------------------------------------------------
// Index arithmetic

TEST(MagicTaps, HalvingReadsFourClampedLines) {
    // Each case gives the result line i, the source extent count and the four source lines
    // expected: 2i-1, 2i, 2i+1 and 2i+2, with the first clamped at 0 and the last two at count-1.
    struct Case {
        int i, count;
        resampling::HalvingTaps taps;
    };
    const Case cases[] = {
        {0, 4, {0, 0, 1, 2}},  // first result line: line 0 counts twice
        {1, 4, {1, 2, 3, 3}},  // last result line of an even size: the last line counts twice
        {1, 5, {1, 2, 3, 4}},  // odd size: line 4 only as the last tap
        {3, 8, {5, 6, 7, 7}},
    };
    for (const Case& c : cases) {
        const resampling::HalvingTaps t = resampling::downsample_magic_taps(c.i, c.count);
        // Comparing the taps as vectors makes a failure print all four together.
        EXPECT_EQ((std::vector<int>{t.t0, t.t1, t.t2, t.t3}),
                  (std::vector<int>{c.taps.t0, c.taps.t1, c.taps.t2, c.taps.t3}))
            << "line " << c.i << " of " << c.count;
    }
}

TEST(MagicTaps, DoublingPicksCentreAndSideNeighbour) {
    // yc, xc are the coarse cell y/2, x/2, clamped to the coarse extent; yn, xn step one line
    // towards the fine cell's side, starting from the unclamped centre, and are then clamped.
    struct Case {
        int y, x, coarse_rows, coarse_cols;
        resampling::DoublingTaps taps;  // yc, xc, yn, xn
    };
    // In the fifth case, fine row 4 gives yc = 2, clamped to 1, while yn = 2 - 1 = 1 comes from
    // the unclamped centre; column 6 gives xc = 3, clamped to 2, and xn = 3 - 1 = 2.
    const Case cases[] = {
        {3, 2, 3, 2, {1, 1, 2, 0}},  // odd row looks down, even column looks left
        {0, 0, 4, 4, {0, 0, 0, 0}},  // neighbours clamp to 0
        {5, 5, 3, 3, {2, 2, 2, 2}},  // neighbours clamp to the last line
        {4, 1, 3, 3, {2, 0, 1, 1}},
        {4, 6, 2, 3, {1, 2, 1, 2}},  // last line of odd fine sizes 5 x 7: centre clamped too
        {0, 0, 1, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const resampling::DoublingTaps t = resampling::upsample_magic_taps(c.y, c.x, c.coarse_rows, c.coarse_cols);
        EXPECT_EQ((std::vector<int>{t.yc, t.xc, t.yn, t.xn}),
                  (std::vector<int>{c.taps.yc, c.taps.xc, c.taps.yn, c.taps.xn}))
            << "fine cell (" << c.y << ", " << c.x << ")";
    }
}

TEST(MagicDoubling, ConstantStaysConstantAndCornerCopiesItsCell) {
    Grid coarse = random_grid(2, 3, 7);
    // At fine (0, 0) both neighbours clamp onto the centre, so the weights 9, 3, 3 and 1 all land
    // on C(0, 0), and their sum of 16 times 1/16 returns that cell unchanged.
    EXPECT_EQ(resampling::upsample_magic(coarse.cells.data(), 2, 3, 0, 0), coarse.at(0, 0));

    // 0.8125 and its multiples by 3, 9 and 16 are exact in float, so every fine cell must equal it
    // exactly, including row 4 and column 6, whose centres clamp.
    const Grid constant(2, 3, 0.8125f);
    for (int y = 0; y < 5; ++y)  // fine 5 x 7, the odd last line included
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(resampling::upsample_magic(constant.cells.data(), 2, 3, y, x), 0.8125f) << y << ", " << x;
}

TEST(MagicDoubling, MatchesWeightedReferenceOnOddFineSize) {
    // Fine 7 x 9 is one line more than twice 3 x 4 in each direction, so the last fine row and
    // column read a clamped centre.
    Grid coarse = random_grid(3, 4, 11);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const float sum = resampling::upsample_magic_sum(coarse.cells.data(), 3, 4, y, x);
            EXPECT_NEAR(resampling::upsample_magic(coarse.cells.data(), 3, 4, y, x), doubling_reference(coarse, y, x),
                        1e-6);
            // Exact equality: upsample_magic is this same sum scaled by 0.0625.
            EXPECT_EQ(sum * 0.0625f, resampling::upsample_magic(coarse.cells.data(), 3, 4, y, x));
            // The order of upsample_magic_sum (src/resampling/magic_arithmetic.hpp): 9 C(yc, xc)
            // + C(yn, xn) fused, 3 (C(yn, xc) + C(yc, xn)) fused onto it.
            const int yc = y / 2, xc = x / 2, yn = yc + ((y % 2) ? 1 : -1), xn = xc + ((x % 2) ? 1 : -1);
            const float written = std::fma(3.0f, coarse.clamped(yn, xc) + coarse.clamped(yc, xn),
                                           std::fma(9.0f, coarse.clamped(yc, xc), coarse.clamped(yn, xn)));
            EXPECT_TRUE(same_bits(written, sum)) << "fine cell (" << y << ", " << x << ")";
        }
}

// ---------------------------------------------------------------------------
// Halving on a device, through both forms

enum class Form { buffer, device_array };

// Runs downsample_magic on a copy of src in either form and returns a host grid. The buffer form
// copies in with to_buffer and reads back through a host accessor; the device-array form wraps the
// cells with upload and copies back with download.
Grid halve(sycl::queue& q, Form form, Grid src) {
    if (form == Form::buffer) {
        sycl::buffer<float, 2> in = to_buffer(q, src);
        sycl::buffer<float, 2> out = resampling::downsample_magic(in, q);
        return read_buffer(out);
    }
    usm_ptr<float, 2> in = upload(q, src);
    usm_ptr<float, 2> out = resampling::downsample_magic(in);
    return download(out);
}

// Each MagicHalving test runs once on the host processor and once on the simulated graphics
// processor, through the instantiation at the end.
class MagicHalving : public OnDevice {};

TEST_P(MagicHalving, ConstantHalvesToItself) {
    for (Form form : {Form::buffer, Form::device_array}) {
        // The weights of a result cell are 4 corners of 1, 8 edges of 3 and 4 inner cells of 9,
        // which add to 64. The sum is scaled by 1/64, so 2.5 comes back exactly.
        const Grid out = halve(queue, form, Grid(4, 4, 2.5f));
        ASSERT_EQ(out.rows, 2);
        ASSERT_EQ(out.cols, 2);
        for (float v : out.cells) EXPECT_EQ(v, 2.5f);
    }
}

// A source that is 1 on one line (row or column) and 0 elsewhere halves to that line's
// weight (of 8) in each result line.
TEST_P(MagicHalving, LineWeights) {
    // Along one direction the four taps weigh 1, 3, 3, 1 out of 8, and a line read by several taps
    // gets their sum. Across the line all four taps read 1, which adds up to 8/8, so each result
    // is weight/8.
    struct Case {
        int size;
        int line;
        std::vector<float> weights;  // per result line, in eighths
    };
    const Case cases[] = {
        {4, 0, {4, 0}}, {4, 1, {3, 1}}, {4, 2, {1, 3}}, {4, 3, {0, 4}},
        {5, 3, {0, 3}}, {5, 4, {0, 1}},  // the odd last line enters only the last result line, with weight 1
        {8, 4, {0, 1, 3, 0}},
    };
    for (Form form : {Form::buffer, Form::device_array}) {
        for (const Case& c : cases) {
            // Each case lays the line once as a row and once as a column, so both directions of
            // the kernel are checked.
            for (bool rows : {true, false}) {
                Grid src(c.size, c.size);
                for (int k = 0; k < c.size; ++k) (rows ? src.at(c.line, k) : src.at(k, c.line)) = 1.0f;
                const Grid out = halve(queue, form, src);
                for (int y = 0; y < out.rows; ++y)
                    for (int x = 0; x < out.cols; ++x)
                        EXPECT_EQ(out.at(y, x), c.weights[rows ? y : x] / 8.0f)
                            << (rows ? "row " : "column ") << c.line << " of " << c.size << ", result (" << y << ", "
                            << x << "), form " << static_cast<int>(form);
            }
        }
    }
}

TEST_P(MagicHalving, MatchesReferenceOnOddAndEvenSizes) {
    const int sizes[][2] = {{7, 9}, {9, 7}, {2, 3}, {3, 2}, {6, 8}, {5, 5}, {2, 2}};
    // The seed keeps counting across sizes and forms, so each pass halves a different random grid.
    unsigned seed = 1;
    for (Form form : {Form::buffer, Form::device_array}) {
        for (const auto& size : sizes) {
            const Grid src = random_grid(size[0], size[1], seed++);
            const Grid out = halve(queue, form, src);
            ASSERT_EQ(out.rows, size[0] / 2);
            ASSERT_EQ(out.cols, size[1] / 2);
            // The double-valued reference bounds the error; the loop below then fixes the float
            // rounding order.
            const std::vector<double> expected = halving_reference(src);
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR(out.cells[i], expected[i], 1e-6) << size[0] << " x " << size[1] << ", cell " << i;
            // Bit for bit the order of downsample_magic_value (src/resampling/magic_arithmetic.hpp):
            // the corners (r0, c3), (r0, c0), (r3, c0) added, the inner sum times 9 fused onto
            // them, the corner (r3, c3) added, the edge sum times 3 fused onto that, times 1/64.
            for (int y = 0; y < out.rows; ++y)
                for (int x = 0; x < out.cols; ++x) {
                    // The same clamped taps as downsample_magic_taps, for rows and for columns:
                    // result row 0 of 7 reads source rows {0, 0, 1, 2}.
                    const int r[4] = {std::max(2 * y - 1, 0), 2 * y, std::min(2 * y + 1, src.rows - 1),
                                      std::min(2 * y + 2, src.rows - 1)};
                    const int c[4] = {std::max(2 * x - 1, 0), 2 * x, std::min(2 * x + 1, src.cols - 1),
                                      std::min(2 * x + 2, src.cols - 1)};
                    // s(i, j) carries the product of the row and column tap weights 1, 3, 3, 1: 1
                    // for corners, 3 for edges, 9 for inner cells.
                    const auto s = [&](int i, int j) { return src.at(r[i], c[j]); };
                    const float corners = (s(0, 3) + s(0, 0)) + s(3, 0);
                    const float inner = s(1, 1) + s(1, 2) + s(2, 1) + s(2, 2);
                    const float edges =
                        s(0, 1) + s(0, 2) + s(1, 0) + s(1, 3) + s(2, 0) + s(2, 3) + s(3, 1) + s(3, 2);
                    const float sum = std::fma(3.0f, edges, std::fma(9.0f, inner, corners) + s(3, 3));
                    EXPECT_TRUE(same_bits(sum * 0.015625f, out.at(y, x)))
                        << size[0] << " x " << size[1] << ", result (" << y << ", " << x << ")";
                }
        }
    }
}

// A 1 x 1 buffer comes back as the very same buffer with its range unchanged, whereas a 1 x 1
// device array halves to a 0 x 0 marker below.
TEST_P(MagicHalving, OneCellBufferIsPassedThrough) {
    Grid marker(1, 1, 3.0f);
    sycl::buffer<float, 2> in = to_buffer(queue, marker);
    sycl::buffer<float, 2> out = resampling::downsample_magic(in, queue);
    EXPECT_TRUE(out == in);
    EXPECT_EQ(out.get_range(), sycl::range<2>(1, 1));
}

// 1 x 5 halves to 0 x 2 by integer division, and the result is that empty extent, not the input
// buffer.
TEST_P(MagicHalving, SingleLineBufferHalvesToEmptyGrid) {
    Grid src = random_grid(1, 5, 2);
    sycl::buffer<float, 2> in = to_buffer(queue, src);
    sycl::buffer<float, 2> out = resampling::downsample_magic(in, queue);
    EXPECT_EQ(out.get_range(), sycl::range<2>(0, 2));
}

// Equal state pointers show that the result is the input array itself, not a new one.
TEST_P(MagicHalving, ArrayWithoutDataIsPassedThrough) {
    usm_ptr<float, 2> absent(sycl::range<2>(8, 8), queue, nullptr, false, true);
    usm_ptr<float, 2> out = resampling::downsample_magic(absent);
    EXPECT_EQ(out.state, absent.state);
}

// Each of these sizes has an extent of 1, which halves to 0, so the result keeps the halved range
// but holds no data.
TEST_P(MagicHalving, SingleLineArraysHalveToEmptyMarkers) {
    const int sizes[][2] = {{1, 1}, {1, 5}, {5, 1}};
    for (const auto& size : sizes) {
        Grid src = random_grid(size[0], size[1], 3);
        usm_ptr<float, 2> in = upload(queue, src);
        usm_ptr<float, 2> out = resampling::downsample_magic(in);
        EXPECT_EQ(out.state->range, sycl::range<2>(size[0] / 2, size[1] / 2));
        EXPECT_EQ(out.state->data, nullptr);
        EXPECT_EQ(resampling::downsample_magic(out).state, out.state);  // a marker from here on
    }
}

// 6 x 6 halves to 3 x 3, so a 2 x 3 destination must be refused with a sycl::exception.
TEST_P(MagicHalving, DestinationOfWrongSizeIsRefused) {
    usm_ptr<float, 2> src(sycl::range<2>(6, 6), queue);
    usm_ptr<float, 2> dst(sycl::range<2>(2, 3), queue);
    EXPECT_THROW(resampling::downsample_magic(dst, src), sycl::exception);
}

// ---------------------------------------------------------------------------
// Laplacian detail on a device, through both forms

Grid detail_of(sycl::queue& q, Form form, Grid fine, Grid coarse) {
    // Both forms give the detail array the fine grid's extent; its contents are whatever
    // laplacian_detail writes.
    if (form == Form::buffer) {
        sycl::buffer<float, 2> f = to_buffer(q, fine);
        sycl::buffer<float, 2> c = to_buffer(q, coarse);
        sycl::buffer<float, 2> d(sycl::range<2>(fine.rows, fine.cols));
        resampling::laplacian_detail(d, f, c, q);
        return read_buffer(d);
    }
    usm_ptr<float, 2> f = upload(q, fine);
    usm_ptr<float, 2> c = upload(q, coarse);
    usm_ptr<float, 2> d(sycl::range<2>(fine.rows, fine.cols), q);
    resampling::laplacian_detail(d, f, c);
    return download(d);
}

class MagicDetail : public OnDevice {};

// A fine grid built by upsample_magic from the coarse one must give exactly 0. The detail's
// bracket is the negated doubling sum and scaling by 1/16 is exact, so the last fused step cancels
// the fine value. The sizes cover even, odd and single-cell grids.
TEST_P(MagicDetail, FineEqualToDoubledCoarseHasZeroDetail) {
    const int sizes[][4] = {{4, 4, 2, 2}, {5, 7, 2, 3}, {8, 6, 4, 3}, {1, 1, 1, 1}};
    for (Form form : {Form::buffer, Form::device_array}) {
        for (const auto& s : sizes) {
            Grid coarse = random_grid(s[2], s[3], 5);
            Grid fine(s[0], s[1]);
            for (int y = 0; y < fine.rows; ++y)
                for (int x = 0; x < fine.cols; ++x)
                    fine.at(y, x) = resampling::upsample_magic(coarse.cells.data(), coarse.rows, coarse.cols, y, x);
            const Grid detail = detail_of(queue, form, fine, coarse);
            for (float v : detail.cells) EXPECT_EQ(v, 0.0f) << s[0] << " x " << s[1];
        }
    }
}

// Fine and coarse are independent random grids. The fine extents are either twice the coarse ones
// or one line more than twice, so clamped centres are exercised.
TEST_P(MagicDetail, IsFineMinusDoubledCoarse) {
    const int sizes[][4] = {{7, 9, 3, 4}, {6, 6, 3, 3}, {3, 5, 1, 2}};
    unsigned seed = 20;
    for (Form form : {Form::buffer, Form::device_array}) {
        for (const auto& s : sizes) {
            const Grid fine = random_grid(s[0], s[1], seed++);
            const Grid coarse = random_grid(s[2], s[3], seed++);
            const Grid detail = detail_of(queue, form, fine, coarse);
            for (int y = 0; y < fine.rows; ++y)
                for (int x = 0; x < fine.cols; ++x)
                {
                    EXPECT_NEAR(detail.at(y, x), fine.at(y, x) - doubling_reference(coarse, y, x), 1e-6)
                        << s[0] << " x " << s[1] << " cell (" << y << ", " << x << ")";
                    // Bit for bit F + 1/16 (-3 (C(yn, xc) + C(yc, xn)) - (9 C(yc, xc) + C(yn, xn))), each
                    // step fused.
                    const int yc = y / 2, xc = x / 2, yn = yc + ((y % 2) ? 1 : -1), xn = xc + ((x % 2) ? 1 : -1);
                    // Negating inner inside the fma keeps bracket the exact negation of
                    // upsample_magic_sum, because round-to-nearest is symmetric.
                    const float inner = std::fma(9.0f, coarse.clamped(yc, xc), coarse.clamped(yn, xn));
                    const float bracket = std::fma(-3.0f, coarse.clamped(yn, xc) + coarse.clamped(yc, xn), -inner);
                    EXPECT_TRUE(same_bits(std::fma(0.0625f, bracket, fine.at(y, x)), detail.at(y, x)))
                        << s[0] << " x " << s[1] << " cell (" << y << ", " << x << ")";
                }
        }
    }
}

// Fine 1 x 4 halves to a (0, 2) marker with no data. laplacian_detail must refuse it with a
// sycl::exception rather than pass it through as downsample_magic does.
TEST_P(MagicDetail, EmptyCoarseGridIsRefused) {
    usm_ptr<float, 2> fine(sycl::range<2>(1, 4), queue);
    usm_ptr<float, 2> detail(sycl::range<2>(1, 4), queue);
    usm_ptr<float, 2> coarse = resampling::downsample_magic(fine);  // (0, 2), no data
    EXPECT_THROW(resampling::laplacian_detail(detail, fine, coarse), sycl::exception);
}

// Both fixtures run on the host processor and on the simulated graphics processor, with test names
// from device_label.
INSTANTIATE_TEST_SUITE_P(Devices, MagicHalving, testing::Values(Device::cpu, Device::gpu), device_label);
INSTANTIATE_TEST_SUITE_P(Devices, MagicDetail, testing::Values(Device::cpu, Device::gpu), device_label);

}  // namespace
}  // namespace resampling_test
