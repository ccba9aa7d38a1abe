// The one grid level of the dune model: the host's three grids as device arrays and the
// level's own bedrock and transfer grids.
#pragma once

#include "runtime/usm_ptr.hpp"

#include <sycl/sycl.hpp>

namespace arrakis {

class LaplacianLevel {
public:
    // Shares the three handles, allocates the level's own arrays and submits (without waiting)
    // the kernel that saves the ground as bedrock, adds the sand into height and clears output
    // and delta.
    LaplacianLevel(usm_ptr<float, 2>&& height, usm_ptr<float, 2>&& sand, usm_ptr<float, 2>&& output, sycl::queue& q);

    sycl::queue* queue;
    sycl::range<2> range;             // (rows, cols)
    LaplacianLevel* parent = nullptr;  // the finer level; every dune level is a root level
    usm_ptr<float, 2> height;         // ground plus sand
    usm_ptr<float, 2> sand;
    usm_ptr<float, 2> bedrock;        // the ground under the sand, fixed after construction
    usm_ptr<float, 2> output;         // the streak map
    usm_ptr<float, 2> delta;          // the transfer of one pass, zero between passes
};

}  // namespace arrakis
