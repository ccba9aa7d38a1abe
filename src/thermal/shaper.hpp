// Thermal shaping of one heightfield: a Laplacian pyramid over device arrays, shaping passes
// on every level from the coarsest, rebuilt level by level, blended with the input at the end.
#pragma once

#include "runtime/simulation_base.hpp"
#include "thermal/shaper_level.hpp"
#include "thermal/shaper_parameters.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

namespace thermal_shaper {

class ThermalShaper : public SimulationBase {
public:
    // Wraps the host grids (width x height from `parameters`; `mask` may be null and is only
    // read) as the base level. `file_copy` is the callbacks copy of the export's source file.
    ThermalShaper(sycl::queue* queue, float* heights, float* mask, const Parameters* parameters,
                  const HostCallbacks* callbacks, HostCallbacks& file_copy);

    // Runs the whole operation; the shaped heights stand in the base level's heights array.
    void process();

    Parameters parameters;
    sycl::queue* queue;
    LaplacianLevel base_level;
    float level_weight = 64.0f;
    // Fractional part of the level-count argument of this object's run; its levels' pass
    // counts derive from it (one value per call, never shared between calls).
    float level_fraction = 0.0f;

private:
    // The shaping passes of one level, with or without the mask.
    template <int Variant, bool Masked>
    void process_level(LaplacianLevel& level);
};

}  // namespace thermal_shaper
