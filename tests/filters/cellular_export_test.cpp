// Cellular3D_Render through the real shared library: unjittered cells solved by hand, the
// scale written back, the refusals, repeatability and sensitivity, masks, and the same bits on
// a simulated graphics processor and in the plain loops.
#include "filters_library.hpp"
#include "float_bits.hpp"

#include "filters/cellular_reference.hpp"
#include "runtime/deliverable.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using filters_test::library;
using test_host::recorded;
namespace control = hostsycl::control;

Cellular3DParameters parameters(int w, int h) {
    Cellular3DParameters p{};
    p.width = w;
    p.height = h;
    p.scale = 8.0f;
    p.extent_x = p.extent_y = p.extent_z = 1.0f;
    p.jitter_x = p.jitter_y = p.jitter_z = 1.0f;
    p.shrink = 0.1f;
    p.seed = 7;
    p.z_divisor = p.z_multiplier = 1.0f;
    return p;
}

// A normalised dome with ripples, between about 0.1 and 0.8.
std::vector<float> dome(int w, int h) {
    std::vector<float> g(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = (x - 0.5f * w) / w, dy = (y - 0.5f * h) / h;
            g[static_cast<std::size_t>(y) * w + x] =
                0.7f - 1.5f * (dx * dx + dy * dy) + 0.08f * std::sin(0.9f * x) * std::cos(0.7f * y);
        }
    return g;
}

struct Output {
    ExportStatus status;
    std::vector<float> heights, values;
};

Output render(QueueHandle q, Cellular3DParameters p, const std::vector<float>& heights, const float* mask = nullptr,
              const HostCallbacks* callbacks = nullptr) {
    Output out{0, heights, std::vector<float>(heights.size(), -1.0f)};
    out.status = library().cellular(q, out.heights.data(), mask, out.values.data(), &p, callbacks);
    return out;
}

// A cell's value written out: FNV-1a over the coordinates plus the seed, then the fourth draw.
float cell_value(int X, int Y, int Z, std::uint32_t seed, int generator) {
    std::uint32_t s = ((((static_cast<std::uint32_t>(X) ^ 2166136261u) * 16777619u) ^ static_cast<std::uint32_t>(Y)) *
                           16777619u ^
                       static_cast<std::uint32_t>(Z)) *
                          16777619u +
                      seed;
    float u = 0.0f;
    if (generator == 0) {
        for (int i = 0; i < 4; ++i) s = s * 1402024253u + 586950981u;
        u = static_cast<float>(s & 0xFFFFu) * 1.5259022e-5f;
    } else {
        if (s == 0) s = 0xA2351342u;
        for (int i = 0; i < 4; ++i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
        }
        u = static_cast<float>(s * 625341313u - 1u) * 2.3283064e-10f;
    }
    return u;
}

class CellularExport : public ::testing::Test {
protected:
    void SetUp() override { recorded().clear(); }
    void TearDown() override { control::reset(); }
    sycl::queue cpu{sycl::cpu_selector_v, sycl::property::queue::in_order{}};
};

// Feature points at the cell centres (no jitter), two pixels a cell, eight cells a unit of height,
// a flat surface at 0.45: the cells up to level 3 (centre 3.5 / 8 < 0.45) are occupied, and
// every pixel sees the top of level 3, 4/8, or with a gap of 0.25 the top 3.75/8 inside the
// shrunk cells and nothing in the gaps. Same-level neighbours give vertical planes; a pixel on
// one (an even column or row) belongs to both cells and takes the first visited.
TEST_F(CellularExport, UnjitteredCellsSolvedByHand) {
    for (const int generator : {0, 1}) {
        for (const float shrink : {0.0f, 0.25f}) {
            SCOPED_TRACE(testing::Message() << "generator " << generator << " shrink " << shrink);
            Cellular3DParameters p = parameters(16, 16);
            p.jitter_x = p.jitter_y = p.jitter_z = 0.0f;
            p.shrink = shrink;
            p.generator = generator;
            const Output out = render(&cpu, p, std::vector<float>(256, 0.45f));
            ASSERT_EQ(out.status, ORVO_STATUS_OK);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * 16 + x;
                    const bool inside = shrink == 0.0f || (x % 2 == 1 && y % 2 == 1);
                    const int X = x % 2 == 1 ? (x - 1) / 2 : x / 2 - 1, Y = y % 2 == 1 ? (y - 1) / 2 : y / 2 - 1;
                    ASSERT_TRUE(same_bits(inside ? (4.0f - shrink) * 0.125f : 0.0f, out.heights[i])) << x << ", " << y;
                    ASSERT_TRUE(same_bits(inside ? cell_value(X, Y, 3, 7, generator) : 0.0f, out.values[i]))
                        << x << ", " << y;
                }
        }
    }
}

