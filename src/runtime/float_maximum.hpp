// The floating-point maximum of a grid cell by compare-exchange, shared by the kernels that
// draw into a height grid from many work items at once (rocks, triangles, stamps).
//
// Read the cell; while the new value is greater than the value read, try to exchange the cell's
// 32-bit pattern from the value read to the new one; stop when an exchange succeeds or the new
// value is no longer greater. The item whose exchange succeeded is told so, and stores whatever
// goes with the maximum (an id, a random value) with `store_relaxed` after it: which item's
// companion value a contested cell keeps is not defined, only that it is one of them.
#pragma once

#include <sycl/sycl.hpp>

namespace device_atomic {

template <class T>
using global_ref = sycl::atomic_ref<T, sycl::memory_order::relaxed, sycl::memory_scope::device,
                                    sycl::access::address_space::global_space>;

// Raises `cell` to `value` when `value` is greater; true when this call's exchange stored it.
// NaN never wins (it is not greater than anything), and a NaN already in the cell is kept.
inline bool exchange_max(float& cell, float value) {
    global_ref<float> ref(cell);
    float seen = ref.load();
    while (value > seen) {
        if (ref.compare_exchange_strong(seen, value)) return true;
    }
    return false;
}

// A relaxed atomic store of a value that goes with a maximum (races with other winners' stores).
template <class T>
inline void store_relaxed(T& cell, T value) {
    global_ref<T>(cell).store(value);
}

}  // namespace device_atomic
