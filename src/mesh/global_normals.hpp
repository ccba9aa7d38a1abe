// The unit normals of a height grid in pixel units, one per cell.
#pragma once

#include "runtime/usm_ptr.hpp"

#include <sycl/sycl.hpp>

// A new grid of the heights' shape holding the upward unit normal of every cell by the 3-10-3
// stencil, for heights measured in units of (grid width × height_scale) pixels. Submits one
// kernel on the heights' queue and returns without waiting.
usm_ptr<sycl::vec<float, 3>, 2> compute_global_normals(usm_ptr<float, 2>& heights, float height_scale);
