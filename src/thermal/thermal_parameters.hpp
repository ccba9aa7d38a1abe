// The settings record of thermal weathering, as the host lays it out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace thermal {

struct Parameters {
    std::int32_t width;
    std::int32_t height;
    float amount;                // iterations per level scale with amount x 2560
    float weathering_rate;
    float weathering_character;  // d: sets the convexity weight q and the slope weight r
    float talus_angle;           // degrees
    float feature_size;          // with world_size and width, the depth of the pyramid
    float world_size;
    float height_scale;
    float transit_loss;
    std::uint8_t use_weathering_mask;
    std::uint8_t use_loss_mask;
    std::uint8_t reserved[2];  // never read
};

static_assert(sizeof(Parameters) == 44);
static_assert(offsetof(Parameters, width) == 0);
static_assert(offsetof(Parameters, height) == 4);
static_assert(offsetof(Parameters, amount) == 8);
static_assert(offsetof(Parameters, weathering_rate) == 12);
static_assert(offsetof(Parameters, weathering_character) == 16);
static_assert(offsetof(Parameters, talus_angle) == 20);
static_assert(offsetof(Parameters, feature_size) == 24);
static_assert(offsetof(Parameters, world_size) == 28);
static_assert(offsetof(Parameters, height_scale) == 32);
static_assert(offsetof(Parameters, transit_loss) == 36);
static_assert(offsetof(Parameters, use_weathering_mask) == 40);
static_assert(offsetof(Parameters, use_loss_mask) == 41);
static_assert(offsetof(Parameters, reserved) == 42);

}  // namespace thermal
