// The per-cell arithmetic of the dune model, on small hand-made grids, against values written
// here in the model's order of operations.
#include "dunes/dune_cell.hpp"
#include "dunes/dune_parameters.hpp"
#include "dunes/execution_timer.hpp"
#include "float_bits.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using namespace arrakis;

// Casts both sides to float and compares through same_bits, so a test using it demands the result
// computed in the model's exact order of operations, not merely a close one.
#define EXPECT_BITS(actual, expected) EXPECT_TRUE(same_bits(static_cast<float>(expected), static_cast<float>(actual)))

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A cols x rows grid filled by f(x, y).
template <class F>
std::vector<float> grid(int cols, int rows, F f) {
    // Row-major: cell (x, y) sits at y * cols + x, and the size is widened to size_t before
    // multiplying.
    std::vector<float> g(static_cast<std::size_t>(cols) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) g[static_cast<std::size_t>(y) * cols + x] = f(x, y);
    return g;
}

// The direction of cell (y, x) with its neighbours clamped to the grid.
sycl::float2 direction(const std::vector<float>& b, int cols, int rows, int x, int y, float inv) {
    // Out-of-grid neighbours are replaced by the cell itself, so a border stencil spans one cell
    // instead of two; row offsets are premultiplied by cols, and this helper always passes the
    // wind (1, 0).
    const std::int64_t ym = y > 0 ? y - 1 : 0, yp = y + 1 < rows ? y + 1 : y;
    const std::int64_t xm = x > 0 ? x - 1 : 0, xp = x + 1 < cols ? x + 1 : x;
    return transport_direction(b.data(), ym * cols, std::int64_t{y} * cols, yp * cols, xm, x, xp, inv,
                               sycl::float2(1.0f, 0.0f));
}

