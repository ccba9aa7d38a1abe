// The fractional-radius box blur pass, on the host processor and on a simulated graphics
// processor: running sum against the clamped window, short lines, layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "device_arrays.hpp"
#include "float_bits.hpp"
#include "resampling/grid_reference.hpp"
#include "resampling/blur.hpp"

namespace resampling_test {
namespace {

class BlurPass : public OnDevice {
protected:
    // One pass over the square grid `src` (n x n); keep_layout selects the instance.
    Grid pass(Grid src, float radius, bool keep_layout) {
        const int n = src.rows;
        usm_ptr<float, 2> in = upload(queue, src);
        usm_ptr<float, 2> out(sycl::range<2>(n, n), queue);
        if (keep_layout) {
            blur::detail::fastblur_half_pass<true, true>(queue, in.state->data, out.state->data, n, radius);
        } else {
            blur::detail::fastblur_half_pass<true, false>(queue, in.state->data, out.state->data, n, radius);
        }
        return download(out);
    }
};

std::vector<double> as_doubles(const Grid& grid) { return {grid.cells.begin(), grid.cells.end()}; }

void expect_near(const Grid& actual, const std::vector<double>& expected, double tolerance, const char* what) {
    ASSERT_EQ(actual.cells.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual.cells[i], expected[i], tolerance) << what << ", cell " << i;
}

// Every kind of line against the clamped window: long lines, n = 2r + 2 (left and right
// parts meet; the first leaving sample of the right part lies left of the line), and lines
// shorter than 2r + 2, computed directly.
TEST_P(BlurPass, MatchesClampedWindow) {
    struct Case {
        int n;
        float radius;
    };
    const Case cases[] = {
        {37, 3.75f}, {64, 12.0f}, {40, 0.3f}, {8, 0.0f},  // running sum with a middle part
        {6, 2.5f},   {4, 1.5f},   {26, 12.0f}, {2, 0.0f},  // n = 2r + 2
        {3, 2.5f},   {5, 12.0f},  {1, 12.0f},  {25, 12.0f}, {1, 0.0f},  // shorter lines
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        const Grid src = random_grid(c.n, c.n, seed++);
        const std::vector<double> expected = blur_rows_reference(as_doubles(src), c.n, c.radius);
        const std::string what = "n " + std::to_string(c.n) + ", radius " + std::to_string(c.radius);
        const Grid kept = pass(src, c.radius, true);
        expect_near(kept, expected, 2e-6, (what + ", keep").c_str());
        // The kernel gives bit for bit what the shared line arithmetic gives on the host.
        const blur::Window win = blur::make_window(c.radius);
        for (int i = 0; i < c.n; ++i)
            blur::blur_line(&src.cells[static_cast<std::size_t>(i) * c.n], c.n, win,
                            [&](int k, float v) { EXPECT_EQ(kept.at(i, k), v) << what << ", line " << i; });
        expect_near(pass(src, c.radius, false), transposed(expected, c.n), 2e-6, (what + ", transposed").c_str());
    }
}

TEST_P(BlurPass, ConstantGridStaysConstant) {
    for (float radius : {0.0f, 0.5f, 1.0f, 3.25f, 12.0f, 40.0f}) {
        for (int n : {1, 5, 26, 33}) {
            for (bool keep : {true, false}) {
                const Grid out = pass(Grid(n, n, 0.7f), radius, keep);
                for (float v : out.cells) EXPECT_NEAR(v, 0.7f, 1e-6f) << "radius " << radius << ", n " << n;
            }
        }
    }
}

TEST_P(BlurPass, LineExamples) {
    struct Case {
        float radius;
        std::vector<float> line, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, {0, 0, 0, 3, 0, 0}, {0, 0, 1, 1, 1, 0}},
        // 0.75 s0 + 0.25 s1, then 0.25 s(k-1) + 0.5 s(k) + 0.25 s(k+1), then 0.25 s(n-2) + 0.75 s(n-1)
        {0.5f, {0, 4, 0, 0, 8, 0}, {1, 2, 1, 2, 4, 2}},
        {0.0f, {5, -1, 2, 7, 0, 3}, {5, -1, 2, 7, 0, 3}},
        {-2.0f, {5, -1, 2, 7, 0, 3}, {5, -1, 2, 7, 0, 3}},  // a negative radius counts as 0
        {nan, {5, -1, 2, 7, 0, 3}, {5, -1, 2, 7, 0, 3}},    // so does NaN
        // an unbounded radius weighs first and last alike: (5 + 3) / 2 everywhere
        {std::numeric_limits<float>::infinity(), {5, -1, 2, 7, 0, 3}, {4, 4, 4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.line.size());
        Grid src(n, n);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) src.at(i, k) = c.line[k];
        for (bool keep : {true, false}) {
            const Grid out = pass(src, c.radius, keep);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < n; ++k)
                    EXPECT_NEAR(keep ? out.at(i, k) : out.at(k, i), c.expected[k], 2e-6f)
                        << "radius " << c.radius << ", output " << k << (keep ? ", keep" : ", transposed");
        }
    }
}

