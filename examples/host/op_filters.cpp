// The filters and generators on the terrain: a median of radius 4 over a square crop, dome stamps
// scattered over the terrain with their id map, and a cellular rendition of the normalised
// terrain with its cell values.
#include "operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Filters the left side × side square of the terrain in place, with side the smaller of width and
// height. For example, a 403 × 344 terrain gives side 344, and the rightmost 59 columns are left
// out.
bool run_median(const ExampleContext& context) {
    const auto median = context.library.symbol<decltype(&MedianFilter)>("MedianFilter");
    const Terrain& terrain = context.terrain;
    const int side = std::min(terrain.width, terrain.height);
    std::vector<float> crop(static_cast<std::size_t>(side) * side);
    // Source rows step by terrain.width and crop rows by side, so each row copies only its first
    // side values.
    for (int y = 0; y < side; ++y)
        std::copy_n(terrain.heights.begin() + static_cast<std::ptrdiff_t>(y) * terrain.width, side,
                    crop.begin() + static_cast<std::ptrdiff_t>(y) * side);
    // In order: the grid side, radius 4 and two passes.
    const MedianFilterParameters parameters{static_cast<std::uint32_t>(side), 4, 2};  // radius 4, two passes
    if (median(context.queue, crop.data(), &parameters) != ORVO_STATUS_OK) return false;
    context.write_image("median_heights", crop.data(), side, side);
    return true;
}

// One 24 × 24 dome is stamped at 200 scattered places into a copy of the heights, together with an
// id map.
bool run_stamps(const ExampleContext& context) {
    const auto populate = context.library.symbol<decltype(&StampInstancer_Populate)>("StampInstancer_Populate");
    const Terrain& terrain = context.terrain;
    constexpr int stamp = 24;
    // One dome, 30 m high, transparent outside its circle.
    std::vector<float> dome(stamp * stamp);
    for (int y = 0; y < stamp; ++y)
        for (int x = 0; x < stamp; ++x) {
            // Centring on 11.5 makes the dome symmetric over pixels 0 to 23, and dividing by 12
            // puts the rim at d2 = 1. Corner pixel (0,0) has d2 ≈ 1.84 and gets 0, while pixel
            // (11,11) reaches about 30.
            const float dx = (x - 11.5f) / 12.0f, dy = (y - 11.5f) / 12.0f, d2 = dx * dx + dy * dy;
            dome[static_cast<std::size_t>(y) * stamp + x] = d2 < 1.0f ? 30.0f * std::sqrt(1.0f - d2) : 0.0f;
        }
    std::vector<StampInstance> instances;
    // A linear congruential step that wraps modulo 2^32, with a fixed seed so the same places come
    // out on every run.
    std::uint32_t s = 2024u;
    for (int i = 0; i < 200; ++i) {
        s = s * 1664525u + 1013904223u;
        // The top 16 bits divided by 65536 give a fraction in [0, 1). For example, 32768 puts the
        // stamp at half the width.
        const float x = static_cast<float>(s >> 16) / 65536.0f * static_cast<float>(terrain.width);
        s = s * 1664525u + 1013904223u;
        const float y = static_cast<float>(s >> 16) / 65536.0f * static_cast<float>(terrain.height);
        instances.push_back({x, y, 0u, 0.0f});
    }
    const StampInstancerParameters parameters{terrain.width, terrain.height, stamp, stamp, stamp, stamp,
                                              static_cast<int>(instances.size())};
    // The terrain stays unchanged, and ids start at 0 everywhere.
    std::vector<float> heights = terrain.heights, ids(heights.size(), 0.0f);
    if (populate(context.queue, heights.data(), ids.data(), dome.data(), instances.data(), &parameters,
                 &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("stamps_heights", heights.data());
    context.write_image("stamps_ids", ids.data());
    return true;
}

// Heights are mapped to 0.1 to 0.9 before rendering. When the terrain is flat the range falls back
// to 1, so every cell becomes 0.1.
bool run_cellular(const ExampleContext& context) {
    const auto render = context.library.symbol<decltype(&Cellular3D_Render)>("Cellular3D_Render");
    const Terrain& terrain = context.terrain;
    const auto [lowest, highest] = std::minmax_element(terrain.heights.begin(), terrain.heights.end());
    const float range = *highest > *lowest ? *highest - *lowest : 1.0f;
    std::vector<float> heights(terrain.heights.size()), values(heights.size());
    // The lowest cell gives 0.1, the highest 0.9, and a cell halfway between gives 0.5.
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = 0.1f + 0.8f * (terrain.heights[i] - *lowest) / range;

    Cellular3DParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.scale = 24.0f;  // cells per unit of extent
    parameters.shrink = 0.08f;
    parameters.extent_x = 1.0f;
    // Keeps the grid's aspect ratio. For example, 344 / 403 ≈ 0.854.
    parameters.extent_y = static_cast<float>(terrain.height) / static_cast<float>(terrain.width);
    parameters.extent_z = 0.5f;
    parameters.jitter_x = parameters.jitter_y = parameters.jitter_z = 0.9f;
    parameters.seed = 11;
    parameters.z_divisor = parameters.z_multiplier = 1.0f;
    if (render(context.queue, heights.data(), nullptr, values.data(), &parameters, &context.callbacks) !=
        ORVO_STATUS_OK)
        return false;
    context.write_image("cellular_heights", heights.data());
    context.write_image("cellular_values", values.data());
    return true;
}

}  // namespace

bool run_filters(const ExampleContext& context) {
    // Stops at the first failure, so any later filters neither run nor write images.
    return run_median(context) && run_stamps(context) && run_cellular(context);
}
