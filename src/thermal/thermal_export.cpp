// The host's thermal weathering operation.
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/queue_handle.hpp"
#include "thermal/thermal_parameters.hpp"
#include "thermal/thermal_simulation.hpp"

#include <orvo/thermal.h>

#include <cstddef>
#include <cstring>

// The host's record and the library's must agree byte for byte.
static_assert(sizeof(ThermalParameters) == sizeof(thermal::Parameters));
static_assert(offsetof(ThermalParameters, width) == offsetof(thermal::Parameters, width));
static_assert(offsetof(ThermalParameters, height) == offsetof(thermal::Parameters, height));
static_assert(offsetof(ThermalParameters, amount) == offsetof(thermal::Parameters, amount));
static_assert(offsetof(ThermalParameters, weathering_rate) == offsetof(thermal::Parameters, weathering_rate));
static_assert(offsetof(ThermalParameters, weathering_character) ==
              offsetof(thermal::Parameters, weathering_character));
static_assert(offsetof(ThermalParameters, talus_angle) == offsetof(thermal::Parameters, talus_angle));
static_assert(offsetof(ThermalParameters, feature_size) == offsetof(thermal::Parameters, feature_size));
static_assert(offsetof(ThermalParameters, world_size) == offsetof(thermal::Parameters, world_size));
static_assert(offsetof(ThermalParameters, height_scale) == offsetof(thermal::Parameters, height_scale));
static_assert(offsetof(ThermalParameters, transit_loss) == offsetof(thermal::Parameters, transit_loss));
static_assert(offsetof(ThermalParameters, use_weathering_mask) ==
              offsetof(thermal::Parameters, use_weathering_mask));
static_assert(offsetof(ThermalParameters, use_loss_mask) == offsetof(thermal::Parameters, use_loss_mask));

ORVO_API ExportStatus ThermalSimulation(QueueHandle queue, float* heights, float* loose, float* weathered,
                                        float* weathering_mask, float* loss_mask,
                                        const ThermalParameters* parameters, const HostCallbacks* callbacks) {
    // The three result grids and the record are required; refused before anything is announced.
    if (queue == nullptr || heights == nullptr || loose == nullptr || weathered == nullptr || parameters == nullptr)
        return ORVO_STATUS_FAILURE;
    thermal::Parameters p;
    std::memcpy(&p, parameters, sizeof p);

    return run_guarded(queue, grid_estimate(p.width, p.height, 68), callbacks, file_callbacks, [&]() -> bool {
        thermal::Thermal simulation(queue_from_handle(queue), heights, loose, weathered, weathering_mask, loss_mask,
                                    &p, callbacks, file_callbacks);
        simulation.run();
        return simulation.cancelled;
    });
}
