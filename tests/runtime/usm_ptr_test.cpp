// Device arrays: uploads, sharing on CPUs, copy-back once when the last handle ends, and the
// host views in each mode.
#include "boundary_host.hpp"

#include "runtime/device_callbacks.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/usm_ptr.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {
HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

// Every element type and dimension the operations use, with the views they make.
template class usm_ptr<float, 2>;
template class usm_ptr<float, 1>;
template class usm_ptr<unsigned, 2>;
template class usm_ptr<unsigned, 1>;
template class usm_ptr<int, 2>;
template class usm_ptr<std::uint64_t, 1>;
template class usm_ptr<sycl::vec<float, 2>, 2>;
template class usm_ptr<sycl::vec<float, 3>, 1>;
template class usm_ptr<sycl::vec<unsigned, 3>, 1>;
template class usm_ptr<sycl::vec<float, 3>, 2>;
template class usm_host_accessor<unsigned, 1>;
template class usm_host_accessor<std::uint64_t, 1>;
template class usm_host_accessor<sycl::vec<float, 3>, 1>;
template class usm_host_accessor<sycl::vec<unsigned, 3>, 1>;
static_assert(sizeof(sycl::vec<float, 3>) == 16 && sizeof(sycl::vec<unsigned, 3>) == 16);

namespace {

using Events = std::vector<std::string>;

class DeviceArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_devices();
        pinned_memory_pools.clear();
        host_log(0).clear();
        host_log(1).clear();
        memory_probe_active = false;
        // Asynchronous errors reach record 1, as after CreateSyclQueue with it.
        device_file_callbacks() = recording_callbacks(1);
    }
    void TearDown() override {
        device_file_callbacks() = default_host_callbacks();
        pinned_memory_pools.clear();
        reset_devices();
    }

    // The device contents of a handle, read through the queue.
    template <class T, int N>
    static std::vector<T> device_contents(const usm_ptr<T, N>& a) {
        std::vector<T> out(a.state->range.size());
        a.state->queue.memcpy(out.data(), a.state->data, out.size() * sizeof(T)).wait();
        return out;
    }

    static void add_one(usm_ptr<float, 2>& a) {
        float* data = a.state->data;
        a.state->queue.parallel_for(a.state->range, [=](sycl::item<2> it) { data[it.get_linear_id()] += 1.0f; });
    }
};

TEST_F(DeviceArrayTest, HostArrayHandles) {
    struct Case {
        bool gpu, share, copy_back;
    };
    for (const Case& c : {Case{false, true, true}, Case{false, false, true}, Case{false, false, false},
                          Case{true, true, true}, Case{true, true, false}, Case{true, false, true}}) {
        SCOPED_TRACE(testing::Message() << "gpu " << c.gpu << " share " << c.share << " copy_back " << c.copy_back);
        sycl::queue q = c.gpu ? gpu_queue() : cpu_queue();
        const bool shared = !c.gpu && c.share;
        std::vector<float> host(4 * 6);
        std::iota(host.begin(), host.end(), 0.0f);
        const std::vector<float> before = host;
        std::vector<float> after = host;
        for (float& v : after) v += 1.0f;
        {
            usm_ptr<float, 2> first(sycl::range<2>(4, 6), q, host.data(), c.copy_back, c.share);
            const auto& st = *first.state;
            EXPECT_EQ(st.data == host.data(), shared);
            EXPECT_EQ(st.owns, !shared);
            EXPECT_EQ(st.host, !shared && c.copy_back ? host.data() : nullptr);
            EXPECT_EQ(st.is_cpu, !c.gpu);
            EXPECT_EQ(device_contents(first), before);  // uploaded (or the host array itself)

            usm_ptr<float, 2> second = first;
            add_one(second);
            q.wait();
            EXPECT_EQ(host, shared ? after : before);
            first = usm_ptr<float, 2>();  // one of the two handles ends: nothing happens yet
            EXPECT_EQ(host, shared ? after : before);
        }
        EXPECT_EQ(host, shared || c.copy_back ? after : before);
        if (c.gpu) {
            EXPECT_EQ(hostsycl::control::device_memory_in_use(q.get_device()), 0u);
        }
    }
}

TEST_F(DeviceArrayTest, EmptyHandles) {
    sycl::queue q = gpu_queue();
    float cell = 5.0f;
    // An allocating handle with nothing to allocate neither waits nor raises pending errors.
    hostsycl::control::record_async_error(q, {.kind = hostsycl::control::fault_kind::sycl_error, .text = "pending"});
    usm_ptr<float, 1> fresh(sycl::range<1>(0), q);
    EXPECT_TRUE(host_log(1).events.empty());
    // A null host array: nothing allocated, owned or copied back, range kept; the constructor
    // still waits and hands the pending errors to the handler.
    usm_ptr<float, 2> missing(sycl::range<2>(8, 8), q, nullptr, true, true);
    EXPECT_EQ(host_log(1).events, (Events{"error Caught asynchronous SYCL exception: pending"}));
    EXPECT_EQ(missing.state->data, nullptr);
    EXPECT_EQ(missing.state->host, nullptr);
    EXPECT_FALSE(missing.state->owns);
    EXPECT_EQ(missing.state->range, sycl::range<2>(8, 8));
    // An extent of 0: no allocation, nothing to free.
    usm_ptr<float, 2> empty(sycl::range<2>(0, 8), q, &cell, true, false);
    EXPECT_EQ(empty.state->data, nullptr);
    EXPECT_EQ(fresh.state->data, nullptr);
    EXPECT_EQ(hostsycl::control::device_memory_in_use(q.get_device()), 0u);
    empty = {};
    EXPECT_EQ(cell, 5.0f);
}

