// The levels of the occlusion pyramid on the host processor: level counts and halving, the
// doubling of both fields into the finer level, and the correction into the root bit for bit
// against the arithmetic written out here in its own order of operations.
#include "float_bits.hpp"
#include "lighting/occlusion_level.hpp"
#include "lighting/occlusion_level_cell.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using lighting::LaplacianLevel;
using lighting::Parameters;
using Grid = sycl::buffer<float, 2>;

// A row-major host grid.
struct HostGrid {
    int rows, columns;
    std::vector<float> cells;
    float operator()(int y, int x) const { return cells[static_cast<std::size_t>(y) * columns + x]; }
};

HostGrid read(Grid& g) {
    sycl::host_accessor a(g, sycl::read_only);
    HostGrid h{static_cast<int>(g.get_range()[0]), static_cast<int>(g.get_range()[1]), {}};
    for (int y = 0; y < h.rows; ++y)
        for (int x = 0; x < h.columns; ++x) h.cells.push_back(a[sycl::id<2>(y, x)]);
    return h;
}

void write(Grid& g, float (*f)(int y, int x)) {
    sycl::host_accessor a(g, sycl::write_only);
    for (std::size_t y = 0; y < g.get_range()[0]; ++y)
        for (std::size_t x = 0; x < g.get_range()[1]; ++x) a[sycl::id<2>(y, x)] = f(int(y), int(x));
}

// The doubling of coarse grid C at fine cell (y, x): the centre y / 2, x / 2 clamped to C (an
// odd fine size reaches one past it), the neighbour on the cell's side of its 2 x 2 block clamped
// too, weights 9, 3, 3, 1 over 16.
float doubled(const HostGrid& c, int y, int x) {
    const auto clamp = [](int i, int n) { return std::min(std::max(i, 0), n - 1); };
    const int yn = clamp(y / 2 + (y % 2 == 1 ? 1 : -1), c.rows), xn = clamp(x / 2 + (x % 2 == 1 ? 1 : -1), c.columns);
    const int yc = clamp(y / 2, c.rows), xc = clamp(x / 2, c.columns);
    return std::fma(3.0f, c(yn, xc) + c(yc, xn), std::fma(9.0f, c(yc, xc), c(yn, xn))) * 0.0625f;
}

struct Scalars {
    float detail_scale, curvature_scale, level_weight;
};

// The corrected occlusion of root cell (y, x): H heights, L low-pass heights, N normal z, A the
// doubled occlusion.
float corrected(const HostGrid& H, const HostGrid& L, const HostGrid& N, const HostGrid& A, int y, int x,
                const Scalars& k) {
    const int w = H.columns, h = H.rows;
    const int xm = std::max(x - 1, 0), xp = std::min(x + 1, w - 1), ym = std::max(y - 1, 0), yp = std::min(y + 1, h - 1);
    const float four = H(y, xm) + H(ym, x) + H(y, xp) + H(yp, x);
    const float diagonal = H(ym, xp) + H(ym, xm) + H(yp, xm) + H(yp, xp);
    const float lap = std::fma(diagonal, -0.083333336f, std::fma(-0.16666667f, four, H(y, x)));
    const float curvature = 0.7f * std::min(std::max(lap * k.curvature_scale, -0.5f), 0.5f);
    const float d = (H(y, x) - L(y, x)) * k.detail_scale;
    const float detail = d * (d > 0.0f ? 1.7f : 0.85f);
    const float s = std::fma(curvature * k.level_weight, curvature > 0.0f ? 0.5f : 1.5f, detail);
    const float e = std::exp(std::fma(k.level_weight, std::fma(N(y, x), 0.7f, -0.7f), std::min(s, 0.0f)));
    return std::min(1.0f, ((s > 0.0f ? s + 1.0f : 1.0f) * A(y, x)) * e);
}

// A root over grids of its own, and its coarser levels.
struct Pyramid {
    Grid heights, occlusion, normal_z;
    LaplacianLevel root;
    std::vector<std::unique_ptr<LaplacianLevel>> coarser;

    Pyramid(sycl::queue& q, int rows, int columns, int levels)
        : heights(sycl::range<2>(rows, columns)),
          occlusion(sycl::range<2>(rows, columns)),
          normal_z(sycl::range<2>(rows, columns)),
          root(heights, occlusion, normal_z, &q) {
        write(heights, [](int y, int x) { return 3.0f * std::sin(0.9f * x + 0.4f * y) + 0.25f * float((x * 7 + y * 3) % 5); });
        write(normal_z, [](int y, int x) { return 0.35f + 0.05f * float((x + 2 * y) % 13); });
        write(occlusion, [](int, int) { return -9.0f; });
        LaplacianLevel* level = &root;
        for (int k = 1; k < levels; ++k) {
            coarser.push_back(level->create_subsequent_level());
            level = coarser.back().get();
        }
    }
    LaplacianLevel& level(int k) { return k == 0 ? root : *coarser[static_cast<std::size_t>(k - 1)]; }
};

