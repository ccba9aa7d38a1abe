// Orvo.AdaptiveCpp and Orvo.oneAPI loaded into one process, as a host that offers both may do:
// each brings its own runtime flavour (no symbol in common), describes the host processor alike
// and computes the same weathering.
#include "orvo_library.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Owns one loaded library and a queue made from it on the "cpu" selector; library is declared
// before queue, so it is loaded before the constructor calls create_queue on it.
struct Loaded {
    explicit Loaded(const char* path) : library(path), queue(library.create_queue("cpu", nullptr)) {}
    ~Loaded() {
        // A null handle from a failed create_queue is not destroyed; the test asserts both handles
        // before it uses them.
        if (queue) library.destroy_queue(queue);
    }
    OrvoLibrary library;
    QueueHandle queue;
};

struct Description {
    std::string backend, vendor, name;
    bool operator==(const Description&) const = default;
};

// Copies the three strings out before free_device_info releases the record, so the result outlives
// it; a null record gives an empty Description.
Description describe(const Loaded& d) {
    DeviceInfo* info = d.library.get_device_info(d.queue);
    if (!info) return {};
    Description out{info->backend, info->vendor, info->name};
    d.library.free_device_info(info);
    return out;
}

// Weathers a 48 x 48 field of sin-cos hills of amplitude 20 once and returns the heights array as
// the call left it; the loose and weathered outputs are discarded.
std::vector<float> weathered_heights(const Loaded& d) {
    constexpr int size = 48;
    std::vector<float> heights(size * size), loose(heights.size()), weathered(heights.size());
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) heights[r * size + c] = 20.0f * std::sin(0.3f * c) * std::cos(0.2f * r);
    ThermalParameters p{};
    p.width = p.height = size;
    p.amount = 0.2f;
    p.weathering_rate = 1.0f;
    p.weathering_character = 0.5f;
    p.talus_angle = 30.0f;
    p.feature_size = p.world_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    p.transit_loss = 0.1f;
    const auto thermal = d.library.symbol<decltype(&ThermalSimulation)>("ThermalSimulation");
    EXPECT_EQ(thermal(d.queue, heights.data(), loose.data(), weathered.data(), nullptr, nullptr, &p, nullptr),
              ORVO_STATUS_OK);
    return heights;
}

TEST(DeliverablesSideBySide, DescribeTheHostProcessorAlikeAndWeatherAlike) {
    const Loaded adaptivecpp(ORVO_ADAPTIVECPP_LIBRARY);
    const Loaded oneapi(ORVO_ONEAPI_LIBRARY);
    ASSERT_NE(adaptivecpp.queue, nullptr);
    ASSERT_NE(oneapi.queue, nullptr);
    // Different addresses show that each library resolved its own ThermalSimulation rather than
    // both binding one copy.
    ASSERT_NE(adaptivecpp.library.symbol<void*>("ThermalSimulation"), oneapi.library.symbol<void*>("ThermalSimulation"));

    const Description host = describe(adaptivecpp);
    EXPECT_EQ(host.backend, "Native");
    EXPECT_FALSE(host.name.empty());
    EXPECT_EQ(describe(oneapi), host);

    const std::vector<float> a = weathered_heights(adaptivecpp);
    const std::vector<float> b = weathered_heights(oneapi);
    ASSERT_EQ(a.size(), b.size());
    // Plain float equality, so the two flavours must agree exactly in every cell.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "cell " << i;
}

}  // namespace
