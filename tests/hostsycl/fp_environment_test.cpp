// Kernels and exports compute in the standard floating-point environment (round to nearest,
// denormals kept) whatever the host thread set, and give the host thread its own back.
#include "host_library.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// MXCSR bit 6 is denormals-are-zero and bit 15 is flush-to-zero in the x86 SSE control register.
constexpr std::uint32_t mxcsr_daz = 1u << 6;
constexpr std::uint32_t mxcsr_ftz = 1u << 15;

std::uint32_t read_mxcsr() { return __builtin_ia32_stmxcsr(); }

// The host thread as a graphics engine may leave it: flush-to-zero, denormals-are-zero and
// rounding downwards, for the scope's lifetime.
class HostEnvironment {
public:
    // The environment is saved before the rounding mode and MXCSR change, so the destructor can
    // restore both. OR-ing the bits into the current MXCSR value keeps its other settings, such as
    // the exception masks.
    HostEnvironment() {
        std::fegetenv(&saved_);
        std::fesetround(FE_DOWNWARD);
        __builtin_ia32_ldmxcsr(read_mxcsr() | mxcsr_ftz | mxcsr_daz);
    }
    ~HostEnvironment() { std::fesetenv(&saved_); }

private:
    std::fenv_t saved_{};
};

// Checks that the host's own non-standard settings are still in force after the call, not reset to
// the defaults.
void expect_host_environment_kept() {
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    EXPECT_EQ(read_mxcsr() & (mxcsr_ftz | mxcsr_daz), mxcsr_ftz | mxcsr_daz);
}

// Compares bit patterns rather than float values, so a flushed zero, a wrongly rounded last bit or
// a sign of zero all count as differences.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Per item: a product with a denormal result, a quotient whose rounding depends on the mode, and
// a sum with a denormal operand.
struct ItemArithmetic {
    const float* in;
    float* out;
    // In this trace x is about 1.18e-38. x * 0.25 is about 2.9e-39, below the smallest normal, so
    // FTZ would flush it to 0. x * 1e37 + 3 is about 3.12, and its reciprocal is inexact, so
    // rounding downwards changes its last bit. 1e-40 is itself denormal, so DAZ would treat it as
    // zero.
    void operator()(std::size_t i) const {
        const float x = in[i];
        out[3 * i] = x * 0.25f;
        out[3 * i + 1] = 1.0f / (x * 1.0e37f + 3.0f);
        out[3 * i + 2] = x + 1.0e-40f;
    }
};

// Inputs near the smallest normal float.
std::vector<float> small_inputs(std::size_t n) {
    std::vector<float> in(n);
    // Multipliers repeat every 97 items and run from 1 up to 1 + 96/7, about 14.7.
    for (std::size_t i = 0; i < n; ++i) in[i] = 1.1754944e-38f * (1.0f + static_cast<float>(i % 97) / 7.0f);
    return in;
}

std::vector<float> run_kernel(const std::function<void(sycl::queue&, ItemArithmetic)>& launch,
                              const std::vector<float>& in) {
    sycl::queue q;
    // Pre-filled with -1 so any output slot the kernel skips differs from the reference.
    std::vector<float> out(3 * in.size(), -1.0f);
    launch(q, ItemArithmetic{in.data(), out.data()});
    return out;
}

// Every kind of launch, on several threads (pool workers and the submitting thread alike).
TEST(FloatEnvironment, EveryItemOfEveryKernelRunsInTheStandardEnvironment) {
    constexpr std::size_t n = 1 << 16;
    const std::vector<float> in = small_inputs(n);
    const struct {
        const char* name;
        std::function<void(sycl::queue&, ItemArithmetic)> launch;
    } launches[] = {
        {"range", [](sycl::queue& q, ItemArithmetic k) { q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { k(i[0]); }); }},
        {"nd-range", [](sycl::queue& q, ItemArithmetic k) {
             q.parallel_for(sycl::nd_range<1>(n, 64), [=](sycl::nd_item<1> it) { k(it.get_global_id(0)); });
         }},
        {"single_task", [](sycl::queue& q, ItemArithmetic k) {
             q.single_task([=] {
                 for (std::size_t i = 0; i < n; ++i) k(i);
             });
         }},
    };
    const int before = omp_get_max_threads();
    // Four threads, so that items run on pool workers as well as the submitting thread. The
    // previous count is restored afterwards.
    omp_set_num_threads(4);
    for (const auto& l : launches) {
        SCOPED_TRACE(l.name);
        // The reference runs before HostEnvironment is installed, that is, in the standard
        // environment.
        const std::vector<float> expected = run_kernel(l.launch, in);
        // expected[0] is in[0] * 0.25, a denormal. It being nonzero confirms the reference was not
        // flushed.
        ASSERT_NE(bits(expected[0]), 0u);  // a denormal result, not flushed
        std::vector<float> got;
        {
            // Scoped so that the destructor restores the environment before the comparison and the
            // next launch.
            const HostEnvironment host;
            got = run_kernel(l.launch, in);
            expect_host_environment_kept();
        }
        std::size_t differing = 0;
        for (std::size_t i = 0; i < got.size(); ++i) differing += bits(got[i]) != bits(expected[i]);
        EXPECT_EQ(differing, 0u);
    }
    omp_set_num_threads(before);
}