// The cube root of the cap's ratio f: cbrt in Orvo.AdaptiveCpp, f^0.33333334 in Orvo.oneAPI, as the
// run-time library computes them (the compiler's folding of a constant argument may round differently).
float cube_root(float f) {
    const volatile float at_run_time = f;
    return deliverable::oneapi ? std::pow(at_run_time, 0.33333334f) : std::cbrt(at_run_time);
}

// The scale 512 reduced for equal extents e: dx = dy = e 512 + 5 (fused), dz = 512 e + 5.
float capped_scale(float e) {
    const float d = std::fma(e, 512.0f, 5.0f), dz = 512.0f * 1.0f * e / 1.0f + 5.0f;
    return 512.0f * cube_root(1e8f / (dz * (d * d)));
}

// Scale: at most 512 (NaN means 512), reduced by the cube root of 1e8 over the estimated cell
// count; written back before the probe, so also when a small device then refuses with 2.
TEST_F(CellularExport, ScaleIsLimitedAndWrittenBackAlsoBeforeTwo) {
    const float capped = capped_scale(1.0f);
    // At extents 0.99 the two deliverables' cube roots differ in the last bit.
    const float f = 1e8f / ((512.0f * 0.99f + 5.0f) * (std::fma(0.99f, 512.0f, 5.0f) * std::fma(0.99f, 512.0f, 5.0f)));
    const volatile float f_at_run_time = f;
    EXPECT_NE(std::cbrt(f_at_run_time), std::pow(f_at_run_time, 0.33333334f));
    struct Case {
        const char* what;
        float scale, extent;
        float written;
        bool fits_small_device;
    };
    const Case cases[] = {{"1000 over 0.5", 1000.0f, 0.5f, 512.0f, false},
                          {"1e8 cap", 512.0f, 1.0f, capped, false},
                          {"1e8 cap at 0.99", 512.0f, 0.99f, capped_scale(0.99f), false},
                          {"1000 over 0.01", 1000.0f, 0.01f, 512.0f, true},
                          {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.01f, 512.0f, true}};
    EXPECT_NEAR(capped, 459.7f, 0.1f);
    control::device_config small = control::cuda_gpu_config();
    small.global_mem_size = 512ull << 20;
    sycl::queue gpu = filters_test::simulated_gpu_queue(small);
    const HostCallbacks callbacks = test_host::recording_callbacks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cellular3DParameters p = parameters(8, 8);
        p.scale = c.scale;
        p.extent_x = p.extent_y = p.extent_z = c.extent;
        std::vector<float> heights = dome(8, 8), values(64);
        recorded().clear();
        const ExportStatus status = library().cellular(&gpu, heights.data(), nullptr, values.data(), &p, &callbacks);
        EXPECT_EQ(status, c.fits_small_device ? ORVO_STATUS_OK : ORVO_STATUS_INSUFFICIENT_MEMORY);
        EXPECT_TRUE(same_bits(c.written, p.scale));
        if (!c.fits_small_device) {
            EXPECT_TRUE(recorded().empty());
        }
    }
}

