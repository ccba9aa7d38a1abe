// The line marcher's arithmetic and coverage: fixed-point conversions, the bilinear height with
// each axis clamped to its own extent, the occlusion contribution's fused order, and the lines of
// a direction visiting every cell of square and oblong grids exactly once.
#include "lighting/marcher.hpp"

#include "float_bits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using lighting::Fixed;

TEST(LineMarcher, FixedPointTruncatesTowardZeroAndSaturates) {
    const struct {
        float value;
        Fixed fixed;
    } cases[] = {{0.5f, 32768},
                 {1.0f / 3.0f, 21845},
                 {-1.0f / 3.0f, -21845},
                 {-0.75f, -49152},
                 {32767.99f, 2147483008},
                 {NAN, 0},
                 {1e9f, std::numeric_limits<Fixed>::max()},
                 {-INFINITY, std::numeric_limits<Fixed>::min()}};
    for (const auto& c : cases) EXPECT_EQ(lighting::to_fixed(c.value), c.fixed) << c.value;
}

// The bilinear height by the steps of interpolate_bilinear (src/lighting/marcher.hpp): the
// fractions against the clamped lower indices, every index clamped to its own axis.
float bilinear_by_the_steps(Fixed x, Fixed y, const std::vector<float>& h, int width, int height) {
    const float u = std::fma(static_cast<float>(x), 1.5258789e-5f, -0.5f);
    const float v = std::fma(static_cast<float>(y), 1.5258789e-5f, -0.5f);
    const int i = static_cast<int>(u), j = static_cast<int>(v);
    const auto clamp = [](int a, int hi) { return a < 0 ? 0 : (a > hi ? hi : a); };
    const int x0 = clamp(i, width - 1), x1 = clamp(i + 1, width - 1);
    const int y0 = clamp(j, height - 1), y1 = clamp(j + 1, height - 1);
    const float tx = u - static_cast<float>(x0), ty = v - static_cast<float>(y0);
    const float top = (1.0f - tx) * h[y0 * width + x0] + tx * h[y0 * width + x1];
    const float bottom = (1.0f - tx) * h[y1 * width + x0] + tx * h[y1 * width + x1];
    return top + (bottom - top) * ty;
}

// Three rows of five cells: a position past the last row clamps to row 2, not to the width.
TEST(LineMarcher, BilinearHeightsClampEachAxisToItsOwnExtent) {
    const int width = 5, height = 3;
    const std::vector<float> h = {0.3f, 1.7f, -2.1f, 4.9f,  0.6f,  //
                                  3.3f, 2.2f, 7.5f,  -1.4f, 9.1f,  //
                                  5.8f, 0.1f, 2.6f,  8.8f,  -3.7f};
    const struct {
        const char* where;
        float x, y;
    } cases[] = {{"a centre", 2.5f, 1.5f},           {"between four cells", 1.83f, 0.71f},
                 {"extrapolated left", 0.2f, 1.2f},  {"clamped left", -0.7f, 0.9f},
                 {"past the last column", 4.8f, 1.1f}, {"past the last row", 3.3f, 2.9f},
                 {"far beyond the corner", 9.0f, 6.0f}};
    for (const auto& c : cases) {
        const Fixed x = lighting::to_fixed(c.x), y = lighting::to_fixed(c.y);
        EXPECT_TRUE(same_bits(bilinear_by_the_steps(x, y, h, width, height),
                              lighting::interpolate_bilinear(x, y, h.data(), width, height)))
            << c.where;
    }
    // A cell's centre gives its own height.
    EXPECT_EQ(lighting::interpolate_bilinear(lighting::to_fixed(3.5f), lighting::to_fixed(2.5f), h.data(), width,
                                             height),
              8.8f);
}

