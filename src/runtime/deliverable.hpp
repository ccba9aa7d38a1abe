// Which of the two deliverables this source is compiled into, and the arithmetic in which they
// differ. Orvo.AdaptiveCpp is the default; Orvo.oneAPI is the same source compiled with
// ORVO_ONEAPI defined to 1, which every module sees.
//
// The places that depend on the deliverable take a `bool OneApi` template argument whose default
// is this build's deliverable, so that the library uses its own form while tests and references
// can name either one.
#pragma once

#ifndef ORVO_ONEAPI
#define ORVO_ONEAPI 0
#endif

#include <sycl/sycl.hpp>

namespace deliverable {

// True in the Orvo.oneAPI build.
inline constexpr bool oneapi = ORVO_ONEAPI != 0;

// a x b + c as a deliverable contracts it: one fused multiply-add in Orvo.AdaptiveCpp, the
// product and the sum each rounded in Orvo.oneAPI. Callable in kernels.
template <bool OneApi = oneapi>
inline float mul_add(float a, float b, float c) {
    if constexpr (OneApi) {
        return a * b + c;
    } else {
        return sycl::fma(a, b, c);
    }
}

}  // namespace deliverable
