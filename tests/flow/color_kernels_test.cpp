// The colour transport object's kernels on small grids: the tracing kernels against the plain
// paths, and the driver's working heights.
#include "flow/color_transport.hpp"
#include "flow/color_transport_reference.hpp"
#include "flow/pit_fill_reference.hpp"
#include "flow/pit_filling.hpp"
#include "flow/seed_batches.hpp"
#include "pit_grids.hpp"
#include "runtime/host_callbacks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using color_transport::ColorTransport;
using pit_test::read;

// The host's grids of one object: varied, constant and height-following colours, and a length
// mask from 0 to 2.
struct Host {
    int rows, cols;
    std::vector<float> heights, colours[3], length_mask;

    Host(int rows_, int cols_, std::vector<float> heights_) : rows(rows_), cols(cols_), heights(std::move(heights_)) {
        const std::size_t n = heights.size();
        for (auto& c : colours) c.resize(n);
        length_mask.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            colours[0][i] = static_cast<float>(i % 13) / 12.0f;
            colours[1][i] = 0.375f;
            colours[2][i] = heights[i];
            length_mask[i] = static_cast<float>(i % 5) * 0.5f;
        }
    }
};

ColorTransportParameters parameters(const Host& host) {
    ColorTransportParameters p{};
    p.width = host.cols;
    p.height = host.rows;
    p.trace_length = 0.5f;
    p.color_inertia = 0.5f;
    p.blend = 0.5f;
    p.raise = 1.0f;
    p.carry_length = 0.3f;
    p.seed = 5;
    return p;
}

// An object over the host's grids on its own queue; the length mask only when asked for.
struct Object {
    sycl::queue queue = pit_test::in_order_queue();
    HostCallbacks file_copy = default_host_callbacks();
    ColorTransport object;

    Object(Host& h, const ColorTransportParameters& p, bool length_mask)
        : object(&queue, &p, h.heights.data(), h.colours[0].data(), h.colours[1].data(), h.colours[2].data(),
                 nullptr, length_mask ? h.length_mask.data() : nullptr, nullptr, file_copy) {}

    // Working heights copied from the host's, sums and visits cleared.
    void prepare() {
        pit_filling::copy_grid(object.queue, object.heights, object.filled);
        object.clear_sums();
    }

    // Traces seeds first .. first + count - 1 with the paths in use (Picking) or the fixed-turn variant.
    void trace(bool picking, sycl::buffer<sycl::float2, 1>& seeds, sycl::buffer<sycl::float2, 1>& directions,
               std::uint32_t first, std::uint32_t count, float steps) {
        ColorTransport& o = object;
        if (picking)
            o.color_transport_full(seeds, first, count, steps, o.filled, o.color0, o.color1, o.color2, o.sum0, o.sum1,
                                   o.sum2, o.visits, directions, o.length_mask);
        else
            o.color_transport(seeds, first, count, steps, o.filled, o.color0, o.color1, o.color2, o.sum0, o.sum1,
                              o.sum2, o.visits, directions, o.length_mask);
    }
};

std::vector<sycl::float2> read_points(sycl::buffer<sycl::float2, 1>& b) {
    sycl::host_accessor a(b, sycl::read_only);
    return std::vector<sycl::float2>(a.get_pointer(), a.get_pointer() + b.size());
}

float total(const std::vector<float>& v) {
    float t = 0.0f;
    for (float x : v) t += x;
    return t;
}