// The direction scaled by 262144 first, then the products summed with two fused multiply-adds,
// truncated toward zero; a NaN normal adds nothing, an outsized one saturates.
TEST(LineMarcher, OcclusionContributionIsTheFusedCosine) {
    using Variant = lighting::OcclusionVariant<void (*)(std::int64_t, std::int64_t)>;
    using V = sycl::vec<float, 3>;
    const auto by_the_steps = [](const V& n, const V& d) {
        const float sx = d.x() * 262144.0f, sy = d.y() * 262144.0f, sz = d.z() * 262144.0f;
        float sum = n.x() * sx;
        sum = std::fma(n.y(), sy, sum);
        sum = std::fma(n.z(), sz, sum);
        return static_cast<std::int32_t>(sum);
    };
    const V d(0.3320074f, -0.5411961f, 0.7725425f);
    const V normals[] = {V(0.0f, 0.0f, 1.0f), V(0.1713f, 0.3891f, 0.9051f), V(-0.6043f, 0.7921f, 0.0861f)};
    // The fused order shows in the last bits of the second normal's sum.
    ASSERT_TRUE(fusing_shows(normals[1].z(), d.z() * 262144.0f, normals[1].x() * (d.x() * 262144.0f) +
                                                                    normals[1].y() * (d.y() * 262144.0f)));
    for (const V& n : normals) EXPECT_EQ(Variant::occlusion_contribution(n, Variant::scale(d)), by_the_steps(n, d));
    EXPECT_EQ(Variant::occlusion_contribution(V(0.0f, 0.0f, 1.0f), Variant::scale(V(0.6f, 0.0f, 0.8f))), 209715);
    EXPECT_LT(Variant::occlusion_contribution(normals[2], Variant::scale(d)), 0);
    EXPECT_EQ(Variant::occlusion_contribution(V(NAN, 0.0f, 1.0f), Variant::scale(d)), 0);
    EXPECT_EQ(Variant::occlusion_contribution(V(0.0f, 0.0f, 1e6f), Variant::scale(d)),
              std::numeric_limits<std::int32_t>::max());
}

// Counts the cells a march lights; with the heights all 0 and the light above the horizontal,
// every cell a line visits is lit.
struct Visits {
    std::vector<int>* counts;
    std::int32_t width, height;
    float initial(Fixed, Fixed, Fixed, Fixed) const { return -INFINITY; }
    float reseed(Fixed, Fixed, Fixed, Fixed) const { return -INFINITY; }
    float here(Fixed, Fixed) const { return 0.0f; }
    void lit(std::int32_t row, std::int32_t column) const {
        ASSERT_TRUE(row >= 0 && row < height && column >= 0 && column < width) << row << ", " << column;
        ++(*counts)[static_cast<std::size_t>(row) * width + column];
    }
};

// The lines of one direction, with the surplus items of an oblong grid idle, visit every cell
// exactly once: along either axis, in both senses, across the seams, from any start offset.
TEST(LineMarcher, TheLinesOfADirectionVisitEveryCellOnce) {
    const struct {
        int width, height;
    } grids[] = {{6, 6}, {9, 4}, {4, 9}, {7, 1}, {1, 7}};
    const sycl::vec<float, 3> directions[] = {{1.0f, 0.3f, 0.5f},  {-1.0f, 0.45f, 0.5f}, {0.2f, -1.0f, 0.5f},
                                              {-0.7f, 0.7f, 0.5f}, {0.6f, 0.6f, 0.5f},   {0.0f, 0.0f, 1.0f}};
    const sycl::vec<float, 2> offsets[] = {{0.5f, 0.5f}, {0.1f, 0.9f}, {0.95f, 0.05f}};
    for (const auto& g : grids)
        for (const auto& d : directions)
            for (const auto& o : offsets) {
                SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height) + " towards " +
                             std::to_string(d.x()) + "," + std::to_string(d.y()) + " from " + std::to_string(o.x()) +
                             "," + std::to_string(o.y()));
                const lighting::MarchGrid grid{g.width, g.height, 1.0f};
                std::vector<int> counts(static_cast<std::size_t>(g.width) * g.height, 0);
                Visits visits{&counts, g.width, g.height};
                for (std::int64_t line = 0; line < grid.items(1); ++line)
                    lighting::march_line(grid, d, o, line, visits);
                EXPECT_EQ(counts, std::vector<int>(counts.size(), 1));
            }
}

}  // namespace
