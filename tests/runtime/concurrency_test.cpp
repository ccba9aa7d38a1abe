// Host threads calling the library at once, each operation on its own queue, through the real
// shared library: the results equal those of the same calls made one after the other, each call
// keeps its own callbacks record, memory announcements and asynchronous errors, and the device
// exports may run meanwhile on a third thread.
#include "host_library.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The device exports come with the loader; the two operations are looked up here.
struct Library {
    const OrvoLibrary& loaded = test_host::library();
    decltype(&::CreateSyclQueue) create_queue = loaded.create_queue;
    decltype(&::DestroySyclQueue) destroy_queue = loaded.destroy_queue;
    decltype(&::GetDevices) get_devices = loaded.get_devices;
    decltype(&::FreeDevices) free_devices = loaded.free_devices;
    decltype(&::GetDeviceInfo) get_device_info = loaded.get_device_info;
    decltype(&::FreeDeviceInfo) free_device_info = loaded.free_device_info;
    decltype(&::ThermalSimulation) weather = loaded.symbol<decltype(&::ThermalSimulation)>("ThermalSimulation");
    decltype(&::ThermalShaper_Process) shape = loaded.symbol<decltype(&::ThermalShaper_Process)>("ThermalShaper_Process");
};

const Library& library() {
    static const Library lib;
    return lib;
}