// With the wind (1, 0) the result is the unit vector of v = (1 - gx, -gy): rise 3 gives v = (-2,
// 0), hence (-1, 0); rise 1 gives v = (0, 0), which yields no direction; rise 1 along y gives (1,
// -1), normalised to the diagonal.
TEST(DuneDirection, SlopeTable) {
    struct Case {
        const char* name;
        float rise_x, rise_y;  // per cell, in height units, with cell size 1
        float expect_x, expect_y;
    };
    // Computed as 1 / sqrt(2) in float, so the normalised (1, -1) can be compared bit for bit.
    const float diagonal = 1.0f / std::sqrt(1.0f + 1.0f);
    const Case cases[] = {
        {"flat", 0.0f, 0.0f, 1.0f, 0.0f},
        {"slope 3 along the wind turns it back", 3.0f, 0.0f, -1.0f, 0.0f},
        {"slope along y deflects it downhill", 0.0f, 1.0f, diagonal, -diagonal},
        {"slope 1 along the wind leaves no direction", 1.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plane sampled at the centre (2, 2), so all four neighbours lie inside the 5 x 5 grid.
        const auto b = grid(5, 5, [&](int x, int y) { return c.rise_x * x + c.rise_y * y; });
        const sycl::float2 d = direction(b, 5, 5, 2, 2, 1.0f);
        EXPECT_BITS(d.x(), c.expect_x);
        EXPECT_BITS(d.y(), c.expect_y);
    }
}

TEST(DuneDirection, LongSlopeIsCappedToLengthSix) {
    // g = (6, 8): length 10, scaled by 1.5 / 2.5 to (3.6, 4.8); v = (1 - 3.6, -4.8).
    const auto b = grid(5, 5, [](int x, int y) { return 6.0f * x + 8.0f * y; });
    const sycl::float2 d = direction(b, 5, 5, 2, 2, 1.0f);
    // The factor 1.5 / (10 x 0.25) = 0.6 takes the length 10 down to 6; it is written in the
    // model's form so the bits agree.
    const float gx = 6.0f * (1.5f / (std::sqrt(6.0f * 6.0f + 8.0f * 8.0f) * 0.25f));
    const float gy = 8.0f * (1.5f / (std::sqrt(6.0f * 6.0f + 8.0f * 8.0f) * 0.25f));
    const float vx = 1.0f - gx, vy = 0.0f - gy;
    const float len = std::sqrt(vx * vx + vy * vy);
    EXPECT_BITS(d.x(), vx / len);
    EXPECT_BITS(d.y(), vy / len);
}

TEST(DuneDirection, BorderStencilSpansOneCellAndBadHeightsGiveNoDirection) {
    // Rise 0.5 per cell along x: interior g = 0.5, first column g = 0.25 (one cell spanned).
    const auto b = grid(5, 5, [](int x, int) { return 0.5f * x; });
    EXPECT_BITS(direction(b, 5, 5, 2, 2, 1.0f).x(), 1.0f);  // v = (0.5, 0): unit (1, 0)
    // Column 0 clamps its left neighbour to itself, leaving g = 0.25 and v = (0.75, 0), still (1,
    // 0) once normalised.
    const sycl::float2 edge = direction(b, 5, 5, 0, 2, 1.0f);
    EXPECT_BITS(edge.x(), 1.0f);
    // Half the interior slope: g = 0.5 at the interior, 0.25 at the edge; with rise 2 the
    // interior turns back (g = 2 > 1) while the edge (g = 1) has no direction.
    const auto steep = grid(5, 5, [](int x, int) { return 2.0f * x; });
    EXPECT_BITS(direction(steep, 5, 5, 2, 2, 1.0f).x(), -1.0f);
    EXPECT_BITS(direction(steep, 5, 5, 0, 2, 1.0f).x(), 0.0f);
    // One bad height in the east neighbour (x 3, y 2) of the sampled cell must give the zero
    // vector, not a NaN direction.
    for (float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        auto g = grid(5, 5, [](int, int) { return 1.0f; });
        g[2 * 5 + 3] = bad;
        const sycl::float2 d = direction(g, 5, 5, 2, 2, 1.0f);
        EXPECT_EQ(d.x(), 0.0f);
        EXPECT_EQ(d.y(), 0.0f);
    }
}

// Exposure on a 40 x 3 strip with the plain wind (1, 0) in every cell: the walk from column
// 20 visits columns 19, 18, ..., 4.
float strip_exposure(const std::vector<float>& height, float k, int x = 20) {
    // Samples cell (x, 1) of a 40-column, 3-row grid whose world extent equals its cell counts, so
    // one world unit is one cell; k sets the shadow limits.
    const std::vector<float> wx(height.size(), 1.0f), wy(height.size(), 0.0f);
    return exposure_at(height.data(), wx.data(), wy.data(), static_cast<std::uint32_t>(x), 1, 40,
                       sycl::float2(40.0f, 3.0f), k);
}

// Exposure depends on the rise per step m met on the walk: at or below 0.1 k it is 1, at or above
// 0.27 k it is 0, and linear in between; 1.6 k at step 16 is exactly 0.1 k per step.
TEST(DuneExposure, UpwindRiseTable) {
    const float k = 2.0f;
    struct Case {
        const char* name;
        int upwind_steps;  // the step of the walk that meets the rise
        float rise;        // in units of k
        float expected;
    };
    const Case cases[] = {
        {"flat", 1, 0.0f, 1.0f},
        {"lower upwind never shadows", 1, -5.0f, 1.0f},
        {"0.27 k one step upwind", 1, 0.27f, 0.0f},
        {"1.6 k at the sixteenth step", 16, 1.6f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> h(120, 0.0f);
        // Row 1, upwind_steps columns west of the start column 20.
        h[1 * 40 + 20 - c.upwind_steps] = c.rise * k;
        EXPECT_BITS(strip_exposure(h, k), c.expected);
    }
    // 0.185 k one step upwind: halfway between the limits, in the model's order.
    std::vector<float> h(120, 0.0f);
    h[1 * 40 + 19] = 0.185f * k;
    const float m = 0.185f * k;
    // For m = 0.185 k: (0.1 k - 0.185 k) / 0.17 k + 1 = 0.5, with the span constant taken as the
    // model writes it.
    const float expected = (0.1f * k - std::fmax(std::fmin(m, 0.27f * k), 0.1f * k)) / (0.17000002f * k) + 1.0f;
    EXPECT_BITS(strip_exposure(h, k), expected);
    EXPECT_NEAR(expected, 0.5f, 1e-5f);
}

TEST(DuneExposure, WalkWrapsAroundTheGrid) {
    // From column 2 the walk visits 1, 0, 39, 38, ...: a rise in column 39 is the third step.
    const float k = 1.0f;
    std::vector<float> h(120, 0.0f);
    h[1 * 40 + 39] = 1.0f * k;  // a third of k per step: full shadow
    EXPECT_BITS(strip_exposure(h, k, 2), 0.0f);
    h[1 * 40 + 39] = 0.25f * k;  // under 0.1 k per step: still fully exposed
    EXPECT_BITS(strip_exposure(h, k, 2), 1.0f);
}

// The point is shifted back half a cell, its corner clamped to [0, w - 2] x [0, h - 2] and its
// fractions to [0, 1]: interior (3.75, 2.25) gives corner (3, 1) with fx 0.25 and fy 0.75; the
// right border 7.7 gives corner 6 with fx clamped to 1, so column 7 takes it all.
TEST(DuneBilinear, DepositsClampAtTheBorders) {
    const unsigned w = 8, h = 10;
    struct Case {
        const char* name;
        float px, py;
        int x0, y0;  // the corner cell that receives (1 - fx)(1 - fy)
    };
    const Case cases[] = {
        {"left border", 0.2f, 5.7f, 0, 5},
        {"right border", w - 0.3f, 3.5f, w - 2, 3},
        {"interior", 3.75f, 2.25f, 3, 1},
        {"bottom right corner", w - 0.1f, h - 0.1f, w - 2, h - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> g(w * h, 0.0f);
        const float amount = 3.0f;
        atomic_add_bilinear(g.data(), sycl::vec<unsigned, 2>(w, h), sycl::float2(c.px, c.py), amount);
        const float qx = c.px - 0.5f, qy = c.py - 0.5f;
        const float fx = std::fmin(std::fmax(qx - static_cast<float>(c.x0), 0.0f), 1.0f);
        const float fy = std::fmin(std::fmax(qy - static_cast<float>(c.y0), 0.0f), 1.0f);
        // The four weights in the model's fma form, with (1 - fx) x amount written as fma(-fx,
        // amount, amount), so each cell matches bit for bit while the total stays amount.
        const float a = std::fma(-fx, amount, amount), b = fx * amount;
        EXPECT_BITS(g[c.y0 * w + c.x0], std::fma(-fy, a, a));
        EXPECT_BITS(g[c.y0 * w + c.x0 + 1], std::fma(-fy, b, b));
        EXPECT_BITS(g[(c.y0 + 1) * w + c.x0], a * fy);
        EXPECT_BITS(g[(c.y0 + 1) * w + c.x0 + 1], b * fy);
        EXPECT_NEAR(std::accumulate(g.begin(), g.end(), 0.0), amount, 1e-6);
    }
    // Within half a cell of the left border everything goes to column 0.
    std::vector<float> g(w * h, 0.0f);
    atomic_add_bilinear(g.data(), sycl::vec<unsigned, 2>(w, h), sycl::float2(0.2f, 5.7f), 1.0f);
    // A py of 5.7 gives qy 5.2, so rows 5 and 6 take 0.8 and 0.2.
    EXPECT_NEAR(g[5 * w] + g[6 * w], 1.0f, 1e-7f);
    EXPECT_NEAR(g[6 * w], 0.2f, 1e-6f);
}

// Saltation on a 32 x 32 grid with the plain wind everywhere.
struct SaltationField {
    static constexpr unsigned n = 32;
    std::vector<float> exposure = std::vector<float>(n * n, 1.0f);
    std::vector<float> wx = std::vector<float>(n * n, 1.0f), wy = std::vector<float>(n * n, 0.0f);
    std::vector<float> delta = std::vector<float>(n * n, 0.0f);

    // Runs saltation for one source cell on a 32-cell world of extent 32, so one world unit is one
    // cell; delta is not cleared between calls.
    void run(unsigned x, unsigned y, float amount, int step) {
        saltation(x, y, exposure.data(), delta.data(), sycl::vec<unsigned, 2>(n, n), sycl::float2(32.0f, 32.0f),
                  amount, step, wx.data(), wy.data());
    }
};

// The grain's values, drawn in the model's order from the seed of (step, y, x).
struct Grain {
    float r, jx, jy, px, py, f;
    // Seeds from step x n x n + y x n + x in wrapping uint32 arithmetic, passes the seed through
    // nonzero_state and takes six successive xorshift32 states: r is a hop length from 0.4 up,
    // (jx, jy) a jitter of length 0.25, (px, py) a start offset from the cell corner and f the
    // stretch of a hop into full shadow.
    Grain(unsigned x, unsigned y, int step, unsigned n) {
        std::uint32_t s = nonzero_state(static_cast<std::uint32_t>(step) * n * n + y * n + x);
        std::uint32_t d[6];
        for (auto& v : d) v = s = xorshift32(s);
        const auto u = [](std::uint32_t state) { return static_cast<float>(state * 625341313u - 1u); };
        r = std::fma(u(d[0]), 1.3969839e-10f, 0.4f);
        const float a = std::fma(u(d[1]), 2.3283064e-10f, -0.5f), b = std::fma(u(d[2]), 2.3283064e-10f, -0.5f);
        const float l = std::sqrt(std::fma(a, a, b * b));
        jx = a * 0.25f / l;
        jy = b * 0.25f / l;
        px = std::fma(u(d[3]), 2.3050234e-10f, static_cast<float>(x));
        py = std::fma(u(d[4]), 2.3050234e-10f, static_cast<float>(y));
        f = u(d[5]) * 4.6566129e-9f;
    }
};

TEST(DuneSaltation, FullExposureMakesSixteenHopsAndConservesTheAmount) {
    SaltationField field;
    field.run(10, 12, 0.5f, 3);
    Grain g(10, 12, 3, 32);
    float px = g.px, py = g.py;
    for (int hop = 0; hop < 16; ++hop) {
        // Each hop adds the wind (1, 0) times r plus the jitter; adding 32 before fmod makes a
        // position pushed just below 0 wrap to the far side.
        px = std::fmod(px + std::fma(1.0f, g.r, g.jx) + 32.0f, 32.0f);
        py = std::fmod(py + std::fma(0.0f, g.r, g.jy) + 32.0f, 32.0f);
    }
    std::vector<float> expected(32 * 32, 0.0f);
    // The source cell loses exactly the amount that the final bilinear deposit gives back.
    expected[12 * 32 + 10] = -0.5f;
    atomic_add_bilinear(expected.data(), sycl::vec<unsigned, 2>(32, 32), sycl::float2(px, py), 0.5f);
    EXPECT_EQ(field.delta, expected);
    EXPECT_NEAR(std::accumulate(field.delta.begin(), field.delta.end(), 0.0), 0.0, 1e-6);
}

TEST(DuneSaltation, ShadowStopsTheGrain) {
    // Partial exposure where the first hop lands: one more ordinary hop. Full shadow: one more
    // hop stretched by f.
    for (float shade : {0.5f, 0.0f}) {
        SCOPED_TRACE(shade);
        SaltationField field;
        Grain g(4, 7, 0, 32);
        const float px1 = std::fmod(g.px + std::fma(1.0f, g.r, g.jx) + 32.0f, 32.0f);
        const float py1 = std::fmod(g.py + std::fma(0.0f, g.r, g.jy) + 32.0f, 32.0f);
        // The flat index of the cell the first hop lands in, whose exposure the test then lowers.
        const unsigned landed = static_cast<unsigned>(py1) * 32 + static_cast<unsigned>(px1);
        ASSERT_NE(landed, 7u * 32u + 4u) << "the first hop leaves the cell";
        field.exposure[landed] = shade;
        field.run(4, 7, 1.0f, 0);
        // The stretch by f applies only at exposure 0; in both cases the grain deposits at the end
        // of that second hop.
        const float stretch = shade == 0.0f ? g.f : 1.0f;
        const float px2 = std::fmod(px1 + std::fma(1.0f, g.r, g.jx) * stretch + 32.0f, 32.0f);
        const float py2 = std::fmod(py1 + std::fma(0.0f, g.r, g.jy) * stretch + 32.0f, 32.0f);
        std::vector<float> expected(32 * 32, 0.0f);
        expected[7 * 32 + 4] = -1.0f;
        atomic_add_bilinear(expected.data(), sycl::vec<unsigned, 2>(32, 32), sycl::float2(px2, py2), 1.0f);
        EXPECT_EQ(field.delta, expected);
    }
}

TEST(DuneSaltation, SeedsDependOnTheStep) {
    const Grain a(5, 5, 0, 32), b(5, 5, 1, 32);
    // Step 1 shifts the seed by n x n = 1024, which gives a different start offset.
    EXPECT_NE(a.px, b.px);
    // Step 0, cell (0, 0): the seed 0 becomes 0xA2351342.
    const Grain zero(0, 0, 0, 32);
    const std::uint32_t s1 = xorshift32(0xA2351342u);
    EXPECT_BITS(zero.r, std::fma(static_cast<float>(s1 * 625341313u - 1u), 1.3969839e-10f, 0.4f));
    // lifted_amount gives 1 when 5 is available, the whole 0.25 when less is available, and 0 when
    // the third argument is -0.5.
    EXPECT_BITS(lifted_amount(5.0f, 2.0f, 1.0f), 1.0f);
    EXPECT_BITS(lifted_amount(0.25f, 2.0f, 1.0f), 0.25f);
    EXPECT_BITS(lifted_amount(5.0f, 2.0f, -0.5f), 0.0f);
}

// Avalanche of the centre of a 3 x 3 grid (or of a corner), with the delta it produces.
std::vector<float> slide(const std::vector<float>& height, int x, int y, float threshold, bool halve, float sand,
                         int width = 3, int rows = 3) {
    // Only the one cell's avalanche is applied, so delta holds its loss and the neighbours' gains
    // alone.
    std::vector<float> delta(height.size(), 0.0f);
    avalanche(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), height.data(), delta.data(), width, rows,
              height[y * width + x], threshold, halve, sand);
    return delta;
}

TEST(DuneAvalanche, AmountTable) {
    const float t = 0.5f;
    // One lower straight neighbour (x + 1, y) by d = 2.
    std::vector<float> one(9, 10.0f);
    one[1 * 3 + 2] = 8.0f;
    {
        // The weight of a straight drop d above threshold t is 0.4 (d - t) + 0.6 d, which is 1.8
        // for d 2 and t 0.5; the amount 1.8 / 2 = 0.9 stays under the sand of 5.
        const float w = std::fma(2.0f - t, 0.4f, 2.0f * 0.6f);
        const float amount = std::fmin(w / (w / w + 1.0f), 5.0f);
        const auto d = slide(one, 1, 1, t, false, 5.0f);
        EXPECT_BITS(d[4], -amount);
        EXPECT_BITS(d[5], amount * w / w);
        EXPECT_NEAR(amount, (2.0f - 0.4f * t) / 2.0f, 1e-6f);
    }
    {
        SCOPED_TRACE("little sand");
        const auto d = slide(one, 1, 1, t, false, 0.125f);
        // The sand on the cell, 0.125, caps the amount below 0.9.
        EXPECT_BITS(d[4], -0.125f);
        EXPECT_BITS(d[5], 0.125f);
    }
    {
        SCOPED_TRACE("threshold 0, halved");
        const float w = std::fma(2.0f, 0.4f, 2.0f * 0.6f);
        // A threshold of 0 gives w = 2 and an amount of 1, halved to 0.5.
        const float amount = std::fmin(w / (w / w + 1.0f), 5.0f) * 0.5f;
        const auto d = slide(one, 1, 1, 0.0f, true, 5.0f);
        EXPECT_BITS(d[4], -amount);
        EXPECT_BITS(d[5], amount * w / w);
    }
    {
        SCOPED_TRACE("bare bedrock does not move");
        const auto d = slide(one, 1, 1, t, false, 0.0f);
        EXPECT_EQ(d, std::vector<float>(9, 0.0f));
    }
    {
        SCOPED_TRACE("a drop equal to the threshold weighs nothing");
        std::vector<float> h(9, 10.0f);
        h[5] = 10.0f - t;
        EXPECT_EQ(slide(h, 1, 1, t, false, 5.0f), std::vector<float>(9, 0.0f));
    }
    {
        SCOPED_TRACE("a diagonal drop counts 0.7071 of its height");
        std::vector<float> h(9, 10.0f);
        h[2 * 3 + 2] = 10.0f - 0.6f;  // 0.6 x 0.7071 = 0.42 < 0.5: stays
        EXPECT_EQ(slide(h, 1, 1, t, false, 5.0f), std::vector<float>(9, 0.0f));
        h[1 * 3 + 2] = 10.0f - 0.6f;  // the same drop straight: moves
        const auto d = slide(h, 1, 1, t, false, 5.0f);
        EXPECT_LT(d[4], 0.0f);
        // d[8] is the diagonal neighbour that stays, and d[5] is the straight one that takes sand.
        EXPECT_EQ(d[8], 0.0f);
    }
}

TEST(DuneAvalanche, SharesAddUpAndCornersSeeThreeNeighbours) {
    // A peak in the corner of a 4 x 4 grid with everything else lower by different drops.
    std::vector<float> h(16);
    for (int i = 0; i < 16; ++i) h[i] = -static_cast<float>(i) * 0.75f;
    // Corner (0, 0) has only cells 1, 4 and 5 as neighbours; its loss equals their gains, so the
    // delta sums to 0.
    const auto d = slide(h, 0, 0, 0.2f, false, 100.0f, 4, 4);
    EXPECT_NE(d[1], 0.0f);
    EXPECT_NE(d[4], 0.0f);
    EXPECT_NE(d[5], 0.0f);
    for (int i : {2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(d[i], 0.0f) << i;
    EXPECT_NEAR(std::accumulate(d.begin(), d.end(), 0.0), 0.0, 1e-5);
    // A negative threshold gives higher neighbours weight too: -0.4 x threshold each.
    std::vector<float> flat(9, 1.0f);
    // A threshold of -1 on flat ground gives every drop of 0 the weight 0.4, so sand moves even
    // with no drop.
    const auto n = slide(flat, 1, 1, -1.0f, false, 5.0f);
    EXPECT_LT(n[4], 0.0f);
    EXPECT_GT(n[0], 0.0f);
}

TEST(DuneOutputMap, ParticleStartsAndTentWeights) {
    // Particle 7,003,986 is the first whose draw puts it on the far edge (y = rows).
    const ParticleStart far = particle_start(7003986, 64, 64);
    EXPECT_EQ(far.y, 64.0f);
    EXPECT_EQ(far.cell, 63u * 64u + static_cast<std::uint32_t>(far.x));
    const ParticleStart first = particle_start(0, 64, 64);
    const std::uint32_t s1 = xorshift32(0xA2351342u);
    // The first particle's x is its first draw, from the replaced seed 0, scaled to the 64
    // columns.
    EXPECT_BITS(first.x, static_cast<float>(s1 * 625341313u - 1u) * 2.3283064e-10f * 64.0f);
    // trace_steps 16: 0.0875 x (8 - |8 - i|).
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_BITS(tent_weight(i, 8.0f, 0.125f), (0.7f * 0.125f) * (8.0f - std::fabs(8.0f - static_cast<float>(i))));
        // At i = 8 the tent peaks at 0.0875 x 8 = 0.7.
        EXPECT_NEAR(tent_weight(i, 8.0f, 0.125f), 0.0875f * (8 - std::abs(8 - i)), 1e-6f);
    }
}

TEST(DuneOutputMap, UniformWindMovesOneCellPerStepAndWraps) {
    // 32 x 32 grid, trace_steps 2, wind (1, 0): each deposit lies one cell further along x.
    const unsigned n = 32;
    std::vector<float> wx(n * n, 1.0f), wy(n * n, 0.0f), out(n * n, 0.0f);
    // Particle 3 with trace_steps 2, and with the last two factors 1 and 1 matching tent_weight(i,
    // 1, 1): the tent gives 0 for step 0 and 0.7 for step 1, hence the total of 0.7.
    trace_particle(3, n, n, sycl::vec<unsigned, 2>(n, n), 2, wx.data(), wy.data(), sycl::float2(32.0f, 32.0f), 1.0f,
                   1.0f, out.data());
    const ParticleStart s = particle_start(3, n, n);
    std::vector<float> expected(n * n, 0.0f);
    float x = s.x, y = s.y;
    for (int i = 0; i < 2; ++i) {
        x = std::fmod(x + 1.0f + 32.0f, 32.0f);
        y = std::fmod(y + 0.0f + 32.0f, 32.0f);
        atomic_add_bilinear(expected.data(), sycl::vec<unsigned, 2>(n, n), sycl::float2(x, y),
                            tent_weight(i, 1.0f, 1.0f));
    }
    EXPECT_EQ(out, expected);
    EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 0.7, 1e-6);
}

TEST(DuneParameters, StepCounts) {
    struct Case {
        float duration;
        int steps;
    };
    // Non-positive and NaN durations give no steps; 1e30 and infinity saturate at INT_MAX rather
    // than overflowing the int.
    const Case cases[] = {{0.0f, 0},       {-1.0f, 0},          {nan, 0},     {-inf, 0},
                          {0.0005f, 2},    {0.0039f, 10},       {1e30f, INT_MAX}, {inf, INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(step_count(c.duration), c.steps);
    }
}

TEST(DuneParameters, RefusedRecords) {
    const auto record = [](int w, int h) {
        Parameters p{};
        p.width = w;
        p.height = h;
        p.duration = 0.001f;
        p.angle = 33.0f;
        p.terrain_size = 1000.0f;
        p.height_scale = 100.0f;
        return p;
    };
    // Side 26 is the smallest accepted; 46340 squared, 2,147,395,600, stays below 2^31, while
    // 46341 squared, 2,147,488,281, does not.
    EXPECT_TRUE(accepts(record(26, 26)));
    EXPECT_TRUE(accepts(record(46340, 46340)));
    struct Case {
        const char* name;
        Parameters p;
    };
    Parameters zero_terrain = record(64, 64), nan_scale = record(64, 64), tiny = record(64, 64),
               huge = record(64, 64), nan_angle = record(64, 64), negative = record(64, 64);
    zero_terrain.terrain_size = 0.0f;
    nan_scale.height_scale = nan;
    tiny.terrain_size = 1e-40f;  // the cell size is positive, its reciprocal infinite
    huge.terrain_size = inf;
    nan_angle.angle = nan;
    negative.height_scale = -1.0f;
    const Case cases[] = {{"not square", record(64, 65)},     {"side 25", record(25, 25)},
                          {"2^31 cells", record(46341, 46341)}, {"zero extent", zero_terrain},
                          {"NaN height scale", nan_scale},     {"cell size without reciprocal", tiny},
                          {"infinite cell size", huge},        {"negative cell size", negative},
                          {"NaN angle", nan_angle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(accepts(c.p));
    }
}

TEST(DuneParameters, StepValues) {
    Parameters p{};
    p.width = p.height = 256;
    p.angle = 45.0f;
    p.terrain_size = 512.0f;
    p.height_scale = 4.0f;
    // The cell_size is 512 / 256 = 0.5; repose_drop is cell_size times the atan term evaluated in
    // double; half 8 and scale 0.125 are the pair the tent test above uses for trace_steps 16.
    const StepValues v = StepValues::from(p, 256, 256);
    EXPECT_BITS(v.cell_size, 0.5f);
    EXPECT_BITS(v.repose_drop,
                0.5f * static_cast<float>(std::atan(static_cast<double>(45.0f * 0.0055555557f) * 3.141592653589793)));
    EXPECT_EQ(v.trace_steps, 16u);
    EXPECT_BITS(v.half, 8.0f);
    EXPECT_BITS(v.scale, 0.125f);
}

TEST(DuneTimer, SamplesAreSixtyFourBitAndAnEmptyTimerThrows) {
    ExecutionTimer timer;
    // The inner handler checks the message and rethrows, so EXPECT_THROW still sees the
    // runtime_error.
    EXPECT_THROW(
        {
            try {
                timer.smallest_ms();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "No measurements is done");
                throw;
            }
        },
        std::runtime_error);
    // Five minutes of nanosecond ticks: far beyond 2^31, reported in full.
    timer.samples = {300'000'000'000, 7'000'000};
    // The smaller sample, 7,000,000 ns, is reported as 7 ms.
    EXPECT_DOUBLE_EQ(timer.smallest_ms(), 7.0);
    EXPECT_EQ(timer.sorted_count, 2);
    timer.samples = {300'000'000'000};
    // A single sample is its own smallest: 3e11 ns is 300000 ms.
    EXPECT_DOUBLE_EQ(timer.smallest_ms(), 300000.0);
}

}  // namespace
