// What one batch of flow paths leaves in a cell: its visits, weighted, folded into the flow map
// through a saturating curve, and the working heights raised by the visits.
#pragma once

#include "runtime/deliverable.hpp"

#include <sycl/sycl.hpp>

namespace flow {

// The per-batch constants: the batch weight w and the raise per visit r.
struct BatchStep {
    float weight;
    float raise;
};

// The raise per visit of a record's `raise`, given in units of 0.00001.
inline float raise_per_visit(float raise) { return raise * 1e-5f; }

// v = w x visits; flow += v / 32 / (v + 8) (below 1/32 for v >= 0); filled += visits x r as
// the deliverable contracts it. The caller clears the visits.
template <bool OneApi = deliverable::oneapi>
inline void accumulate_cell(const BatchStep& step, float visits, float& flow_map, float& filled) {
    const float v = step.weight * visits;
    flow_map = v * 0.03125f / (v + 8.0f) + flow_map;
    filled = deliverable::mul_add<OneApi>(visits, step.raise, filled);
}

}  // namespace flow
