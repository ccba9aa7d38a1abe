// DebrisSimulation through the real shared library, as a host calls it.
#include "debris_record.hpp"
#include "host_library.hpp"

#include "debris/debris_reference.hpp"
#include "debris/particle_step.hpp"
#include "debris/particles.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using test_host::recorded;

struct Library {
    decltype(&::CreateSyclQueue) create_queue;
    decltype(&::DestroySyclQueue) destroy_queue;
    decltype(&::DebrisSimulation) scatter;
};

const Library& library() {
    static const Library loaded{test_host::library_export<decltype(&::CreateSyclQueue)>("CreateSyclQueue"),
                                test_host::library_export<decltype(&::DestroySyclQueue)>("DestroySyclQueue"),
                                test_host::library_export<decltype(&::DebrisSimulation)>("DebrisSimulation")};
    return loaded;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Rocks of 2 to 6 pixels.
DebrisParameters parameters(std::uint32_t n, std::uint32_t count) { return debris_record(n, count, 2.0f, 6.0f); }

// Rolling hills with a ridge, a few height units high.
std::vector<float> hills(std::uint32_t n) {
    std::vector<float> h(static_cast<std::size_t>(n) * n);
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x)
            h[static_cast<std::size_t>(y) * n + x] =
                6.0f * std::sin(0.09f * static_cast<float>(x)) * std::cos(0.07f * static_cast<float>(y)) +
                0.05f * static_cast<float>(x);
    return h;
}

struct Grids {
    std::vector<float> heights, debris, mask, tracks;

    Grids(std::vector<float> terrain, float fill)
        : heights(std::move(terrain)), debris(heights.size(), fill), mask(heights.size(), fill),
          tracks(heights.size(), fill) {}
};

class DebrisExport : public ::testing::Test {
protected:
    void SetUp() override {
        const HostCallbacks callbacks = test_host::recording_callbacks();
        queue = library().create_queue("cpu", &callbacks);
        ASSERT_NE(queue, nullptr);
        recorded().clear();
    }
    void TearDown() override { library().destroy_queue(queue); }

    ExportStatus run(Grids& g, const DebrisParameters& p) {
        const HostCallbacks callbacks = test_host::recording_callbacks();
        return library().scatter(queue, g.heights.data(), g.debris.data(), g.mask.data(), g.tracks.data(), &p,
                                 &callbacks);
    }

    QueueHandle queue = nullptr;
};