// Many paths at once, with turns, pick-ups and a length mask: the kernels add exactly the visits
// of the plain paths, and the same colour sums up to the order of the additions; also paths
// longer than one kernel's moves, which go on over several kernels.
TEST(ColorKernels, TracingKernelsAddWhatThePlainPathsAdd) {
    const int rows = 40, cols = 56;
    static_assert(color_transport::ColorTransport::moves_per_kernel < 3000, "the long paths span kernels");
    for (const float steps : {30.0f, 3000.0f})
    for (bool picking : {true, false}) {
        SCOPED_TRACE(std::string(picking ? "paths in use" : "fixed-turn variant") + ", steps " + std::to_string(steps));
        Host host(rows, cols, pit_test::rough_terrain(rows, cols));
        const ColorTransportParameters p = parameters(host);
        Object o(host, p, true);
        o.prepare();
        auto seeds = flow_common::prepare_seeds(o.object.seed_mask, cols, rows, p.seed);
        ASSERT_TRUE(seeds);
        ASSERT_EQ(seeds->count, rows * cols);

        o.trace(picking, seeds->seeds, seeds->directions, 0, 0, steps);
        EXPECT_EQ(total(read(o.object.visits)), 0.0f);  // count 0 adds nothing
        o.trace(picking, seeds->seeds, seeds->directions, 100, 1500, steps);

        std::vector<float> filled = read(o.object.filled), sums[3], visits(filled.size(), 0.0f);
        for (auto& s : sums) s.assign(filled.size(), 0.0f);
        const std::vector<sycl::float2> points = read_points(seeds->seeds);
        const auto table = read_points(seeds->directions);
        const color_transport::reference::PathGrids grids{
            cols,           filled.data(), {host.colours[0].data(), host.colours[1].data(), host.colours[2].data()},
            host.length_mask.data(), {sums[0].data(), sums[1].data(), sums[2].data()}, visits.data(), table.data()};
        const color_transport::PathCall call = color_transport::path_call(p, rows, cols, steps, true);
        if (picking)
            color_transport::reference::trace_paths<true>(call, grids, points, 100, 1500);
        else
            color_transport::reference::trace_paths<false>(call, grids, points, 100, 1500);

        const std::vector<float> got = read(o.object.visits);
        EXPECT_GT(total(visits), 3000.0f);
        for (std::size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(got[i], visits[i]) << i;
        const std::vector<float> got_sums[3] = {read(o.object.sum0), read(o.object.sum1), read(o.object.sum2)};
        for (int k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < visits.size(); ++i)
                ASSERT_NEAR(got_sums[k][i], sums[k][i], 1e-4f * (1.0f + std::fabs(sums[k][i]))) << k << " " << i;
    }
}

// One path down a long plane with 16 steps: 15 additions per grid by the paths in use, 17 by
// the fixed-turn variant.
TEST(ColorKernels, ShortCallOnALongSlope) {
    const int rows = 8, cols = 40;
    std::vector<float> plane(static_cast<std::size_t>(rows) * cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) plane[static_cast<std::size_t>(y) * cols + x] = -static_cast<float>(x);
    for (const auto& [picking, additions] : {std::pair{true, 15.0f}, std::pair{false, 17.0f}}) {
        Host host(rows, cols, plane);
        Object o(host, parameters(host), false);
        o.prepare();
        std::vector<sycl::float2> one{{2.5f, 3.5f}};
        sycl::buffer<sycl::float2, 1> seeds(one.data(), sycl::range<1>(1));
        const auto table = random_helpers::make_directions(3);
        sycl::buffer<sycl::float2, 1> directions(table.data(), sycl::range<1>(32));
        o.trace(picking, seeds, directions, 0, 1, 16.0f);
        const std::vector<float> visits = read(o.object.visits);
        EXPECT_EQ(total(visits), additions) << picking;
        EXPECT_EQ(total(read(o.object.sum1)), 0.375f * additions) << picking;
    }
}

// With raise 0 the paths leave the working heights as the pit filling made them; with raise 1
// they rise where paths went.
TEST(ColorKernels, RaiseZeroKeepsThePitFilledHeights) {
    const int rows = 48, cols = 64;
    Host filled_only(rows, cols, pit_test::rough_terrain(rows, cols));
    Object pits(filled_only, parameters(filled_only), false);
    pits.prepare();
    pits.object.fill_pits();
    const std::vector<float> pit_filled = read(pits.object.filled);

    for (float raise : {0.0f, 1.0f}) {
        Host host(rows, cols, pit_test::rough_terrain(rows, cols));
        ColorTransportParameters p = parameters(host);
        p.raise = raise;
        Object o(host, p, false);
        o.object.process();
        const std::vector<float> filled = read(o.object.filled);
        std::size_t raised = 0;
        for (std::size_t i = 0; i < filled.size(); ++i) {
            if (raise == 0.0f) {
                ASSERT_EQ(float_bits(filled[i]), float_bits(pit_filled[i])) << i;
            }
            raised += filled[i] > pit_filled[i] ? 1 : 0;
        }
        EXPECT_EQ(raised > 0, raise > 0.0f) << raise;
    }
}

// The driver against the plain run with a seed mask and a length mask, run to the end and
// cancelled at the first report (after batch 2): the same paths, so the working heights agree
// bit for bit; the colours up to the order of the additions.
bool stop_asked() { return true; }

TEST(ColorKernels, ProcessMatchesThePlainRun) {
    const int rows = 72, cols = 90;
    for (const std::int32_t batches : {32, 2}) {
        SCOPED_TRACE(batches);
        Host host(rows, cols, pit_test::rough_terrain(rows, cols));
        std::vector<float> seed_mask(host.heights.size());
        for (std::size_t i = 0; i < seed_mask.size(); ++i) seed_mask[i] = static_cast<float>(i % 7) / 6.0f;
        Host plain = host;
        const Host original = host;
        const ColorTransportParameters p = parameters(host);

        sycl::queue queue = pit_test::in_order_queue();
        HostCallbacks file_copy = default_host_callbacks();
        HostCallbacks callbacks = default_host_callbacks();
        if (batches < 32) callbacks.cancel_requested = &stop_asked;
        std::vector<float> filled;
        {
            ColorTransport object(&queue, &p, host.heights.data(), host.colours[0].data(), host.colours[1].data(),
                                  host.colours[2].data(), seed_mask.data(), host.length_mask.data(), &callbacks,
                                  file_copy);
            object.process();
            EXPECT_EQ(object.cancelled, batches < 32);
            filled = read(object.filled);
        }

        color_transport::reference::Run run{};
        run.params = p;
        run.heights = &plain.heights;
        for (int k = 0; k < 3; ++k) run.colours[k] = &plain.colours[k];
        run.seed_mask = seed_mask;
        run.length_mask = plain.length_mask;
        run.batches = batches;
        EXPECT_GT(color_transport::reference::transport(run, pit_filling::reference::fill_pits), 300u * batches);

        for (std::size_t i = 0; i < filled.size(); ++i)
            ASSERT_EQ(float_bits(filled[i]), float_bits(run.filled[i])) << i;
        std::size_t moved = 0;
        for (int k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < filled.size(); ++i) {
                ASSERT_NEAR(host.colours[k][i], plain.colours[k][i], 1e-4f * (1.0f + std::fabs(plain.colours[k][i])))
                    << k << " " << i;
                moved += host.colours[k][i] != original.colours[k][i] ? 1 : 0;
            }
        EXPECT_GT(moved, 100u);
    }
}

// Paths of over two thousand moves each in a bowl, 40 at a time (a batch the unsplit kernel
// makes in index order): split over kernels of 1024 moves, the kernels add the colours in the
// order of the plain paths, so every sum and visit has the plain paths' bits.
TEST(ColorKernels, PathsOverSeveralKernelsAddInThePlainOrder) {
    const int rows = 24, cols = 24;
    std::vector<float> bowl(static_cast<std::size_t>(rows) * cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const float dx = static_cast<float>(x) - 11.3f, dy = static_cast<float>(y) - 12.1f;
            bowl[static_cast<std::size_t>(y) * cols + x] = 0.05f * (dx * dx + dy * dy) + 0.3f * std::sin(0.7f * x * y);
        }
    const std::uint32_t count = 40;
    const float steps = 6000.0f;
    for (bool picking : {true, false}) {
        SCOPED_TRACE(picking ? "paths in use" : "fixed-turn variant");
        Host host(rows, cols, bowl);
        const ColorTransportParameters p = parameters(host);
        Object o(host, p, false);
        o.prepare();
        auto seeds = flow_common::prepare_seeds(o.object.seed_mask, cols, rows, p.seed);
        ASSERT_TRUE(seeds);
        o.trace(picking, seeds->seeds, seeds->directions, 0, count, steps);

        std::vector<float> filled = read(o.object.filled), sums[3], visits(filled.size(), 0.0f), no_mask(1, 1.0f);
        for (auto& s : sums) s.assign(filled.size(), 0.0f);
        const auto table = read_points(seeds->directions);
        const color_transport::reference::PathGrids grids{
            cols,           filled.data(), {host.colours[0].data(), host.colours[1].data(), host.colours[2].data()},
            no_mask.data(), {sums[0].data(), sums[1].data(), sums[2].data()}, visits.data(), table.data()};
        const color_transport::PathCall call = color_transport::path_call(p, rows, cols, steps, false);
        if (picking)
            color_transport::reference::trace_paths<true>(call, grids, read_points(seeds->seeds), 0, count);
        else
            color_transport::reference::trace_paths<false>(call, grids, read_points(seeds->seeds), 0, count);

        EXPECT_GT(total(visits), 2.0f * count * ColorTransport::moves_per_kernel);
        const std::vector<float> got[4] = {read(o.object.sum0), read(o.object.sum1), read(o.object.sum2),
                                           read(o.object.visits)};
        const std::vector<float>* plain[4] = {&sums[0], &sums[1], &sums[2], &visits};
        for (int k = 0; k < 4; ++k)
            for (std::size_t i = 0; i < visits.size(); ++i)
                ASSERT_EQ(float_bits(got[k][i]), float_bits((*plain[k])[i])) << k << " " << i;
    }
}

}  // namespace
