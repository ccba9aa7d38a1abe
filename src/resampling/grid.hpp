// Grid sizes shared by the resampling operations: a grid of H rows by W columns has the
// range (H, W); its coarser grid is (H / 2, W / 2), each dimension halved by integer division.
#pragma once

#include <sycl/sycl.hpp>

namespace resampling {

inline sycl::range<2> half_range(const sycl::range<2>& range) { return {range[0] / 2, range[1] / 2}; }

inline sycl::range<2> double_range(const sycl::range<2>& range) { return {range[0] * 2, range[1] * 2}; }

}  // namespace resampling
