// ParallelErosionSimulation through the real shared library against the plain-loop
// implementation on the same per-particle and per-cell functions, and on the bundled terrain in
// its real units.
#include "erosion/erosion_reference.hpp"
#include "host_library.hpp"

#include <gtest/gtest.h>
#include <hostsycl/control.hpp>
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Simulate = decltype(&::ParallelErosionSimulation);

Simulate simulate() {
    static const Simulate loaded = test_host::library_export<Simulate>("ParallelErosionSimulation");
    return loaded;
}

constexpr int terrain_width = 403, terrain_height = 344;

// The bundled terrain, or its top-left crop of width x height cells.
std::vector<float> bundled_terrain(int width = terrain_width, int height = terrain_height) {
    const std::vector<float> all = test_host::read_floats(ORVO_DATA_DIR "/jacksboro-403x344.f32");
    std::vector<float> crop;
    for (int y = 0; y < height; ++y)
        crop.insert(crop.end(), all.begin() + static_cast<std::ptrdiff_t>(y) * terrain_width,
                    all.begin() + static_cast<std::ptrdiff_t>(y) * terrain_width + width);
    return crop;
}

// Cells of 75 m, heights in metres, every term of the erosion in use.
ParallelErosionParameters in_metres(int width, int height, float iterations) {
    return parallel_erosion::reference::every_term_in_metres(width, height, 75.0f, iterations);
}

struct Outputs {
    std::vector<float> heights, flow, deposition, erosion;
    explicit Outputs(std::vector<float> h)
        : heights(std::move(h)), flow(heights.size()), deposition(heights.size()), erosion(heights.size()) {}
};

Outputs through_library(const ParallelErosionParameters& p, const std::vector<float>& input, float* layer) {
    sycl::queue queue(sycl::property_list{sycl::property::queue::in_order{}});
    Outputs o(input);
    EXPECT_EQ(simulate()(&queue, o.heights.data(), layer, o.flow.data(), o.deposition.data(), nullptr,
                         o.erosion.data(), &p, nullptr),
              ORVO_STATUS_OK);
    return o;
}

void expect_same_bits(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    std::size_t differing = 0, first = a.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) {
            if (differing++ == 0) first = i;
        }
    EXPECT_EQ(differing, 0u) << what << ": first at cell " << first;
}

// Five levels of 256 x 256 down to 16 x 16, eroded and shaped, with and without a layer (NaN
// and values past 1 included): the export and the plain loops agree in every bit of all four
// outputs, so the benchmark's comparison of the two compares the same work.
TEST(ErosionReference, PlainLoopsGiveTheExportsBits) {
    const int side = 256;
    const ParallelErosionParameters p = in_metres(side, side, 3.0f);
    const std::vector<float> input = bundled_terrain(side, side);
    std::vector<float> layer(input.size());
    for (std::size_t i = 0; i < layer.size(); ++i)
        layer[i] = i % 11 == 0 ? std::nanf("") : static_cast<float>(i % 7) * 0.25f;
    for (float* l : {static_cast<float*>(nullptr), layer.data()}) {
        SCOPED_TRACE(l == nullptr ? "no layer" : "layer");
        const Outputs library = through_library(p, input, l);
        Outputs plain(input);
        parallel_erosion::reference::Phases phases;
        parallel_erosion::reference::parallel_erosion_simulation(plain.heights.data(), l, plain.flow.data(),
                                                                 plain.deposition.data(), plain.erosion.data(), p,
                                                                 &phases);
        if (l == nullptr) {
            EXPECT_GT(phases.passes, phases.iterations) << "particles walk on for more than one pass";
        }
        EXPECT_NE(library.heights, input);
        expect_same_bits(library.heights, plain.heights, "heights");
        expect_same_bits(library.flow, plain.flow, "flow");
        expect_same_bits(library.deposition, plain.deposition, "deposition");
        expect_same_bits(library.erosion, plain.erosion, "erosion");
    }
}

// A layer on a pyramid whose coarsest level is one cell: that level's halved layer is one cell
// (no layer there), yet the level is shaped with the mask, so its masks must start at 0 like
// every finer level's. Fresh buffers are filled with 3.4e38 (0x7F bytes), which the mask's fmax
// keeps where NaN would pass unseen: a mask read before anything wrote it scales the change of
// the cell. On one cell that change is the curvature term alone, a rounding of the height that
// is 0 at most heights, hence a few heights (offsets of the terrain).
TEST(ErosionReference, LayerOnAPyramidDownToOneCell) {
    struct FreshFill {
        FreshFill() { hostsycl::control::set_fresh_buffer_fill(0x7F); }
        ~FreshFill() { hostsycl::control::set_fresh_buffer_fill(-1); }
    } fill;
    const int side = 16;
    ParallelErosionParameters p = in_metres(side, side, 3.0f);
    // The normalised feature length keeps the level count below log2(0.37 x width), short of a
    // one-cell level, unless width / world_size overflows: the depth is then infinite and the
    // pyramid goes down to one cell.
    p.world_size = 1.0e-38f;
    std::vector<float> layer(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < layer.size(); ++i) layer[i] = static_cast<float>(i % 5) * 0.25f;
    for (const float offset : {0.0f, -1.7f, 1234.5f}) {
        SCOPED_TRACE(offset);
        std::vector<float> input = bundled_terrain(side, side);
        for (float& h : input) h += offset;
        const Outputs library = through_library(p, input, layer.data());
        Outputs plain(input);
        parallel_erosion::reference::parallel_erosion_simulation(plain.heights.data(), layer.data(), plain.flow.data(),
                                                                 plain.deposition.data(), plain.erosion.data(), p,
                                                                 nullptr);
        expect_same_bits(library.heights, plain.heights, "heights");
        expect_same_bits(library.flow, plain.flow, "flow");
        expect_same_bits(library.deposition, plain.deposition, "deposition");
        expect_same_bits(library.erosion, plain.erosion, "erosion");
    }
}

// The whole bundled terrain in metres, six levels: flow within 0 ... 1, deposition never
// negative, everything finite, and the same bits on one thread as on eight.
TEST(ErosionReference, BundledTerrainInMetres) {
    const ParallelErosionParameters p = in_metres(terrain_width, terrain_height, 4.0f);
    const std::vector<float> input = bundled_terrain();
    omp_set_num_threads(8);
    const Outputs eight = through_library(p, input, nullptr);
    omp_set_num_threads(1);
    const Outputs one = through_library(p, input, nullptr);
    omp_set_num_threads(omp_get_num_procs());
    float lowest = 0.0f, highest = 0.0f;
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_TRUE(std::isfinite(eight.heights[i]) && std::isfinite(eight.erosion[i])) << i;
        ASSERT_TRUE(eight.flow[i] >= 0.0f && eight.flow[i] <= 1.0f) << i;
        ASSERT_GE(eight.deposition[i], 0.0f) << i;
        lowest = std::fmin(lowest, eight.heights[i] - input[i]);
        highest = std::fmax(highest, eight.heights[i] - input[i]);
    }
    EXPECT_LT(lowest, -1.0f) << "valleys cut by metres";
    EXPECT_GT(highest, 0.1f) << "and filled";
    expect_same_bits(one.heights, eight.heights, "heights");
    expect_same_bits(one.flow, eight.flow, "flow");
    expect_same_bits(one.deposition, eight.deposition, "deposition");
    expect_same_bits(one.erosion, eight.erosion, "erosion");
}

}  // namespace