TEST_F(DebrisExport, RefusesRequestsTheKernelsCannotRunWithoutAnyCallback) {
    const DebrisParameters good = parameters(32, 10);
    const auto with = [&](auto change) {
        DebrisParameters p = good;
        change(p);
        return p;
    };
    struct Case {
        const char* name;
        DebrisParameters p;
    };
    const Case records[] = {
        {"grid size 0", with([](DebrisParameters& p) { p.grid_size = 0; })},
        {"world size 0", with([](DebrisParameters& p) { p.world_size = 0.0f; })},
        {"world size infinite", with([](DebrisParameters& p) { p.world_size = inf; })},
        {"world size NaN", with([](DebrisParameters& p) { p.world_size = nan; })},
        {"height range negative", with([](DebrisParameters& p) { p.height_range = -1.0f; })},
        {"height range NaN", with([](DebrisParameters& p) { p.height_range = nan; })},
        {"max size 0", with([](DebrisParameters& p) { p.max_size = 0.0f; })},
        {"max size infinite", with([](DebrisParameters& p) { p.max_size = inf; })},
        {"min size negative", with([](DebrisParameters& p) { p.min_size = -0.5f; })},
        {"min size NaN", with([](DebrisParameters& p) { p.min_size = nan; })},
        {"min size infinite", with([](DebrisParameters& p) { p.min_size = inf; })},
        {"pixels per unit infinite", with([](DebrisParameters& p) { p.world_size = 1e-38f; })},
        {"slope factor infinite, height scale 0", with([](DebrisParameters& p) { p.height_range = 1e38f; })},
        {"largest rock 21845 pixels", with([](DebrisParameters& p) { p.max_size = 21845.0f; })},
        {"min size above max, 21845 pixels", with([](DebrisParameters& p) { p.min_size = 21845.0f; })},
    };
    const std::vector<float> terrain = hills(32);
    const HostCallbacks callbacks = test_host::recording_callbacks();
    const auto expect_refused = [&](const char* name, QueueHandle q, bool null_grid[4], const DebrisParameters* p) {
        SCOPED_TRACE(name);
        Grids g(terrain, 9.0f);
        EXPECT_EQ(library().scatter(q, null_grid[0] ? nullptr : g.heights.data(), null_grid[1] ? nullptr : g.debris.data(),
                                    null_grid[2] ? nullptr : g.mask.data(), null_grid[3] ? nullptr : g.tracks.data(), p,
                                    &callbacks),
                  ORVO_STATUS_FAILURE);
        EXPECT_TRUE(recorded().empty());
        EXPECT_EQ(g.heights, terrain);
        EXPECT_EQ(g.debris, std::vector<float>(terrain.size(), 9.0f));
        EXPECT_EQ(g.mask, g.debris);
        EXPECT_EQ(g.tracks, g.debris);
    };
    bool none[4] = {false, false, false, false};
    expect_refused("queue", nullptr, none, &good);
    expect_refused("record", queue, none, nullptr);
    for (int i = 0; i < 4; ++i) {
        bool one[4] = {false, false, false, false};
        one[i] = true;
        expect_refused(("grid " + std::to_string(i)).c_str(), queue, one, &good);
    }
    for (const Case& c : records) expect_refused(c.name, queue, none, &c.p);

    // A minimum above the maximum is no refusal: the sizes fall between the two.
    const DebrisParameters reversed = with([](DebrisParameters& p) { p.min_size = 8.0f; });
    Grids g(terrain, 0.0f);
    EXPECT_EQ(run(g, reversed), ORVO_STATUS_OK);
}

// Progress 0 is the only callback; no particles leave heights and tracks as they were and clear
// debris and mask whatever they held.
TEST_F(DebrisExport, WithoutParticlesOnlyDebrisAndMaskAreCleared) {
    const std::vector<float> terrain = hills(40);
    Grids g(terrain, 5.0f);
    g.debris[3] = -2.0f;
    g.debris[4] = nan;
    ASSERT_EQ(run(g, parameters(40, 0)), ORVO_STATUS_OK);
    EXPECT_EQ(recorded(), std::vector<std::string>{"progress 0"});
    EXPECT_EQ(g.heights, terrain);
    EXPECT_EQ(g.tracks, std::vector<float>(terrain.size(), 5.0f));
    EXPECT_EQ(g.debris, std::vector<float>(terrain.size(), 0.0f));
    EXPECT_EQ(g.mask, g.debris);
}