class OcclusionLevel : public ::testing::Test {
protected:
    sycl::queue queue{sycl::cpu_selector_v, sycl::property::queue::in_order{}};
};

// Levels the grid holds: the levels asked for, at least the root, at most 1 + floor(log2 of the
// smaller extent).
TEST(OcclusionLevels, CapsTheRequestedCountAtTheGrid) {
    const struct {
        int requested;
        std::int64_t rows, columns;
        int levels;
    } cases[] = {{3, 1024, 1024, 3},       {INT_MAX, 1024, 1024, 11}, {INT_MAX, 1023, 4096, 10}, {4, 8, 100, 4},
                 {5, 8, 100, 4},           {3, 5, 7, 3},              {4, 5, 7, 3},              {2, 1, 50, 1},
                 {1, 512, 512, 1},         {0, 512, 512, 1},          {-4, 512, 512, 1},         {INT_MIN, 9, 9, 1}};
    for (const auto& c : cases) {
        Parameters p{};
        p.hybrid_ao_levels = c.requested;
        EXPECT_EQ(lighting::occlusion_levels(p, c.rows, c.columns), c.levels)
            << c.requested << " of " << c.rows << "x" << c.columns;
    }
}

// Each coarser level holds the finer heights halved, an occlusion grid of its size and a one-cell
// placeholder; odd sizes halve down to a single cell.
TEST_F(OcclusionLevel, CoarserLevelsHalveTheHeights) {
    Pyramid pyramid(queue, 11, 13, 4);
    const sycl::range<2> sizes[] = {{11, 13}, {5, 6}, {2, 3}, {1, 1}};
    for (int k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        LaplacianLevel& level = pyramid.level(k);
        EXPECT_EQ(level.range, sizes[k]);
        EXPECT_EQ(level.occlusion.get_range(), sizes[k]);
        EXPECT_EQ(level.normal_z.get_range(), sycl::range<2>(1, 1));
        EXPECT_EQ(level.finer, &pyramid.level(k - 1));
        EXPECT_EQ(level.queue, &queue);
        const HostGrid fine = read(pyramid.level(k - 1).heights), coarse = read(level.heights);
        for (int y = 0; y < coarse.rows; ++y)
            for (int x = 0; x < coarse.columns; ++x) {
                const auto at = [&](int r, int c) {
                    return fine(std::min(std::max(r, 0), fine.rows - 1), std::min(std::max(c, 0), fine.columns - 1));
                };
                const float a[4] = {1, 3, 3, 1};
                float sum = 0.0f;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) sum += a[i] * a[j] * at(2 * y - 1 + i, 2 * x - 1 + j);
                EXPECT_NEAR(coarse(y, x), sum / 64.0f, 1e-5f) << y << ", " << x;
            }
    }
    EXPECT_EQ(pyramid.root.finer, nullptr);
    EXPECT_EQ(pyramid.root.lowpass_heights.get_range(), sycl::range<2>(11, 13));
}

