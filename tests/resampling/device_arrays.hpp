// Moving test grids into and out of device arrays and buffers, and the devices the
// resampling tests run on: the host processor and a simulated graphics processor.
#pragma once

#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "resampling/grid_reference.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/usm_ptr.hpp"

namespace resampling_test {

enum class Device { cpu, gpu };

// An in-order queue on the given device.
sycl::queue make_queue(Device device);

inline void PrintTo(Device device, std::ostream* out) { *out << (device == Device::cpu ? "cpu" : "simulated gpu"); }

inline std::string device_label(const testing::TestParamInfo<Device>& info) {
    return info.param == Device::cpu ? "Cpu" : "SimulatedGpu";
}

// A fixture whose tests run once per device.
class OnDevice : public testing::TestWithParam<Device> {
protected:
    void SetUp() override {
        queue = make_queue(GetParam());
        ASSERT_EQ(queue.get_device().is_gpu(), GetParam() == Device::gpu);
    }
    sycl::queue queue;
};

inline usm_ptr<float, 2> upload(sycl::queue& q, Grid& grid) {
    return usm_ptr<float, 2>(sycl::range<2>(grid.rows, grid.cols), q, grid.cells.data(), false, false);
}

inline Grid download(usm_ptr<float, 2>& array) {
    auto& state = *array.state;
    Grid grid(static_cast<int>(state.range[0]), static_cast<int>(state.range[1]));
    state.queue.wait();
    if (!grid.cells.empty()) {
        state.queue.memcpy(grid.cells.data(), state.data, grid.cells.size() * sizeof(float)).wait();
    }
    return grid;
}

// A buffer holding a copy of the grid (the grid itself is left alone).
inline sycl::buffer<float, 2> to_buffer(sycl::queue& q, Grid& grid) {
    return create_buffer(grid.cells.data(), sycl::range<2>(grid.rows, grid.cols), q, false);
}

inline Grid read_buffer(sycl::buffer<float, 2>& buffer) {
    const sycl::range<2> range = buffer.get_range();
    Grid grid(static_cast<int>(range[0]), static_cast<int>(range[1]));
    sycl::host_accessor in(buffer, sycl::read_only);
    for (int y = 0; y < grid.rows; ++y)
        for (int x = 0; x < grid.cols; ++x) grid.at(y, x) = in[sycl::id<2>(y, x)];
    return grid;
}

}  // namespace resampling_test
