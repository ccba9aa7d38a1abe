// DuneSimulation through the real shared library, as a host calls it.
#include "host_library.hpp"
#include "queue_test.hpp"

#include "dunes/dune_reference.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

using Simulate = decltype(&::DuneSimulation);

// The function-local static loads the export on the first call, and every later test in the
// process reuses that one loaded library.
const test_host::OperationExports<Simulate>& library() {
    static const test_host::OperationExports<Simulate> loaded("DuneSimulation");
    return loaded;
}

using test_host::recorded;
namespace control = hostsycl::control;

// CallbackOrder, CancelledRunKeepsTheStepsDoneAndAZeroMap and FailingKernels compare the recorded
// reserve and release events with this exact text, so any change in what the library reserves for
// these grids fails those tests.
constexpr const char* budget = "67108864";  // 64 MiB: every grid here needs less

// Rolling ground with a ridge across the wind, under a sand layer of a few units that leaves
// a bare patch.
struct Terrain {
    int n;
    std::vector<float> ground, sand;

    // n is declared before the vectors, so it is already set when cells() sizes them here;
    // reordering the members would size both grids from an uninitialised n.
    explicit Terrain(int n_) : n(n_), ground(cells()), sand(cells()) {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * n + x;
                // A tent of height 12 centred at x = 0.6 n and zero more than 12 cells away; for n
                // = 128 it peaks at x = 76.8 and is non-zero for x between 64.8 and 88.8.
                const float ridge = std::fmax(0.0f, 12.0f - std::fabs(static_cast<float>(x) - 0.6f * n));
                ground[i] = ridge + 2.0f * std::sin(0.2f * x) * std::cos(0.15f * y);
                // The bare patch is the corner with x and y below n / 4, so 16 x 16 cells for n =
                // 64. Elsewhere the sand is at least 2 - 1 - 0.5 = 0.5, so only that patch holds
                // zero.
                const bool bare = x < n / 4 && y < n / 4;
                sand[i] = bare ? 0.0f : 2.0f + std::sin(0.37f * x + 0.11f * y) + 0.5f * std::cos(0.23f * y);
            }
    }
    std::size_t cells() const { return static_cast<std::size_t>(n) * n; }
};

DuneParameters parameters(int n, int steps) {
    DuneParameters p{};
    p.width = p.height = n;
    // Taking half a step off keeps the product away from a whole number, so float rounding cannot
    // push the ceiling to steps + 1. For 6 steps the product is 5.5, whose ceiling is 6. For 0
    // steps the duration is negative, and the tests that want zero set it themselves.
    p.duration = (static_cast<float>(steps) - 0.5f) / 2560.0f;  // ceil gives `steps`
    p.angle = 33.0f;
    p.terrain_size = static_cast<float>(n);  // cell size 1
    p.height_scale = 1.0f;
    return p;
}

struct Result {
    ExportStatus status;
    std::vector<float> height, sand, output;
};

// The sum is kept in a double so that the conservation check over 65536 cells is not swamped by
// float rounding in the sum itself.
double total(const std::vector<float>& v) {
    double s = 0.0;
    for (float x : v) s += x;
    return s;
}

// The recorded calls with the timing message's number replaced by <t> (checked to be a number).
std::vector<std::string> events_without_time() {
    // regex_match must match the whole event. A message whose number part holds anything else is
    // left as it stands, so it fails the comparison with the expected list.
    static const std::regex timing("info Execution time: (-?[0-9.e+-]+) ms");
    std::vector<std::string> out;
    for (const std::string& e : recorded()) {
        std::smatch m;
        out.push_back(std::regex_match(e, m, timing) ? "info Execution time: <t> ms" : e);
    }
    return out;
}

class DuneExport : public test_host::QueueTest {
protected:
    // The grids are copies of the terrain because the library writes them in place. output_fill
    // lets a test see whether a cell of the streak map was written or kept its old value.
    Result run(const DuneParameters& p, const Terrain& t, float output_fill = 0.0f) {
        Result r{0, t.ground, t.sand, std::vector<float>(t.cells(), output_fill)};
        r.status = library().call(queue, r.height.data(), r.sand.data(), r.output.data(), &p, &callbacks);
        return r;
    }
};

// EXPECT_EQ on float vectors compares element by element, so a NaN left anywhere fails. Cancelled
// runs pass false because their map is checked against zero instead.
void expect_reference(const Result& r, const Terrain& t, const DuneParameters& p, int steps, bool with_output) {
    const arrakis::reference::Grids ref = arrakis::reference::simulate(t.ground, t.sand, p, steps);
    EXPECT_EQ(r.height, ref.height);
    EXPECT_EQ(r.sand, ref.sand);
    if (with_output) {
        EXPECT_EQ(r.output, ref.output);
    }
}

