// Shade as a host reaches it: through the deliverable loaded with dlopen, with arrays and a
// record a test can switch off one by one.
#pragma once

#include "host_library.hpp"
#include "queue_test.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace shade_test {

// Loaded once per process; throws when the library or a symbol is missing.
const test_host::OperationExports<decltype(&::Shade)>& library();

using test_host::recorded;
using test_host::recording_callbacks;

// Sun and sky on, no shadows, no ambient occlusion; one unit of terrain per cell, simple colours.
LightingParameters sun_and_sky(int width, int height);

// A rough terrain: a cone on rolling ground.
std::vector<float> terrain(int width, int height);

// The arrays of a call in the export's order.
enum Slot {
    heights_slot,
    diffuse_slot,
    sun_visibility_slot,
    ambient_occlusion_slot,
    color_r_slot,
    color_g_slot,
    color_b_slot,
    multiplier_r_slot,
    multiplier_g_slot,
    multiplier_b_slot
};

// The ten arrays of a call, each owned here; a test marks the ones it passes as null.
struct Arrays {
    explicit Arrays(const std::vector<float>& heights, float fill = 0.0f);

    std::vector<float> heights, diffuse, sun_visibility, ambient_occlusion, color_r, color_g, color_b, multiplier_r,
        multiplier_g, multiplier_b;
    bool missing[10] = {};  // by Slot: passed as null

    float* pointer(int slot);
    ExportStatus shade(QueueHandle queue, const LightingParameters* p, const HostCallbacks* callbacks);
};

// The shared queue fixture (queue_test.hpp) with a call that must succeed.
class QueueTest : public test_host::QueueTest {
protected:
    // Shade on `heights` with every other array filled with -9 beforehand; the call must succeed.
    Arrays shaded(const LightingParameters& p, const std::vector<float>& heights);
};

}  // namespace shade_test