// On flat ground every particle rests where it was placed for all its steps and writes speed 0
// into its cell: the track grid tells exactly which cells the seed chain and placement chose,
// over several batches (the last one short). Resting rocks are stamped only when render_resting
// is nonzero (2 counts as true).
TEST_F(DebrisExport, FlatGroundKeepsParticlesWherePlaced) {
    const std::uint32_t n = 64;
    struct Case {
        std::uint8_t resting;
        std::uint32_t count;  // resting rocks make the ground of later batches uneven: one batch
    };
    for (const Case c : {Case{0, 1030}, Case{2, 400}}) {
        const std::uint8_t resting = c.resting;
        const std::uint32_t count = c.count;
        SCOPED_TRACE(static_cast<int>(resting));
        DebrisParameters p = parameters(n, count);
        p.world_size = 80.0f;  // a cell is 1.25 units
        p.min_size = 1.0f;
        p.max_size = 1.5f;
        p.render_resting = resting;
        const std::vector<float> flat(static_cast<std::size_t>(n) * n, 0.0f);
        Grids g(flat, 7.0f);
        recorded().clear();
        ASSERT_EQ(run(g, p), ORVO_STATUS_OK);
        EXPECT_EQ(recorded(), std::vector<std::string>{"progress 0"});

        std::vector<float> tracks(flat.size(), 7.0f);
        const debris::GlobalContext ctx = debris::GlobalContext::of(p);
        debris::SeedChain chain(p.seed);
        for (std::uint32_t first = 0; first < count; first += debris::batch_size) {
            const std::uint32_t seed = chain.next();
            for (std::uint32_t i = 0; i < std::min(debris::batch_size, count - first); ++i) {
                const debris::Placed placed = debris::place_particle(p, i, seed);
                tracks[debris::track_cell(ctx, placed.pos.x(), placed.pos.y())] = 0.0f;
            }
        }
        EXPECT_EQ(g.tracks, tracks);
        if (resting == 0) {
            EXPECT_EQ(g.heights, flat);
            EXPECT_EQ(g.debris, flat);
        } else {
            std::size_t raised = 0;
            for (float h : g.heights) raised += h > 0.0f;
            EXPECT_GT(raised, 100u);
        }
    }
}

// A few rocks on flat ground: every changed cell lies within a rock's size of a particle, and every
// particle raised cells near it.
TEST_F(DebrisExport, RocksStandOnlyNearTheirParticles) {
    const std::uint32_t n = 96;
    DebrisParameters p = parameters(n, 12);
    p.min_size = 4.0f;
    p.max_size = 8.0f;
    const std::vector<float> flat(static_cast<std::size_t>(n) * n, 1.0f);
    Grids g(flat, 0.0f);
    ASSERT_EQ(run(g, p), ORVO_STATUS_OK);

    debris::SeedChain chain(p.seed);
    const std::uint32_t seed = chain.next();
    std::vector<debris::Placed> placed;
    for (std::uint32_t i = 0; i < p.particle_count; ++i) placed.push_back(debris::place_particle(p, i, seed));
    std::vector<int> near(placed.size(), 0);
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * n + x;
            if (g.heights[c] == 1.0f && g.debris[c] == 0.0f) continue;
            bool found = false;
            for (std::size_t i = 0; i < placed.size(); ++i) {
                const float dx = static_cast<float>(x) + 0.5f - placed[i].pos.x();
                const float dy = static_cast<float>(y) + 0.5f - placed[i].pos.y();
                if (std::sqrt(dx * dx + dy * dy) <= placed[i].pos.w()) {
                    found = true;
                    ++near[i];
                }
            }
            EXPECT_TRUE(found) << x << ", " << y;
        }
    for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_GT(near[i], 0) << i;
}

// Over hills, with many batches: the mask is debris > 0, debris is non-zero exactly where the
// heights rose, heights never sink, and heights and mask are those of the plain loops bit for bit.
// The padding bytes and the reserved float change nothing.
TEST_F(DebrisExport, HeightsAndMaskMatchThePlainLoops) {
    const std::uint32_t n = 80;
    const DebrisParameters p = parameters(n, 1030);
    const std::vector<float> terrain = hills(n);
    Grids g(terrain, 3.0f);
    ASSERT_EQ(run(g, p), ORVO_STATUS_OK);

    std::size_t raised = 0;
    for (std::size_t c = 0; c < terrain.size(); ++c) {
        ASSERT_EQ(g.mask[c], g.debris[c] > 0.0f ? 1.0f : 0.0f) << c;
        ASSERT_GE(g.heights[c], terrain[c]) << c;
        ASSERT_EQ(g.debris[c] != 0.0f, g.heights[c] > terrain[c]) << c;
        ASSERT_LE(g.debris[c], 1.0f) << c;
        raised += g.heights[c] > terrain[c];
    }
    EXPECT_GT(raised, terrain.size() / 10);

    debris::reference::Grids ref{terrain, std::vector<float>(terrain.size(), 3.0f),
                                 std::vector<float>(terrain.size(), 3.0f), std::vector<float>(terrain.size(), 3.0f)};
    debris::reference::scatter(ref, p);
    EXPECT_EQ(g.heights, ref.heights);
    EXPECT_EQ(g.mask, ref.mask);

    DebrisParameters noisy = p;
    std::memset(noisy.padding, 0xFF, sizeof noisy.padding);
    noisy.reserved = nan;
    Grids again(terrain, 0.0f);
    ASSERT_EQ(run(again, noisy), ORVO_STATUS_OK);
    EXPECT_EQ(again.heights, g.heights);
    EXPECT_EQ(again.mask, g.mask);
}

