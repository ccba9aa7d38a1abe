// The opening step both path-tracing drivers (flow::Flow and color_transport::ColorTransport)
// take before their batches: the host heights copied into the working grid, its pits filled,
// and the run's seeds prepared.
#pragma once

#include "flow/pit_filling.hpp"
#include "flow/seed_batches.hpp"

#include <optional>

namespace flow_common {

// Copies driver.heights into driver.filled, fills its pits (driver.fill_pits(), false when the
// host stopped the filling) and prepares the seeds of the run from driver.seed_mask and
// driver.params; empty when the host stopped the filling or no cell seeds, and the driver then
// returns.
template <class Driver>
std::optional<SeedSet> fill_and_seed(Driver& driver) {
    pit_filling::copy_grid(driver.queue, driver.heights, driver.filled);
    if (!driver.fill_pits()) return std::nullopt;  // the host stopped the filling
    return prepare_seeds(driver.seed_mask, driver.params.width, driver.params.height, driver.params.seed);
}

}  // namespace flow_common
