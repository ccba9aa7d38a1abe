// Pit filling of a whole working grid, and the two simulation objects that run it.
#include "flow/color_transport.hpp"
#include "flow/flow.hpp"
#include "flow/pit_fill_reference.hpp"
#include "flow/pit_filling.hpp"
#include "pit_grids.hpp"
#include "runtime/host_callbacks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pit_test;

template <class Level>
std::vector<float> fill(const std::vector<float>& heights, int rows, int cols) {
    sycl::queue q = in_order_queue();
    grid filled = make_grid({static_cast<std::size_t>(rows), static_cast<std::size_t>(cols)}, heights);
    typename Level::parameters params{};
    params.width = cols;
    params.height = rows;
    pit_filling::fill_pits<Level>(q, filled, params);
    return read(filled);
}

std::vector<float> reference_fill(std::vector<float> heights, int rows, int cols) {
    pit_filling::reference::fill_pits(heights, rows, cols, cols);
    return heights;
}

void expect_same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differing += float_bits(a[i]) != float_bits(b[i]);
    EXPECT_EQ(differing, 0u);
}

struct Size {
    int rows, cols;
};
std::string name(Size s) { return std::to_string(s.rows) + " x " + std::to_string(s.cols); }

template <class Level>
struct PitFilling : ::testing::Test {};
using LevelTypes = ::testing::Types<color_transport::LaplacianLevel, flow::LaplacianLevel>;
TYPED_TEST_SUITE(PitFilling, LevelTypes);

// The kernels and the plain loops agree bit for bit: one, two and three filled levels, odd
// sizes, and a short wide grid whose pyramid stops at a level of one row.
TYPED_TEST(PitFilling, MatchesThePlainLoopsBitForBit) {
    for (const Size s : {Size{64, 512}, Size{77, 1100}, Size{45, 2049}, Size{5, 4096}, Size{3, 1024}}) {
        SCOPED_TRACE(name(s));
        const std::vector<float> heights = rough_terrain(s.rows, s.cols);
        const std::vector<float> filled = fill<TypeParam>(heights, s.rows, s.cols);
        expect_same_bits(filled, reference_fill(heights, s.rows, s.cols));
        EXPECT_NE(filled, heights);
    }
}

TYPED_TEST(PitFilling, NarrowGridsAreLeftAsTheyAre) {
    for (const Size s : {Size{300, 511}, Size{1, 300}, Size{2000, 64}}) {
        SCOPED_TRACE(name(s));
        std::vector<float> heights = rough_terrain(s.rows, s.cols);
        heights[s.cols / 2] = std::numeric_limits<float>::quiet_NaN();
        expect_same_bits(fill<TypeParam>(heights, s.rows, s.cols), heights);
    }
}

// Flat ground has no detail, and every pass keeps it: it comes back exactly, at any size.
TYPED_TEST(PitFilling, FlatGroundStaysExactlyFlat) {
    const Size sizes[] = {{1, 512}, {2, 513}, {7, 1023}, {17, 1025}, {5, 4096}, {33, 2049}, {64, 4095}, {513, 513}};
    for (const Size s : sizes) {
        SCOPED_TRACE(name(s));
        const std::vector<float> flat(static_cast<std::size_t>(s.rows) * s.cols, 371.25f);
        expect_same_bits(fill<TypeParam>(flat, s.rows, s.cols), flat);
    }
}

// The objects copy the heights into their working grid and fill that; the host's heights
// keep their values.
TEST(PitFillingObjects, ProcessFillsACopyOfTheHeights) {
    const int rows = 41, cols = 1030;
    const std::vector<float> input = rough_terrain(rows, cols);
    const std::vector<float> expected = reference_fill(input, rows, cols);
    sycl::queue q = in_order_queue();
    HostCallbacks file_copy = default_host_callbacks();
    {
        SCOPED_TRACE("colour transport");
        std::vector<float> heights = input, c0(input.size(), 0.25f), c1 = c0, c2 = c0;
        ColorTransportParameters p{};
        p.width = cols;
        p.height = rows;
        color_transport::ColorTransport object(&q, &p, heights.data(), c0.data(), c1.data(), c2.data(), nullptr,
                                               nullptr, nullptr, file_copy);
        object.process();
        expect_same_bits(read(object.filled), expected);
        EXPECT_EQ(object.seed_mask.size(), 1u);
        EXPECT_EQ(object.length_mask.size(), 1u);
        EXPECT_EQ(heights, input);
    }
    {
        SCOPED_TRACE("flow");
        std::vector<float> heights = input, flow_map(input.size());
        FlowParameters p{};
        p.width = cols;
        p.height = rows;
        flow::Flow object(&q, &p, heights.data(), flow_map.data(), nullptr, nullptr, file_copy);
        object.process();
        expect_same_bits(read(object.filled), expected);
        EXPECT_EQ(object.seed_mask.size(), 1u);
        EXPECT_EQ(heights, input);
    }
}

}  // namespace
