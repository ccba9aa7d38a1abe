// The thermal shaper's pyramid levels: building coarser levels and rebuilding finer ones on
// device arrays, on the host processor and on a simulated graphics processor.
#include "thermal/shaper_level.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include <cmath>
#include <memory>
#include <vector>

namespace thermal_shaper {
namespace {

// Chooses which queue SetUp builds for each instantiation of the suite.
enum class Device { cpu, gpu };

class ShaperLevels : public testing::TestWithParam<Device> {
protected:
    void SetUp() override {
        namespace control = hostsycl::control;
        // For the graphics case the hostsycl control layer is told to expose a host device and a
        // CUDA-style graphics device before the first graphics device is picked; TearDown's reset
        // undoes this for the next test.
        if (GetParam() == Device::gpu) {
            control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
            // In-order queues run submissions in order, so the fill below completes before the
            // rebuild kernels read or overwrite the same array.
            queue = sycl::queue(sycl::device::get_devices(sycl::info::device_type::gpu).front(),
                                sycl::property::queue::in_order{});
        } else {
            queue = sycl::queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
        }
    }
    void TearDown() override { hostsycl::control::reset(); }

    // Waits for all queued work first, so the copy sees every earlier kernel's result; the element
    // count comes from the array's range.
    std::vector<float> read(const usm_ptr<float, 2>& array) {
        std::vector<float> out(array.state->range.size());
        queue.wait();
        queue.memcpy(out.data(), array.state->data, out.size() * sizeof(float)).wait();
        return out;
    }

    sycl::queue queue;
};

// Smooth but non-constant heights in row-major order, cell (y, x) at y * width + x, so every
// coarser level carries nonzero detail.
std::vector<float> bumpy(int width, int height) {
    std::vector<float> cells(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            cells[static_cast<std::size_t>(y) * width + x] = std::sin(0.5f * x) * 3.0f + std::cos(0.37f * y) + 0.01f * x * y;
    return cells;
}

TEST_P(ShaperLevels, OddPyramidRebuildsItsBaseAndNumbersLevels) {
    const int width = 37, height = 23;  // odd at every level: 37x23, 18x11, 9x5, 4x2
    std::vector<float> host = bumpy(width, height);
    const std::vector<float> original = host;
    {
        // The enclosing block ends the levels' lifetime inside the test body, before TearDown
        // resets the devices.
        LaplacianLevel base(queue, sycl::range<2>(height, width), host.data(), nullptr);
        std::vector<std::unique_ptr<LaplacianLevel>> coarser;
        LaplacianLevel* coarsest = &base;
        // Three calls give four levels; the expectations require the base to end with index 3 and
        // the coarsest with 0.
        for (int i = 1; i < 4; ++i) {
            coarser.push_back(coarsest->create_subsequent_level());
            coarsest = coarser.back().get();
        }
        EXPECT_EQ(base.index, 3);
        EXPECT_EQ(coarser[0]->index, 2);
        EXPECT_EQ(coarser[2]->index, 0);
        // Halving rounds down: 37 -> 18 -> 9 -> 4 and 23 -> 11 -> 5 -> 2.
        EXPECT_EQ(coarser[2]->extent.width(), 4);
        EXPECT_EQ(coarser[2]->extent.height(), 2);
        EXPECT_EQ(coarser[0]->finer, &base);
        // No mask on the base level: no mask on any level.
        for (const auto& level : coarser) EXPECT_EQ(level->mask.state->data, nullptr);

        // Spoil the finer heights: the rebuild must not read them.
        queue.fill(base.heights.state->data, 1.0e9f, base.heights.state->range.size());
        Parameters p{};
        p.detail_scale = 1.0f;
        // Reverse iteration starts at the coarsest level, so each finer level is rebuilt before it
        // is used and the base is written last; with detail_scale 1 it must match the original
        // heights.
        for (auto it = coarser.rbegin(); it != coarser.rend(); ++it) (*it)->reconstruct_previous_level(p);
        const std::vector<float> rebuilt = read(base.heights);
        for (std::size_t i = 0; i < rebuilt.size(); ++i) ASSERT_NEAR(rebuilt[i], original[i], 1e-4f) << "cell " << i;
    }
}

TEST_P(ShaperLevels, DetailScaleZeroRebuildsTheDoubledCoarseLevel) {
    const int width = 8, height = 6;
    std::vector<float> host(static_cast<std::size_t>(width) * height, 5.0f);
    std::vector<float> mask(host.size(), 0.5f);
    // An 8 x 6 grid has a 4 x 3 coarse level, hence the 12 mask cells and 12 filled heights below.
    LaplacianLevel base(queue, sycl::range<2>(height, width), host.data(), mask.data());
    std::unique_ptr<LaplacianLevel> coarse = base.create_subsequent_level();
    ASSERT_NE(coarse->mask.state->data, nullptr);
    EXPECT_EQ(read(coarse->mask), std::vector<float>(12, 0.5f));
    EXPECT_EQ(read(base.detail), std::vector<float>(host.size(), 0.0f));  // constant grid: no detail
    queue.fill(coarse->heights.state->data, 2.0f, 12);
    Parameters p{};
    p.detail_scale = 0.0f;
    // With detail_scale 0 no detail is added back, so every base cell takes the coarse value 2.
    coarse->reconstruct_previous_level(p);
    EXPECT_EQ(read(base.heights), std::vector<float>(host.size(), 2.0f));
}

// Runs every test once per device, with Cpu or SimulatedGpu as the name suffix.
INSTANTIATE_TEST_SUITE_P(Devices, ShaperLevels, testing::Values(Device::cpu, Device::gpu),
                         [](const testing::TestParamInfo<Device>& info) {
                             return info.param == Device::cpu ? "Cpu" : "SimulatedGpu";
                         });

}  // namespace
}  // namespace thermal_shaper
