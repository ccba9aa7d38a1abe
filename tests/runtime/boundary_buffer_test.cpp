// Buffers over host arrays: the marker for a missing array, use_host_ptr on processors and
// the write-back choice.
#include "boundary_host.hpp"

#include "runtime/create_buffer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test starts and ends with reset_devices(), so a GPU configured by one test cannot still be
// selected in the next.
class BufferTest : public ::testing::Test {
protected:
    void SetUp() override { reset_devices(); }
    void TearDown() override { reset_devices(); }
};

// A record type rather than an arithmetic one, to check that a struct element type gets the same
// one-cell marker for a null host pointer.
struct Constants {
    float a;
    int b;
};

TEST_F(BufferTest, NullHostGivesOneCellMarker) {
    sycl::queue q = cpu_queue();
    for (bool write_back : {false, true}) {
        // The requested 64×32 range is ignored: with a null host pointer the buffer is 1×1 for
        // both write_back values, and it does not use a host pointer.
        auto grid = create_buffer<float, 2>(nullptr, sycl::range<2>(64, 32), q, write_back);
        EXPECT_EQ(grid.get_range(), sycl::range<2>(1, 1));
        EXPECT_FALSE(grid.has_property<sycl::property::buffer::use_host_ptr>());
        auto record = create_buffer<Constants, 1>(nullptr, sycl::range<1>(1), q, write_back);
        EXPECT_EQ(record.get_range(), sycl::range<1>(1));
    }
}

TEST_F(BufferTest, HostArrayReceivesResultsAsTheDeviceAndFlagSay) {
    struct Case {
        const char* what;
        bool gpu;
        bool write_back;
        bool host_changes;  // after the buffer is gone
    };
    const Case cases[] = {
        {"CPU, write back", false, true, true},
        // use_host_ptr: the kernels work in the host array itself.
        {"CPU, no write back", false, false, true},
        {"GPU, write back", true, true, true},
        {"GPU, no write back", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sycl::queue q = c.gpu ? gpu_queue() : cpu_queue();
        std::vector<float> host(3 * 5, 1.0f);
        {
            auto buffer = create_buffer(host.data(), sycl::range<2>(3, 5), q, c.write_back);
            EXPECT_EQ(buffer.get_range(), sycl::range<2>(3, 5));
            // Only the CPU queue wraps the host array in place; on the GPU the buffer has storage
            // of its own.
            EXPECT_EQ(buffer.has_property<sycl::property::buffer::use_host_ptr>(), !c.gpu);
            q.submit([&](sycl::handler& h) {
                sycl::accessor a(buffer, h, sycl::read_write);
                // Each cell adds row*5+col, which is its row-major index, so host[i] ends as 1+i
                // (cell (2,3) is index 13 and becomes 14).
                h.parallel_for(sycl::range<2>(3, 5), [=](sycl::item<2> it) { a[it] += float(it[0] * 5 + it[1]); });
            });
            q.wait();
        }
        // This is checked only after the block has closed, because what the host array holds is
        // settled when the buffer is destroyed.
        for (std::size_t i = 0; i < host.size(); ++i) {
            EXPECT_EQ(host[i], c.host_changes ? 1.0f + float(i) : 1.0f) << i;
        }
    }
}

}  // namespace