// On one thread the kernels and the plain loops add in the same order: the same bits, streak
// map included. The reserved fields are read by nothing.
TEST_F(DuneExport, OneThreadMatchesThePlainLoopsBitForBit) {
    // With one thread the sums are added in a fixed order, which the bit-for-bit comparison needs.
    omp_set_num_threads(1);
    const Terrain t(128);
    DuneParameters p = parameters(128, 6);
    // A NaN here and 0xFF bytes in reserved1 would spread into the results if the library read
    // either one.
    p.detail_size = std::numeric_limits<float>::quiet_NaN();
    std::memset(p.reserved1, 0xFF, sizeof p.reserved1);
    // Any output cell the run leaves unwritten stays NaN and fails the equality with the
    // reference.
    const Result r = run(p, t, std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    expect_reference(r, t, p, 6, true);
    // This guards against the test passing on grids the run never changed.
    EXPECT_NE(r.sand, t.sand) << "sand moved";
}

// More threads change the order of the float additions; what must hold whatever the order.
TEST_F(DuneExport, InvariantsOnMoreThreads) {
    omp_set_num_threads(8);
    const Terrain t(256);
    const DuneParameters p = parameters(256, 8);
    const Result r = run(p, t);
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    for (std::size_t i = 0; i < t.cells(); ++i) {
        // The height must equal ground plus sand exactly, whatever order the threads added in.
        ASSERT_EQ(r.height[i], t.ground[i] + r.sand[i]) << i;
        // A small negative tolerance allows for rounding when sand is removed.
        ASSERT_GE(r.sand[i], -1e-5f) << i;
    }
    EXPECT_NEAR(total(r.sand), total(t.sand), 1e-5 * total(t.sand)) << "sand is conserved";
    // 256 particles, 16 steps each: every particle deposits 0.35 x 16 in all.
    float path = 0.0f;
    // The expected map total is the particle count times this sum, and the check below ties the
    // sum itself to 0.35 x 16 = 5.6.
    for (int i = 0; i < 16; ++i) path += arrakis::tent_weight(i, 8.0f, 0.125f);
    EXPECT_NEAR(total(r.output), 256.0 * path, 1e-4 * 256.0 * path);
    EXPECT_NEAR(path, 0.35f * 16.0f, 1e-5f);
}

TEST_F(DuneExport, WithoutSandNothingMoves) {
    Terrain t(64);
    std::fill(t.sand.begin(), t.sand.end(), 0.0f);
    const Result r = run(parameters(64, 5), t);
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    for (std::size_t i = 0; i < t.cells(); ++i) {
        // Comparing the bits demands +0.0; a -0.0 would pass an ordinary float comparison but
        // fails here.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r.sand[i]), 0u) << i;
        ASSERT_EQ(r.height[i], t.ground[i]) << i;
    }
}

// Budget, progress 0, a report and a cancel question at every further 5 %, the timing message
// and the release, for a few step counts and for a run without steps.
TEST_F(DuneExport, CallbackOrder) {
    struct Case {
        int steps;
        std::vector<std::string> reports;
    };
    std::vector<std::string> every_five;
    // These are the twenty reports from 5 to 100.
    for (int percent = 5; percent <= 100; percent += 5) every_five.push_back("progress " + std::to_string(percent));
    // With 3 steps each report is a third of the run, printed as 33.3333 and 66.6667. With 0 steps
    // only the fixed events remain.
    const Case cases[] = {
        {0, {}},
        {1, {"progress 100"}},
        {3, {"progress 33.3333", "progress 66.6667", "progress 100"}},
        {20, every_five},
        {40, every_five},  // a report every other step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        recorded().clear();
        DuneParameters p = parameters(32, c.steps);
        // parameters(32, 0) gives a negative duration, so the zero case sets it explicitly.
        if (c.steps == 0) p.duration = 0.0f;
        ASSERT_EQ(run(p, Terrain(32)).status, ORVO_STATUS_OK);
        // Every run starts with the reservation and progress 0, and each later report is followed
        // by one cancel question.
        std::vector<std::string> expected{std::string("reserved ") + budget, "progress 0"};
        for (const std::string& report : c.reports) {
            expected.push_back(report);
            expected.emplace_back("cancel?");
        }
        expected.emplace_back("info Execution time: <t> ms");
        expected.push_back(std::string("released ") + budget);
        EXPECT_EQ(events_without_time(), expected);
    }
}

// A run without steps: ground plus sand, sand unchanged, and the streak map of the plain wind.
TEST_F(DuneExport, RunWithoutStepsTracesThePlainWind) {
    const Terrain t(64);
    // A zero, a negative and a NaN duration must all be treated as a run with no steps.
    for (float duration : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(duration);
        DuneParameters p = parameters(64, 0);
        p.duration = duration;
        // The reference comparison shows that the fill of 7 is replaced by the plain-wind streak
        // map.
        const Result r = run(p, t, 7.0f);
        ASSERT_EQ(r.status, ORVO_STATUS_OK);
        expect_reference(r, t, p, 0, true);
        EXPECT_EQ(r.sand, t.sand);
        EXPECT_GT(total(r.output), 0.0);
    }
}

// Cancelled at the first report: status 0, the grids of exactly one step, an all-zero map.
TEST_F(DuneExport, CancelledRunKeepsTheStepsDoneAndAZeroMap) {
    // The expected events end after the first report's cancel question, so the run stops after one
    // of its 20 steps.
    test_host::cancel_at_call(1);
    const Terrain t(64);
    const DuneParameters p = parameters(64, 20);
    const Result r = run(p, t, 5.0f);
    EXPECT_EQ(r.status, ORVO_STATUS_OK);
    expect_reference(r, t, p, 1, false);
    // The map is zeroed rather than left at the fill of 5.
    EXPECT_EQ(r.output, std::vector<float>(t.cells(), 0.0f));
    EXPECT_EQ(events_without_time(),
              (std::vector<std::string>{std::string("reserved ") + budget, "progress 0", "progress 5", "cancel?",
                                        "info Execution time: <t> ms", std::string("released ") + budget}));
}

TEST_F(DuneExport, TimingMessageIsOneNumberWithinTheCallsWallTime) {
    const Terrain t(64);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(run(parameters(64, 3), t).status, ORVO_STATUS_OK);
    const double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    int messages = 0;
    for (const std::string& e : recorded()) {
        const std::string prefix = "info Execution time: ";
        // rfind at position 0 returns 0 only when the event starts with the prefix.
        if (e.rfind(prefix, 0) != 0) continue;
        ++messages;
        ASSERT_EQ(e.substr(e.size() - 3), " ms");
        const std::string number = e.substr(prefix.size(), e.size() - prefix.size() - 3);
        std::size_t used = 0;
        // used counts the characters stod read, so trailing text after the number fails the next
        // check.
        const double ms = std::stod(number, &used);
        EXPECT_EQ(used, number.size()) << number;
        EXPECT_GT(ms, 0.0);
        // The reported time cannot be longer than the wall time measured around the whole call.
        EXPECT_LE(ms, wall_ms);
    }
    EXPECT_EQ(messages, 1);
}

TEST_F(DuneExport, RefusesRequestsTheKernelsCannotRunWithoutAnyCallback) {
    const Terrain t(32);
    // The fill of 9 and the copies of the terrain show whether a refused call wrote to any buffer.
    std::vector<float> h = t.ground, s = t.sand, o(t.cells(), 9.0f);
    const DuneParameters good = parameters(32, 2);
    const auto with = [&](auto change) {
        DuneParameters p = good;
        change(p);
        return p;
    };
    const DuneParameters not_square = with([](DuneParameters& p) { p.height = 31; });
    const DuneParameters side_25 = with([](DuneParameters& p) { p.width = p.height = 25; });
    // 46341 squared is 2,147,488,281, just above 2,147,483,647, the largest signed 32-bit value.
    const DuneParameters too_many = with([](DuneParameters& p) { p.width = p.height = 46341; });
    const DuneParameters no_extent = with([](DuneParameters& p) { p.terrain_size = 0.0f; });
    // The reciprocal of an infinite scale is 0, which the case name describes.
    const DuneParameters flat_scale = with([](DuneParameters& p) { p.height_scale = std::numeric_limits<float>::infinity(); });
    const DuneParameters endless = with([](DuneParameters& p) { p.duration = std::numeric_limits<float>::infinity(); });
    // At 2560 steps per unit of duration, 1e7 gives 2.56e10 steps, more than 2^32 = 4,294,967,296.
    const DuneParameters past_32_bits = with([](DuneParameters& p) { p.duration = 1e7f; });
    const DuneParameters nan_angle = with([](DuneParameters& p) { p.angle = std::numeric_limits<float>::quiet_NaN(); });
    struct Case {
        const char* name;
        QueueHandle q;
        float *h, *s, *o;
        const DuneParameters* p;
    };
    const Case cases[] = {
        {"queue", nullptr, h.data(), s.data(), o.data(), &good},
        {"height", queue, nullptr, s.data(), o.data(), &good},
        {"sand", queue, h.data(), nullptr, o.data(), &good},
        {"output", queue, h.data(), s.data(), nullptr, &good},
        {"parameters", queue, h.data(), s.data(), o.data(), nullptr},
        {"not square", queue, h.data(), s.data(), o.data(), &not_square},
        {"side below 26", queue, h.data(), s.data(), o.data(), &side_25},
        {"2^31 cells", queue, h.data(), s.data(), o.data(), &too_many},
        {"zero cell size", queue, h.data(), s.data(), o.data(), &no_extent},
        {"zero reciprocal cell size", queue, h.data(), s.data(), o.data(), &flat_scale},
        {"NaN angle", queue, h.data(), s.data(), o.data(), &nan_angle},
        {"endless duration", queue, h.data(), s.data(), o.data(), &endless},
        {"steps past 32 bits", queue, h.data(), s.data(), o.data(), &past_32_bits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refusal must come back before any callback fires and before any buffer is touched.
        EXPECT_EQ(library().call(c.q, c.h, c.s, c.o, c.p, &callbacks), ORVO_STATUS_FAILURE);
        EXPECT_TRUE(recorded().empty());
        EXPECT_EQ(h, t.ground);
        EXPECT_EQ(s, t.sand);
        EXPECT_EQ(o, std::vector<float>(t.cells(), 9.0f));
    }
}

// A kernel that throws gives status 3 and the asynchronous error's message; one that computes
// nothing is no error. After a throw the timing is still reported; a run whose kernels all compute
// nothing (the device arrays keep whatever they held) must not crash either.
TEST_F(DuneExport, FailingKernels) {
    const Terrain t(64);
    const DuneParameters p = parameters(64, 3);
    recorded().clear();
    // The next kernel launched throws a SYCL error carrying this message.
    control::fail_next_kernels(1, control::kernel_fault_kind::throw_error,
                               {control::fault_kind::sycl_error, "injected kernel fault"});
    EXPECT_EQ(run(p, t).status, ORVO_STATUS_FAILURE);
    // The fault setting is cleared so it does not reach later runs or tests.
    control::fail_next_kernels(0, control::kernel_fault_kind::none);
    const std::vector<std::string> events = events_without_time();
    // Even after the throw, the timing message and the release must be the last two events.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "info Execution time: <t> ms");
    EXPECT_EQ(events.back(), std::string("released ") + budget);

    recorded().clear();
    // With kernels skipped, the run must still report success.
    control::fail_next_kernels(1000, control::kernel_fault_kind::skip);
    EXPECT_EQ(run(p, t).status, ORVO_STATUS_OK);
    control::fail_next_kernels(0, control::kernel_fault_kind::none);
    // No recorded event may start with "error ".
    for (const std::string& e : recorded()) EXPECT_NE(e.rfind("error ", 0), 0u) << e;
}

// 4096 x 4096 needs 1,140,850,688 bytes (+ 256 MiB margin): more than a 1 GiB device holds.
TEST(DuneExportDevice, RefusesAnEstimateTheDeviceCannotHold) {
    auto gpu = control::cuda_gpu_config();
    // The estimate is 1,140,850,688 + 268,435,456 = 1,409,286,144 bytes, more than the
    // 1,073,741,824 set here.
    gpu.global_mem_size = 1ull << 30;
    control::set_devices({control::host_device_config(), gpu});
    sycl::queue q(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    recorded().clear();
    const DuneParameters p = parameters(4096, 2);
    // One float per buffer is far smaller than 4096 x 4096 cells, so the call must refuse before
    // it reads or writes any buffer.
    std::vector<float> dummy(1);
    const HostCallbacks callbacks = test_host::recording_callbacks();
    EXPECT_EQ(library().call(&q, dummy.data(), dummy.data(), dummy.data(), &p, &callbacks),
              ORVO_STATUS_INSUFFICIENT_MEMORY);
    EXPECT_TRUE(recorded().empty());
    // reset restores the device list; the checks above are EXPECTs, so a failure still reaches
    // this line.
    control::reset();
}

// A device with memory of its own: the grids go in and come back, with the same bits.
TEST(DuneExportDevice, GraphicsProcessorGivesTheSameResultAsTheHostProcessor) {
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    sycl::queue q(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    const Terrain t(64);
    const DuneParameters p = parameters(64, 4);
    std::vector<float> h = t.ground, s = t.sand, o(t.cells(), 3.0f);
    // Callbacks are null here, and the call must still succeed on the device queue.
    EXPECT_EQ(library().call(&q, h.data(), s.data(), o.data(), &p, nullptr), ORVO_STATUS_OK);
    const arrakis::reference::Grids ref = arrakis::reference::simulate(t.ground, t.sand, p, 4);
    EXPECT_EQ(h, ref.height);
    EXPECT_EQ(s, ref.sand);
    EXPECT_EQ(o, ref.output);
    control::reset();
}

}  // namespace