// Requests the grid cannot be built for: 3, no callback, the record as it was.
TEST_F(CellularExport, RefusalsLeaveTheRecordAndCallNothing) {
    struct Refusal {
        const char* what;
        void (*change)(Cellular3DParameters&);
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    static float s_inf, s_nan;
    s_inf = inf;
    s_nan = nan;
    const Refusal refusals[] = {
        {"width 0", [](Cellular3DParameters& p) { p.width = 0; }},
        {"negative height", [](Cellular3DParameters& p) { p.height = -4; }},
        {"scale 0", [](Cellular3DParameters& p) { p.scale = 0.0f; }},
        {"negative scale", [](Cellular3DParameters& p) { p.scale = -3.0f; }},
        {"extent_x 0", [](Cellular3DParameters& p) { p.extent_x = 0.0f; }},
        {"extent_y infinite", [](Cellular3DParameters& p) { p.extent_y = s_inf; }},
        {"extent_z NaN", [](Cellular3DParameters& p) { p.extent_z = s_nan; }},
        {"z_divisor 0", [](Cellular3DParameters& p) { p.z_divisor = 0.0f; }},
        {"negative vertical count", [](Cellular3DParameters& p) { p.z_multiplier = -1.0f; }},
        {"NaN vertical count", [](Cellular3DParameters& p) { p.z_multiplier = s_nan; }},
        {"infinite vertical count", [](Cellular3DParameters& p) { p.z_multiplier = 3e38f; }},
    };
    const HostCallbacks callbacks = test_host::recording_callbacks();
    const std::vector<float> input = dome(8, 8);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        Cellular3DParameters p = parameters(8, 8);
        p.scale = 600.0f;
        r.change(p);
        const Cellular3DParameters before = p;
        std::vector<float> heights = input, values(64, -1.0f);
        EXPECT_EQ(library().cellular(&cpu, heights.data(), nullptr, values.data(), &p, &callbacks), ORVO_STATUS_FAILURE);
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
        EXPECT_EQ(float_bits(heights), float_bits(input));
    }
    Cellular3DParameters p = parameters(8, 8);
    p.scale = 600.0f;
    std::vector<float> heights = input, values(64);
    EXPECT_EQ(library().cellular(nullptr, heights.data(), nullptr, values.data(), &p, &callbacks), ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().cellular(&cpu, nullptr, nullptr, values.data(), &p, &callbacks), ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().cellular(&cpu, heights.data(), nullptr, nullptr, &p, &callbacks), ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().cellular(&cpu, heights.data(), nullptr, values.data(), nullptr, &callbacks), ORVO_STATUS_FAILURE);
    EXPECT_EQ(p.scale, 600.0f);
    EXPECT_TRUE(recorded().empty());
}

// The same record and grids give the same bits, on the host processor, in the plain loops and on
// a simulated graphics processor; another seed or generator changes the surface. The callbacks
// see the budget, progress 0 and the release.
TEST_F(CellularExport, RepeatableAcrossRunsAndDevicesAndSensitiveToSeedAndGenerator) {
    const int w = 48, h = 40;
    const std::vector<float> input = dome(w, h);
    const HostCallbacks callbacks = test_host::recording_callbacks();
    for (const int generator : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "generator " << generator);
        Cellular3DParameters p = parameters(w, h);
        p.generator = generator;
        recorded().clear();
        const Output first = render(&cpu, p, input, nullptr, &callbacks);
        ASSERT_EQ(first.status, ORVO_STATUS_OK);
        EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved 67108864", "progress 0", "released 67108864"}));
        const Output again = render(&cpu, p, input);
        EXPECT_EQ(float_bits(first.heights), float_bits(again.heights));
        EXPECT_EQ(float_bits(first.values), float_bits(again.values));

        std::vector<float> heights = input, values;
        if (generator == 0)
            cellular::reference::render<0>(p, heights, values, nullptr);
        else
            cellular::reference::render<1>(p, heights, values, nullptr);
        EXPECT_EQ(float_bits(first.heights), float_bits(heights));
        EXPECT_EQ(float_bits(first.values), float_bits(values));

        int raised = 0;
        for (float v : first.heights) raised += v > 0.0f;
        EXPECT_GT(raised, w * h / 2);

        Cellular3DParameters other = p;
        other.seed += 1;
        const Output reseeded = render(&cpu, other, input);
        other = p;
        other.generator = 1 - generator;
        const Output regenerated = render(&cpu, other, input);
        int same_seed = 0, same_generator = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            same_seed += first.values[i] == reseeded.values[i];
            same_generator += first.values[i] == regenerated.values[i];
        }
        EXPECT_LT(same_seed, w * h / 10);
        EXPECT_LT(same_generator, w * h / 10);
    }

    Cellular3DParameters p = parameters(w, h);
    std::vector<float> mask(input.size());
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<float>(i % 7) / 6.0f;
    const Output host = render(&cpu, p, input, mask.data());
    sycl::queue gpu = filters_test::simulated_gpu_queue(control::cuda_gpu_config());
    const Output device = render(&gpu, p, input, mask.data());
    ASSERT_EQ(device.status, ORVO_STATUS_OK);
    EXPECT_EQ(float_bits(host.heights), float_bits(device.heights));
    EXPECT_EQ(float_bits(host.values), float_bits(device.values));
}