// Particles roll off the hills and leave the world, or run wild over heights of NaN and 1e30: their
// tracks and rocks stay inside the grid, cells no particle reached keep the host's values, and the
// grid of one row and column works too.
TEST_F(DebrisExport, TracksStayInsideTheGrid) {
    struct Case {
        std::uint32_t n;
        float world;
        bool hostile;
    };
    for (const Case c : {Case{1, 1.0f, false}, Case{37, 9.0f, false}, Case{37, 37.0f, true}}) {
        SCOPED_TRACE(c.n);
        DebrisParameters p = parameters(c.n, 300);
        p.world_size = c.world;
        p.min_size = 0.0f;  // rocks of no size stamp nothing
        p.max_size = c.hostile ? 4.0f : 0.5f;
        std::vector<float> terrain(static_cast<std::size_t>(c.n) * c.n);
        for (std::size_t i = 0; i < terrain.size(); ++i) terrain[i] = static_cast<float>(i % 7) * 0.3f;
        if (c.hostile)
            for (std::size_t i = 0; i < terrain.size(); i += 5) terrain[i] = i % 2 ? nan : 1e30f;
        Grids g(terrain, -1.0f);
        ASSERT_EQ(run(g, p), ORVO_STATUS_OK);
        for (std::size_t i = 0; i < terrain.size(); ++i) {
            // A speed over NaN ground is NaN; it is never negative.
            const bool speed = g.tracks[i] >= 0.0f && std::isfinite(g.tracks[i]);
            ASSERT_TRUE(g.tracks[i] == -1.0f || speed || (c.hostile && !(g.tracks[i] < 0.0f))) << i;
            ASSERT_TRUE(g.mask[i] == 0.0f || g.mask[i] == 1.0f) << i;
        }
    }
}