// Below the level above the root, reconstruct only doubles: both fields into the finer level, a
// constant grid to the same constant, odd finer sizes clamped to the coarse grid; the root is not
// touched.
TEST_F(OcclusionLevel, ReconstructDoublesBothFieldsIntoTheFinerLevel) {
    for (const auto& size : {std::pair{16, 24}, std::pair{22, 27}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        Pyramid pyramid(queue, size.first, size.second, 3);
        LaplacianLevel& coarse = pyramid.level(2);
        write(coarse.lowpass_heights, [](int, int) { return 0.8125f; });
        write(coarse.occlusion, [](int y, int x) { return 0.1f * float(y) + 0.37f * float(x * x % 7); });
        coarse.reconstruct(Parameters{});
        const HostGrid lowpass = read(pyramid.level(1).lowpass_heights);
        const HostGrid occlusion = read(pyramid.level(1).occlusion);
        const HostGrid source = read(coarse.occlusion);
        ASSERT_EQ(occlusion.rows, size.first / 2);
        for (int y = 0; y < occlusion.rows; ++y)
            for (int x = 0; x < occlusion.columns; ++x) {
                ASSERT_EQ(float_bits(lowpass(y, x)), float_bits(0.8125f)) << y << ", " << x;
                ASSERT_EQ(float_bits(occlusion(y, x)), float_bits(doubled(source, y, x))) << y << ", " << x;
            }
        // Cell (1, 1) mixes the first 2 x 2 coarse cells 9, 3, 3, 1.
        EXPECT_EQ(float_bits(occlusion(1, 1)),
                  float_bits(std::fma(3.0f, source(1, 0) + source(0, 1), std::fma(9.0f, source(0, 0), source(1, 1))) *
                       0.0625f));
        EXPECT_EQ(read(pyramid.root.occlusion).cells, std::vector<float>(pyramid.root.range.size(), -9.0f));
    }
}

// Into the root: doubled and then corrected in place, with the scales of the level above the root
// (half the root's columns) and the weight of the level count in the record. On rough ground, on
// flat ground at 0 (no change but the cap at 1) and at a single raised cell.
TEST_F(OcclusionLevel, ReconstructIntoTheRootCorrectsTheOcclusion) {
    const struct {
        const char* name;
        int rows, columns, levels;
        float (*heights)(int, int);
        float (*lowpass)(int, int);
        float (*occlusion)(int, int);
    } cases[] = {
        {"rough, two levels", 10, 14, 2, [](int y, int x) { return 3.0f * std::sin(0.9f * x + 0.4f * y); },
         [](int y, int x) { return 0.5f * std::cos(0.3f * float(x - y)); },
         [](int y, int x) { return 0.2f + 0.13f * float((x + y) % 9); }},
        {"rough, odd, four levels", 9, 17, 4, [](int y, int x) { return 2.5f * std::cos(0.7f * x - 0.5f * y); },
         [](int y, int x) { return 0.3f * float(x % 3) - 0.2f * float(y % 4); },
         [](int y, int x) { return 0.9f + 0.05f * float((3 * x + y) % 5); }},
        {"flat", 8, 8, 2, [](int, int) { return 0.0f; }, [](int, int) { return 0.0f; },
         [](int y, int x) { return 0.55f + 0.1f * float(x + y); }},
        {"raised cell", 8, 8, 3, [](int y, int x) { return y == 4 && x == 3 ? 6.0f : 0.0f; },
         [](int, int) { return 0.0f; }, [](int, int) { return 0.5f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pyramid pyramid(queue, c.rows, c.columns, 2);
        write(pyramid.heights, c.heights);
        const bool flat = c.name == std::string("flat");
        if (flat || c.name == std::string("raised cell")) write(pyramid.normal_z, [](int, int) { return 1.0f; });
        LaplacianLevel& level = pyramid.level(1);
        write(level.lowpass_heights, c.lowpass);
        write(level.occlusion, c.occlusion);

        Parameters p{};
        p.terrain_size = static_cast<float>(c.columns);
        p.height_scale = 1.5f;
        p.hybrid_ao_levels = c.levels;
        level.reconstruct(p);

        const float columns = static_cast<float>(c.columns / 2);
        const Scalars k{((columns * 1.5f) * 0.04f) * (1.0f / p.terrain_size), (columns * 1.5f) * (1.0f / p.terrain_size),
                        static_cast<float>(c.levels - 1) * 0.3f};
        const HostGrid H = read(pyramid.heights), N = read(pyramid.normal_z), result = read(pyramid.occlusion);
        const HostGrid coarse_lowpass = read(level.lowpass_heights), coarse_occlusion = read(level.occlusion);
        HostGrid L = H, A = H;
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.columns; ++x) {
                L.cells[static_cast<std::size_t>(y) * c.columns + x] = doubled(coarse_lowpass, y, x);
                A.cells[static_cast<std::size_t>(y) * c.columns + x] = doubled(coarse_occlusion, y, x);
            }
        EXPECT_EQ(float_bits(read(pyramid.root.lowpass_heights).cells[5]), float_bits(L.cells[5]));
        int capped = 0;
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.columns; ++x) {
                ASSERT_EQ(float_bits(result(y, x)), float_bits(corrected(H, L, N, A, y, x, k))) << y << ", " << x;
                if (flat) {
                    ASSERT_EQ(result(y, x), std::min(1.0f, A(y, x)));
                }
                capped += result(y, x) == 1.0f;
            }
        if (flat) {
            EXPECT_GT(capped, 0);
        }
        if (c.name == std::string("raised cell")) {
            // The crest's curvature is cut at 0.35; the cell stands 6 above its smoothed ground.
            const float d = 6.0f * k.detail_scale;
            const float s = std::fma(0.35f * k.level_weight, 0.5f, 1.7f * d);
            EXPECT_EQ(float_bits(result(4, 3)), float_bits(std::min(1.0f, ((s + 1.0f) * 0.5f) * std::exp(0.0f))));
        }
    }
}

// The scalars of a 1024-cell-wide grid, from the 512 columns of the level above the root, with
// terrain size and height scale 1; the level weights.
TEST(OcclusionCorrection, ScalarsAndLevelWeights) {
    Parameters p{};
    p.terrain_size = 1.0f;
    p.height_scale = 1.0f;
    const lighting::CorrectionScalars k = lighting::correction_scalars(p, 512, 3);
    EXPECT_EQ(float_bits(k.detail_scale), float_bits(512.0f * 0.04f));
    EXPECT_NEAR(k.detail_scale, 20.48f, 1e-5f);
    EXPECT_EQ(k.curvature_scale, 512.0f);
    const struct {
        int levels;
        float weight;
    } weights[] = {{1, 0.0f}, {2, 0.3f}, {3, 2.0f * 0.3f}, {4, 3.0f * 0.3f}, {0, 0.0f}, {INT_MIN, 0.0f}};
    for (const auto& w : weights)
        EXPECT_EQ(float_bits(lighting::correction_scalars(p, 512, w.levels).level_weight), float_bits(w.weight)) << w.levels;
    EXPECT_NEAR(lighting::correction_scalars(p, 512, 4).level_weight, 0.9f, 1e-6f);
}

}  // namespace
