/*
 * Builds what the Shade tests share: the export loaded once, a parameter record with sun and sky
 * on, a rough height field and ten owned arrays for a call. Arrays::shade turns each slot into a
 * pointer, or null where the test marked it missing, and passes them in slot order.
 * QueueTest::shaded fills every output with -9 first and expects the call to succeed.
 */
#include "shade_library.hpp"

#include <cmath>

namespace shade_test {

const test_host::OperationExports<decltype(&::Shade)>& library() {
    // Function-local static: loaded on the first call and reused for the rest of the process.
    static const test_host::OperationExports<decltype(&::Shade)> loaded("Shade");
    return loaded;
}

LightingParameters sun_and_sky(int width, int height) {
    LightingParameters p{};
    p.width = width;
    p.height = height;
    // A terrain size equal to the width gives one unit of terrain per cell.
    p.terrain_size = static_cast<float>(width);
    p.height_scale = 1.0f;
    p.sun_direction[0] = 0.5f;
    p.sun_direction[1] = -0.3f;
    p.sun_direction[2] = 0.8f;
    p.ao_subdivisions = 2;
    p.hybrid_ao_subdivisions = 2;
    p.hybrid_ao_levels = 2;
    p.intensity = 1.25f;
    p.sun_intensity = 0.9f;
    p.sky_intensity = 0.35f;
    p.sun_color[0] = 1.0f;
    p.sun_color[1] = 0.9f;
    p.sun_color[2] = 0.7f;
    p.sky_color[0] = 0.5f;
    p.sky_color[1] = 0.7f;
    p.sky_color[2] = 1.1f;
    p.output_multiplier = 0.8f;
    p.sun_enabled = 1;
    p.sky_enabled = 1;
    return p;
}

std::vector<float> terrain(int width, int height) {
    std::vector<float> h;
    h.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The cone's centre sits at 45% of the width and 55% of the height; a 24x17 grid puts
            // it at (10.8, 9.35).
            const float dx = static_cast<float>(x) - 0.45f * width, dy = static_cast<float>(y) - 0.55f * height;
            // Peak 30, falling 2 per cell of distance, so it reaches 0 at a radius of 15 cells.
            const float cone = std::fmax(0.0f, 30.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
            h.push_back(cone + 3.0f * std::sin(0.3f * x) * std::cos(0.2f * y));
        }
    return h;
}

Arrays::Arrays(const std::vector<float>& h, float fill)
    : heights(h),
      diffuse(h.size(), fill),
      sun_visibility(h.size(), fill),
      ambient_occlusion(h.size(), fill),
      color_r(h.size(), fill),
      color_g(h.size(), fill),
      color_b(h.size(), fill),
      multiplier_r(h.size(), fill),
      multiplier_g(h.size(), fill),
      multiplier_b(h.size(), fill) {}

float* Arrays::pointer(int slot) {
    // This order must match the Slot enum and the export's parameter order; slot is expected in
    // 0..9.
    std::vector<float>* const all[10] = {&heights, &diffuse,      &sun_visibility, &ambient_occlusion, &color_r,
                                         &color_g, &color_b,      &multiplier_r,   &multiplier_g,      &multiplier_b};
    return missing[slot] ? nullptr : all[slot]->data();
}

ExportStatus Arrays::shade(QueueHandle queue, const LightingParameters* p, const HostCallbacks* callbacks) {
    float* a[10];
    for (int slot = 0; slot < 10; ++slot) a[slot] = pointer(slot);
    return library().call(queue, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], p, callbacks);
}

Arrays QueueTest::shaded(const LightingParameters& p, const std::vector<float>& heights) {
    Arrays a(heights, -9.0f);
    EXPECT_EQ(a.shade(queue, &p, nullptr), ORVO_STATUS_OK);
    return a;
}

}  // namespace shade_test
