// The direct sun the terrain receives over a summer month (21 June to 20 July) at its own
// latitude, with shadows, as a grey image: bright on slopes facing south, dark in narrow valleys
// and on slopes facing north.
#include "operations.hpp"

#include <vector>

bool run_sun_light(const ExampleContext& context) {
    const auto integrate = context.library.symbol<decltype(&SunLightIntegral)>("SunLightIntegral");
    const Terrain& terrain = context.terrain;

    LightingParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.terrain_size = 75.0f * static_cast<float>(terrain.width);  // cells of about 75 m
    parameters.height_scale = 1.0f;                                        // heights in metres
    parameters.first_day = 172;                                            // 21 June
    parameters.last_day = 201;                                             // 20 July
    parameters.latitude = 36.4f;                                           // the terrain's latitude, north
    parameters.azimuth_offset = 0.0f;                                      // rows run from north to south
    parameters.extinction = 0.2f;                                          // a clear summer sky

    std::vector<float> heights = terrain.heights;
    std::vector<float> exposure(heights.size());
    if (integrate(context.queue, heights.data(), exposure.data(), &parameters, &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("sun_light_summer", exposure.data());
    return true;
}