// The running sum bit for bit in the steps of blur_line_running (src/resampling/blur_line.hpp),
// written out here for lines of 24
// samples with radius 2.3 (r = 2, f = 0.3): start value, left part, middle, right part.
TEST_P(BlurPass, RunningSumFollowsTheDocumentedStepsBitForBit) {
    const int n = 24;
    const float radius = 2.3f;
    const Grid src = random_grid(n, n, 91);
    const int r = 2;
    const float f = radius - std::trunc(radius), g = 1.0f - f;
    const float w = 1.0f / std::fma(radius, 2.0f, 1.0f);
    const Grid kept = pass(src, radius, true);
    const Grid turned = pass(src, radius, false);
    for (int i = 0; i < n; ++i) {
        const auto line = [&](int k) { return src.at(i, k); };
        const float first = line(0), last = line(n - 1);
        std::vector<float> expected;
        float sum = std::fma(radius, first, first);
        for (int j = 0; j < r; ++j) sum = sum + line(j);
        sum = std::fma(f, line(r), sum);
        for (int k = 0; k <= r; ++k) {
            sum = sum - first;
            sum = std::fma(g, line(k + r), sum);
            sum = std::fma(f, line(k + r + 1), sum);
            expected.push_back(sum * w);
        }
        for (int k = r + 1; k <= n - r - 2; ++k) {
            const float a = line(k + r) - line(k - r - 1);
            const float b = line(k + r + 1) - (k == r + 1 ? first : line(k - r - 2));
            sum = std::fma(g, a, sum);
            sum = std::fma(f, b, sum);
            expected.push_back(sum * w);
        }
        for (int k = n - r - 1; k < n; ++k) {
            sum = std::fma(f, last - line(k - r - 2), sum);
            sum = std::fma(g, last - line(k - r - 1), sum);
            expected.push_back(sum * w);
        }
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            EXPECT_TRUE(same_bits(expected[k], kept.at(i, k))) << "line " << i << ", output " << k;
            EXPECT_TRUE(same_bits(expected[k], turned.at(k, i))) << "line " << i << ", output " << k << ", transposed";
        }
    }
}

// keep + transpose blurs the rows twice and transposes; two such pairs blur both axes
// twice and restore the orientation.
TEST_P(BlurPass, KeepTransposeKeepTransposeBlursBothAxesTwice) {
    const int n = 30;
    const float radius = 2.4f;
    const Grid src = random_grid(n, n, 77);
    const std::vector<double> rows_twice =
        blur_rows_reference(blur_rows_reference(as_doubles(src), n, radius), n, radius);

    const Grid half = pass(pass(src, radius, true), radius, false);
    expect_near(half, transposed(rows_twice, n), 2e-6, "keep, transpose");

    const std::vector<double> both_twice = transposed(
        blur_rows_reference(blur_rows_reference(transposed(rows_twice, n), n, radius), n, radius), n);
    expect_near(pass(pass(half, radius, true), radius, false), both_twice, 2e-6, "keep, transpose, keep, transpose");
}

INSTANTIATE_TEST_SUITE_P(Devices, BlurPass, testing::Values(Device::cpu, Device::gpu), device_label);

}  // namespace
}  // namespace resampling_test