// A one-shot signal between threads; a wait that times out fails the test instead of hanging.
class Signal {
public:
    void raise() {
        std::lock_guard<std::mutex> lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// The callbacks of one host thread. The host's callbacks are plain functions, so each thread
// gets its own set through the template argument. Everything is written by the calling thread
// and read by the test after it has joined that thread.
template <int Thread>
struct Host {
    static inline std::vector<std::string> events;
    static inline std::function<void(double)> on_progress;  // runs inside progress, may block

    static void progress(double percent) {
        if (on_progress) on_progress(percent);
    }
    static bool cancel() { return false; }
    static void text(const char*) {}
    static void nothing() {}
    static void error(const char* text) { events.push_back(std::string("error ") + text); }
    static void reserved(size_t bytes) { events.push_back("reserved " + std::to_string(bytes)); }
    static void released(size_t bytes) { events.push_back("released " + std::to_string(bytes)); }
    static int zero() { return 0; }

    static HostCallbacks callbacks() {
        return HostCallbacks{&progress, &cancel, &text, &nothing, &error, &reserved, &released, &zero};
    }
    static void clear() {
        events.clear();
        on_progress = nullptr;
    }
};
using WeatherHost = Host<0>;
using ShapeHost = Host<1>;

// Messages of the device layer (the asynchronous errors of every queue) go to the record of the
// last CreateSyclQueue, which the test makes before any thread starts.
std::vector<std::string> device_messages;
std::mutex device_messages_mutex;
void device_error(const char* text) {
    std::lock_guard<std::mutex> lock(device_messages_mutex);
    device_messages.emplace_back(text);
}

std::vector<float> rough_terrain(int width, int height, float phase) {
    std::vector<float> h(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = static_cast<float>(x) - 0.4f * width, dy = static_cast<float>(y) - 0.6f * height;
            h[static_cast<std::size_t>(y) * width + x] = std::fmax(0.0f, 25.0f - 2.0f * std::sqrt(dx * dx + dy * dy)) +
                                                          3.0f * std::sin(0.3f * x + phase) * std::cos(0.2f * y);
        }
    return h;
}

// Small grids, so that the test stays quick under the thread sanitizer.
constexpr int weather_width = 48, weather_height = 40;
constexpr int shape_width = 56, shape_height = 36;

struct Weathering {
    std::vector<float> heights = rough_terrain(weather_width, weather_height, 0.0f);
    std::vector<float> loose = std::vector<float>(heights.size(), 0.0f);
    std::vector<float> weathered = std::vector<float>(heights.size(), 0.0f);
    ExportStatus status = -1;

    void run(QueueHandle queue) {
        ThermalParameters p{};
        p.width = weather_width;
        p.height = weather_height;
        p.amount = 0.02f;
        p.weathering_rate = 3.0f;
        p.weathering_character = 0.6f;
        p.talus_angle = 30.0f;
        p.feature_size = 8.0f;
        p.world_size = static_cast<float>(weather_width);
        p.height_scale = 1.0f;
        p.transit_loss = 0.3f;
        const HostCallbacks callbacks = WeatherHost::callbacks();
        status = library().weather(queue, heights.data(), loose.data(), weathered.data(), nullptr, nullptr, &p,
                                   &callbacks);
    }
};

struct Shaping {
    std::vector<float> heights = rough_terrain(shape_width, shape_height, 1.0f);
    ExportStatus status = -1;

    void run(QueueHandle queue) {
        ThermalShaperParameters p{};
        p.width = shape_width;
        p.height = shape_height;
        p.height_scale = 0.05f;
        p.world_size = static_cast<float>(shape_width);
        p.level_scale = 0.1f;
        p.blend = 1.0f;
        p.strength = 0.5f;
        p.detail_scale = 1.0f;
        const HostCallbacks callbacks = ShapeHost::callbacks();
        status = library().shape(queue, heights.data(), nullptr, &p, &callbacks);
    }
};

// The record every CreateSyclQueue of these tests stores.
HostCallbacks device_record() {
    HostCallbacks device{};
    device.error = &device_error;
    return device;
}

// A host thread that lists devices and makes, describes and destroys queues of its own.
int device_layer_round() {
    const Library& lib = library();
    int problems = 0;
    DeviceInfo* records = nullptr;
    uint32_t count = 0;
    lib.get_devices(&records, &count);
    problems += count == 0;
    lib.free_devices(records);
    const HostCallbacks device = device_record();
    QueueHandle queue = lib.create_queue("cpu", &device);
    problems += queue == nullptr;
    if (DeviceInfo* info = lib.get_device_info(queue)) lib.free_device_info(info);
    else ++problems;
    lib.destroy_queue(queue);
    return problems;
}

class ConcurrentOperations : public ::testing::Test {
protected:
    void SetUp() override {
        hostsycl::control::reset();
        const HostCallbacks device = device_record();
        weather_queue = library().create_queue("cpu", &device);
        shape_queue = library().create_queue("cpu", &device);
        ASSERT_NE(weather_queue, nullptr);
        ASSERT_NE(shape_queue, nullptr);
        device_messages.clear();
        WeatherHost::clear();
        ShapeHost::clear();
    }
    void TearDown() override {
        library().destroy_queue(weather_queue);
        library().destroy_queue(shape_queue);
        hostsycl::control::reset();
        WeatherHost::clear();
        ShapeHost::clear();
    }

    QueueHandle weather_queue = nullptr;
    QueueHandle shape_queue = nullptr;
};

TEST_F(ConcurrentOperations, TwoThreadsOnTwoQueuesGiveTheSequentialResults) {
    Weathering weather_alone;
    Shaping shape_alone;
    weather_alone.run(weather_queue);
    shape_alone.run(shape_queue);
    ASSERT_EQ(weather_alone.status, 0);
    ASSERT_EQ(shape_alone.status, 0);
    ASSERT_NE(shape_alone.heights, rough_terrain(shape_width, shape_height, 1.0f)) << "the shaping did nothing";
    const std::vector<std::string> weather_events = WeatherHost::events;
    const std::vector<std::string> shape_events = ShapeHost::events;
    ASSERT_EQ(weather_events.size(), 2u);  // reserved, released
    WeatherHost::events.clear();
    ShapeHost::events.clear();

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Weathering weather;
        Shaping shape;
        int device_problems = 0;
        std::thread weather_thread([&] { weather.run(weather_queue); });
        std::thread shape_thread([&] { shape.run(shape_queue); });
        std::thread device_thread([&] { device_problems = device_layer_round(); });
        weather_thread.join();
        shape_thread.join();
        device_thread.join();

        EXPECT_EQ(device_problems, 0);
        EXPECT_EQ(weather.status, 0);
        EXPECT_EQ(shape.status, 0);
        // Bit for bit: the same kernels on the same inputs.
        EXPECT_EQ(0, std::memcmp(weather.heights.data(), weather_alone.heights.data(), weather.heights.size() * 4));
        EXPECT_EQ(0, std::memcmp(weather.loose.data(), weather_alone.loose.data(), weather.loose.size() * 4));
        EXPECT_EQ(0, std::memcmp(weather.weathered.data(), weather_alone.weathered.data(), weather.weathered.size() * 4));
        EXPECT_EQ(0, std::memcmp(shape.heights.data(), shape_alone.heights.data(), shape.heights.size() * 4));
        // Each call announced and released its own budget through its own record.
        EXPECT_EQ(WeatherHost::events, weather_events);
        EXPECT_EQ(ShapeHost::events, shape_events);
        WeatherHost::events.clear();
        ShapeHost::events.clear();
    }
    EXPECT_TRUE(device_messages.empty());
}

// One call's asynchronous error must neither vanish nor fail the other call, whichever way the
// two frames interleave. The weathering's queue holds an error before the call starts; it is
// raised at the weathering's first progress report, where that thread then waits for the
// shaping on the other thread to finish.
struct Interleaving {
    const char* name;
    // true: the shaping starts only once the error has been raised (its frame clears its flag
    // afterwards); false: the shaping starts first and waits at its first report until the
    // error has been raised on the other thread (it cleared its flag before).
    bool shaping_after_error;
};

void PrintTo(const Interleaving& order, std::ostream* out) { *out << order.name; }

class ConcurrentErrors : public ConcurrentOperations, public ::testing::WithParamInterface<Interleaving> {};

TEST_P(ConcurrentErrors, StayWithTheCallWhoseQueueRaisedThem) {
    const Interleaving order = GetParam();
    Signal error_raised, shaping_started, shaping_done;

    hostsycl::control::record_async_error(*static_cast<sycl::queue*>(weather_queue),
                                          {hostsycl::control::fault_kind::sycl_error, "lost device", sycl::errc::runtime});
    bool weather_waited = false;
    WeatherHost::on_progress = [&](double percent) {
        if (percent <= 0.0 || weather_waited) return;
        weather_waited = true;
        error_raised.raise();
        EXPECT_TRUE(shaping_done.wait());
    };
    if (!order.shaping_after_error) {
        ShapeHost::on_progress = [&](double) {
            shaping_started.raise();
            EXPECT_TRUE(error_raised.wait());
        };
    }

    Weathering weather;
    Shaping shape;
    std::thread shape_thread;
    auto start_shaping = [&] {
        shape_thread = std::thread([&] {
            shape.run(shape_queue);
            shaping_done.raise();
        });
    };
    if (!order.shaping_after_error) {
        start_shaping();
        ASSERT_TRUE(shaping_started.wait());
    }
    std::thread weather_thread([&] { weather.run(weather_queue); });
    if (order.shaping_after_error) {
        ASSERT_TRUE(error_raised.wait());
        start_shaping();
    }
    weather_thread.join();
    shape_thread.join();

    EXPECT_TRUE(weather_waited);
    EXPECT_EQ(weather.status, ORVO_STATUS_FAILURE);
    EXPECT_EQ(shape.status, ORVO_STATUS_OK);
    EXPECT_EQ(device_messages, std::vector<std::string>{"Caught asynchronous SYCL exception: lost device"});
}

INSTANTIATE_TEST_SUITE_P(Orders, ConcurrentErrors,
                         ::testing::Values(Interleaving{"ShapingAfterTheError", true},
                                           Interleaving{"ShapingAroundTheError", false}),
                         [](const ::testing::TestParamInfo<Interleaving>& info) { return info.param.name; });

}  // namespace
