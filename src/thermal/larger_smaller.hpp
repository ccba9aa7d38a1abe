// max and min with the semantics of sycl::max and sycl::min (the first argument when the two are
// unordered), taken by value so that they compile to single select instructions. Host and
// device code of the thermal operations use them wherever the arithmetic says max or min.
#pragma once

namespace thermal {

inline float larger(float a, float b) { return a < b ? b : a; }
inline float smaller(float a, float b) { return b < a ? b : a; }

}  // namespace thermal