// A device with memory of its own cannot hold grids of 2^20 cells a side: the failed allocation is
// status 2 with its message through the caller's error slot, after the progress report of the
// object's head; the host's arrays are not touched.
TEST(DebrisExportDevice, AllocationFailureIsStatusTwoWithItsMessage) {
    namespace control = hostsycl::control;
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    sycl::queue q(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    const DebrisParameters p = parameters(1u << 20, 10);
    std::vector<float> cells(16, 4.0f);
    recorded().clear();
    const HostCallbacks callbacks = test_host::recording_callbacks();
    EXPECT_EQ(library().scatter(&q, cells.data(), cells.data(), cells.data(), cells.data(), &p, &callbacks),
              ORVO_STATUS_INSUFFICIENT_MEMORY);
    ASSERT_EQ(recorded().size(), 2u);
    EXPECT_EQ(recorded()[0], "progress 0");
    EXPECT_EQ(recorded()[1].rfind("error Memory allocation error on device ", 0), 0u) << recorded()[1];
    EXPECT_EQ(cells, std::vector<float>(16, 4.0f));
    control::reset();
}

// Particle counts of 2^31 and more are refused before any callback, the grids untouched; counts
// below run. The device's first allocation fails, so that an accepted record ends at once (status 2)
// rather than scattering for hours.
TEST(DebrisExportDevice, CountsOfTwoToThe31AndMoreAreRefused) {
    namespace control = hostsycl::control;
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    sycl::queue q(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    const std::vector<float> terrain = hills(32);
    const HostCallbacks callbacks = test_host::recording_callbacks();
    struct Case {
        std::uint32_t count;
        ExportStatus status;
    };
    for (const Case c : {Case{0x80000000u, ORVO_STATUS_FAILURE}, Case{0xFFFFFFFFu, ORVO_STATUS_FAILURE},
                         Case{0x7FFFFFFFu, ORVO_STATUS_INSUFFICIENT_MEMORY}}) {
        SCOPED_TRACE(c.count);
        control::fail_device_allocation(1);
        recorded().clear();
        Grids g(terrain, 9.0f);
        const DebrisParameters p = parameters(32, c.count);
        EXPECT_EQ(library().scatter(&q, g.heights.data(), g.debris.data(), g.mask.data(), g.tracks.data(), &p,
                                    &callbacks),
                  c.status);
        if (c.status == ORVO_STATUS_FAILURE) {
            EXPECT_TRUE(recorded().empty());
            EXPECT_EQ(g.heights, terrain);
            EXPECT_EQ(g.debris, std::vector<float>(terrain.size(), 9.0f));
            EXPECT_EQ(g.tracks, g.debris);
        }
        control::fail_device_allocation(0);
    }
    control::reset();
}

// A rock flung far out of the world (a vanishing world size, a bounce of -1e20) lands outside the
// grid and stamps nothing there; the call still succeeds.
TEST_F(DebrisExport, RocksFlungFarOutsideTheGrid) {
    DebrisParameters tiny{};
    tiny.grid_size = 4;
    tiny.world_size = 4e-14f;
    tiny.height_range = 1.0f;
    tiny.particle_count = 1;
    tiny.max_size = tiny.min_size = 1e-14f;
    tiny.friction = 0.1f;
    tiny.restitution = 0.2f;
    tiny.render_resting = 1;
    tiny.seed = 1;
    std::vector<float> steps(16);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) steps[y * 4 + x] = static_cast<float>((7 * x + 13 * y) % 5) * 0.25f;
    DebrisParameters bouncing = parameters(32, 40);
    bouncing.restitution = -1e20f;
    for (const auto& [p, terrain] : {std::pair{tiny, steps}, std::pair{bouncing, hills(32)}}) {
        SCOPED_TRACE(p.grid_size);
        Grids g(terrain, 0.0f);
        ASSERT_EQ(run(g, p), ORVO_STATUS_OK);
        if (p.grid_size == 4) {
            EXPECT_EQ(g.heights, terrain);  // the one rock is far away
            EXPECT_EQ(g.mask, std::vector<float>(terrain.size(), 0.0f));
        }
        for (std::size_t i = 0; i < terrain.size(); ++i) {
            ASSERT_TRUE(g.heights[i] >= terrain[i] || std::isnan(g.heights[i])) << i;
            ASSERT_TRUE(g.mask[i] == 0.0f || g.mask[i] == 1.0f) << i;
        }
    }
}

// A device with memory of its own: the four grids go in and come back, with the plain loops' bits.
TEST(DebrisExportDevice, GraphicsProcessorGivesThePlainLoopsResult) {
    namespace control = hostsycl::control;
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    sycl::queue q(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    const DebrisParameters p = parameters(48, 200);
    const std::vector<float> terrain = hills(48);
    Grids g(terrain, 2.0f);
    EXPECT_EQ(library().scatter(&q, g.heights.data(), g.debris.data(), g.mask.data(), g.tracks.data(), &p, nullptr),
              ORVO_STATUS_OK);
    debris::reference::Grids ref{terrain, std::vector<float>(terrain.size(), 2.0f),
                                 std::vector<float>(terrain.size(), 2.0f), std::vector<float>(terrain.size(), 2.0f)};
    debris::reference::scatter(ref, p);
    EXPECT_EQ(g.heights, ref.heights);
    EXPECT_EQ(g.mask, ref.mask);
    EXPECT_NE(g.tracks, std::vector<float>(terrain.size(), 2.0f));
    control::reset();
}

}  // namespace