TEST_F(DeviceArrayTest, ViewsOnAGraphicsProcessor) {
    for (bool pinned : {true, false}) {
        SCOPED_TRACE(pinned ? "pinned pool" : "no USM host allocations: ordinary staging");
        sycl::queue q = gpu_queue({.usm_host_allocations = pinned});
        std::vector<unsigned> values(16, 7u);
        usm_ptr<unsigned, 1> sevens(sycl::range<1>(16), q, values.data(), false, true);
        std::fill(values.begin(), values.end(), 9u);
        usm_ptr<unsigned, 1> nines(sycl::range<1>(16), q, values.data(), false, true);
        {
            // read: filled from the device, not copied back.
            usm_host_accessor<unsigned, 1> view(sevens, sycl::access_mode::read);
            ASSERT_NE(view.get(), nullptr);
            EXPECT_NE(view.get(), sevens.state->data);
            EXPECT_EQ(view.count, 16u);
            EXPECT_EQ(std::vector<unsigned>(view.get(), view.get() + 16), std::vector<unsigned>(16, 7u));
            view.get()[0] = 100;
        }
        EXPECT_EQ(device_contents(sevens), std::vector<unsigned>(16, 7u));
        {
            // write: not filled (with the pool the block of sevens comes back, still holding
            // them), and the whole block goes to the device at the end.
            usm_host_accessor<unsigned, 1> view(nines, sycl::access_mode::write);
            if (pinned) {
                EXPECT_EQ(view.get()[1], 7u);
            }
            for (unsigned i = 0; i < 16; ++i) view.get()[i] = i;
        }
        std::vector<unsigned> ramp(16);
        std::iota(ramp.begin(), ramp.end(), 0u);
        EXPECT_EQ(device_contents(nines), ramp);
        {
            // read_write: filled and copied back.
            usm_host_accessor<unsigned, 1> view(nines, sycl::access_mode::read_write);
            EXPECT_EQ(std::vector<unsigned>(view.get(), view.get() + 16), ramp);
            view.get()[3] = 33;
        }
        ramp[3] = 33;
        EXPECT_EQ(device_contents(nines), ramp);

        ASSERT_EQ(pinned_memory_pools.size(), 1u);
        const auto& pool = *pinned_memory_pools.front();
        EXPECT_EQ(pool.enabled, pinned);
        EXPECT_TRUE(pool.in_use.empty());
        EXPECT_EQ(pool.available.size(), pinned ? 1u : 0u);
        pinned_memory_pools.clear();
    }
}

TEST_F(DeviceArrayTest, ViewsOnACpuPointAtTheData) {
    sycl::queue q = cpu_queue();
    std::vector<std::uint64_t> host(8, 3);
    usm_ptr<std::uint64_t, 1> copied(sycl::range<1>(8), q, host.data(), true, false);
    usm_ptr<std::uint64_t, 1> fresh(sycl::range<1>(8), q);
    for (auto mode : {sycl::access_mode::read, sycl::access_mode::write, sycl::access_mode::read_write}) {
        usm_host_accessor<std::uint64_t, 1> a(copied, mode);
        usm_host_accessor<std::uint64_t, 1> b(fresh, mode);
        EXPECT_EQ(a.get(), copied.state->data);
        EXPECT_EQ(b.get(), fresh.state->data);
        EXPECT_FALSE(a.staging);
    }
    EXPECT_TRUE(pinned_memory_pools.empty());
    {
        // What a view writes over a copied array reaches the host when the array ends.
        usm_host_accessor<std::uint64_t, 1> view(copied, sycl::access_mode::read_write);
        view.get()[2] = 42;
    }
    EXPECT_EQ(host[2], 3u);
    copied = {};
    EXPECT_EQ(host[2], 42u);
}

TEST_F(DeviceArrayTest, ViewWithoutHostMemoryThrowsAllocationError) {
    sycl::queue q = gpu_queue({.name = "Simulated GPU"});
    // Far more elements than any host can stage; the array itself holds no device data.
    usm_ptr<unsigned, 1> huge(sycl::range<1>(std::size_t(1) << 61), q, nullptr, false, false);
    try {
        usm_host_accessor<unsigned, 1> view(huge, sycl::access_mode::read);
        ADD_FAILURE() << "no exception";
    } catch (const sycl::exception& e) {
        EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::memory_allocation));
        EXPECT_STREQ(e.what(), "Failed to allocate host memory");
    }
    // Inside the frame that is status 2 with its message.
    const HostCallbacks caller = recording_callbacks(0);
    const ExportStatus status = run_guarded(handle_from_queue(&q), Estimate(0), &caller, file_callbacks, [&] {
        usm_host_accessor<unsigned, 1> view(huge, sycl::access_mode::read);
    });
    EXPECT_EQ(status, ORVO_STATUS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(host_log(0).starting_with("error"),
              (Events{"error Memory allocation error on device Simulated GPU (CUDA): Failed to allocate host memory"}));
}

}  // namespace