// The surface search as written, over the cells of the plain loops' cell kernel: every neighbour
// in the listed order (levels Z - 1, Z, Z + 1, rows, columns), no candidate dropped before its
// interval empties, no planes shared between pixels; vertical planes and coincident points as
// the export treats them.
void model_surface(const Cellular3DParameters& p, const std::vector<float>& input, const float* mask,
                   std::vector<float>& heights, std::vector<float>& values) {
    using namespace cellular;
    const CellGrid g = cell_grid_of(p);
    const std::size_t cells = static_cast<std::size_t>(g.cells());
    std::vector<Point> features(cells);
    std::vector<float> weights(cells), cell_values(cells);
    const CellSettings settings = cell_settings(p, g, mask != nullptr);
    for (int i = 0; i < static_cast<int>(cells); ++i)
        make_cell<0>(i, settings, input.data(), mask, features.data(), weights.data(), cell_values.data());
    std::vector<int> tops(static_cast<std::size_t>(g.nx) * g.ny), dilated(tops.size());
    for (int y = 0; y < g.ny; ++y)
        for (int x = 0; x < g.nx; ++x) tops[static_cast<std::size_t>(y) * g.nx + x] = column_top(x, y, g.nx, g.ny, g.nz, weights.data());
    for (int y = 0; y < g.ny; ++y)
        for (int x = 0; x < g.nx; ++x) dilated[static_cast<std::size_t>(y) * g.nx + x] = dilated_top(x, y, g.nx, g.ny, tops.data());
    heights.assign(input.size(), 0.0f);
    values.assign(input.size(), 0.0f);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const float Px = g.qx * static_cast<float>(x), Py = g.qy * static_cast<float>(y);
            const int cx = static_cast<int>(Px), cy = static_cast<int>(Py);
            const int top = dilated[static_cast<std::size_t>(std::min(cy + 2, g.ny - 1)) * g.nx + std::min(cx + 2, g.nx - 1)];
            const int z0 = std::min(top, g.z_max - 1);
            float best = 0.0f, best_value = 0.0f;
            for (int Z = z0; z0 > -2; --Z) {
                const bool found_before = best > 0.0f;
                for (int Yc = cy - 1; Yc <= cy + 1; ++Yc)
                    for (int Xc = cx - 1; Xc <= cx + 1; ++Xc) {
                        const float w = weights[g.index(Xc, Yc, Z)];
                        if (w == 0.0f || w != w) continue;
                        const float gap = 1.0f - w;
                        const Point fc = features[g.index(Xc, Yc, Z)];
                        float lo = 0.0f, hi = 3.4028235e38f;
                        bool rejected = false;
                        for (int Zn = Z - 1; Zn <= Z + 1 && !rejected; ++Zn)
                            for (int Yn = Yc - 1; Yn <= Yc + 1 && !rejected; ++Yn)
                                for (int dx = -1; dx <= 1 && !rejected; ++dx) {
                                    if ((dx == 0 && Yn == Yc && Zn == Z) || dx * dx + (Yn - cy) * (Yn - cy) + (Zn - Z) * (Zn - Z) >= 4)
                                        continue;
                                    const Point fn = features[g.index(Xc + dx, Yn, Zn)];
                                    const Point d = fn - fc;
                                    const float length2 = d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
                                    if (length2 == 0.0f) continue;
                                    const float inverse = 1.0f / std::sqrt(length2);
                                    const float nx = d.x() * inverse, ny = d.y() * inverse, nz = d.z() * inverse;
                                    const float mx = (fc.x() + fn.x()) / 2.0f, my = (fc.y() + fn.y()) / 2.0f,
                                                mz = (fc.z() + fn.z()) / 2.0f;
                                    const float vx = Px - mx + gap * nx, vy = Py - my + gap * ny;
                                    const float along = vy * ny + vx * nx;
                                    if (nz == 0.0f) {
                                        rejected = along > 0.0f;
                                        continue;
                                    }
                                    const float hN = (mz - (along / nz + gap * nz)) * g.rcz;
                                    if (nz > 0.0f)
                                        hi = std::min(hi, hN);
                                    else
                                        lo = std::max(lo, hN);
                                    rejected = lo > hi;
                                }
                        if (!rejected && hi > best) {
                            best = hi;
                            best_value = cell_values[g.index(Xc, Yc, Z)];
                        }
                    }
                if (found_before || Z - 1 <= -2) break;
            }
            heights[static_cast<std::size_t>(y) * p.width + x] = best;
            values[static_cast<std::size_t>(y) * p.width + x] = best_value;
        }
}