void no_progress(double) {}
bool never_cancel() { return false; }
void no_text(const char*) {}
void no_call() {}
void no_bytes(size_t) {}
int no_zero() { return 0; }
// Callbacks that do nothing, so the export reports no progress and is never cancelled.
const HostCallbacks quiet{&no_progress, &never_cancel, &no_text, &no_call, &no_text, &no_bytes, &no_bytes, &no_zero};

// A small rough terrain (made in the standard environment).
std::vector<float> rough_terrain(int width, int height) {
    // A Gaussian peak of height 20 centred at (70, 60) plus a sine-cosine ripple, computed in the
    // standard environment before any HostEnvironment is installed.
    std::vector<float> h(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            h[static_cast<std::size_t>(y) * width + x] =
                20.0f * std::exp(-0.001f * static_cast<float>((x - 70) * (x - 70) + (y - 60) * (y - 60))) +
                std::sin(0.37f * static_cast<float>(x)) * std::cos(0.23f * static_cast<float>(y));
    return h;
}

constexpr int terrain_width = 160, terrain_height = 120;

// Thermal weathering of the terrain, on several threads.
std::vector<float> weathered_heights(std::vector<float> h) {
    const auto create_queue = test_host::library_export<decltype(&::CreateSyclQueue)>("CreateSyclQueue");
    const auto destroy_queue = test_host::library_export<decltype(&::DestroySyclQueue)>("DestroySyclQueue");
    const auto simulate = test_host::library_export<decltype(&::ThermalSimulation)>("ThermalSimulation");
    std::vector<float> loose(h.size()), weathered(h.size());
    // Value-initialised so that every parameter not set below is zero.
    ThermalParameters p{};
    p.width = terrain_width;
    p.height = terrain_height;
    p.amount = 0.02f;
    p.weathering_rate = 3.0f;
    p.weathering_character = 0.6f;
    p.talus_angle = 30.0f;
    p.feature_size = 8.0f;
    p.world_size = static_cast<float>(terrain_width);
    p.height_scale = 1.0f;
    p.transit_loss = 0.3f;
    QueueHandle queue = create_queue("cpu", &quiet);
    EXPECT_NE(queue, nullptr);
    EXPECT_EQ(simulate(queue, h.data(), loose.data(), weathered.data(), nullptr, nullptr, &p, &quiet), ORVO_STATUS_OK);
    destroy_queue(queue);
    // Appends the loose and weathered grids to the heights, so one bitwise comparison covers all
    // three grids, 3 x 160 x 120 floats.
    h.insert(h.end(), loose.begin(), loose.end());
    h.insert(h.end(), weathered.begin(), weathered.end());
    return h;
}

TEST(FloatEnvironment, AnExportGivesTheSameBitsWhateverTheHostEnvironment) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(4);
    const std::vector<float> terrain = rough_terrain(terrain_width, terrain_height);
    // The reference result is computed in the standard environment.
    const std::vector<float> expected = weathered_heights(terrain);
    std::vector<float> got;
    {
        const HostEnvironment host;
        got = weathered_heights(terrain);
        expect_host_environment_kept();
    }
    omp_set_num_threads(before);
    ASSERT_EQ(got.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < got.size(); ++i) differing += bits(got[i]) != bits(expected[i]);
    EXPECT_EQ(differing, 0u);
}

}  // namespace