// The host processor's blocks of pixels (a candidate's planes shared by the block, all of them
// evaluated at once, candidates dropped once they cannot win) give the bits of the search as
// written, with and without a mask: over blocks cut across the columns, cells narrower than a
// pixel and steep columns (more candidate rows and levels than the planes kept per block).
TEST_F(CellularExport, RowsMatchTheSearchAsWritten) {
    struct Case {
        int w, h;
        float scale, extent_z;
    };
    for (const Case c : {Case{48, 40, 8.0f, 1.0f}, Case{300, 12, 20.0f, 1.0f}, Case{20, 18, 40.0f, 1.0f},
                         Case{40, 24, 6.0f, 12.0f}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", scale " << c.scale << ", extent_z " << c.extent_z);
        const std::vector<float> input = dome(c.w, c.h);
        std::vector<float> mask(input.size());
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<float>(i % 5) / 4.0f;
        for (const float* m : {static_cast<const float*>(nullptr), static_cast<const float*>(mask.data())}) {
            SCOPED_TRACE(m != nullptr ? "mask" : "no mask");
            Cellular3DParameters p = parameters(c.w, c.h);
            p.scale = c.scale;
            p.extent_z = c.extent_z;
            const Output out = render(&cpu, p, input, m);
            ASSERT_EQ(out.status, ORVO_STATUS_OK);
            std::vector<float> heights, values;
            model_surface(p, input, m, heights, values);
            EXPECT_EQ(float_bits(out.heights), float_bits(heights));
            EXPECT_EQ(float_bits(out.values), float_bits(values));
        }
    }
}

// A mask of zeros cancels the gap; no mask applies it everywhere, as a mask of ones does.
TEST_F(CellularExport, MaskScalesTheGap) {
    const int w = 32, h = 24;
    const std::vector<float> input = dome(w, h);
    Cellular3DParameters p = parameters(w, h);
    p.shrink = 0.3f;
    const std::vector<float> zeros(input.size(), 0.0f), ones(input.size(), 1.0f);
    const Output unmasked = render(&cpu, p, input);
    const Output masked_ones = render(&cpu, p, input, ones.data());
    const Output masked_zeros = render(&cpu, p, input, zeros.data());
    p.shrink = 0.0f;
    const Output no_gap = render(&cpu, p, input);
    EXPECT_EQ(float_bits(unmasked.heights), float_bits(masked_ones.heights));
    EXPECT_EQ(float_bits(masked_zeros.heights), float_bits(no_gap.heights));
    EXPECT_EQ(float_bits(masked_zeros.values), float_bits(no_gap.values));
    EXPECT_NE(float_bits(unmasked.heights), float_bits(no_gap.heights));
}

}  // namespace
