/*
 * Implements sycl::atomic_ref on the GCC/Clang __atomic builtins. gcc_order maps SYCL memory
 * orders onto the builtin orders, and read_order and write_order drop the half that a pure load or
 * store cannot carry. The class holds only a pointer, and every operation acts on the referenced
 * object. Integer add, sub and bitwise operations use single fetch builtins, while float
 * arithmetic, min and max loop on compare-exchange. The compound operators return the new value by
 * recomputing it from the old value the fetch returned.
 */
#pragma once
// sycl::atomic_ref: atomic operations on an object in USM or buffer memory (or local memory).
//
// For 32- and 64-bit integers and for float and double. Every memory scope is the whole process on
// the host. Integer add/sub/and/or/xor are single read-modify-write instructions; minimum and
// maximum, and all floating-point arithmetic, are compare-exchange loops on the object's bits.
// fetch_min/fetch_max store the operand only when it compares strictly smaller (larger) than the
// value held, so a NaN held is never replaced and a NaN operand never stored.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <sycl/access.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/memory_order.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

namespace detail {

constexpr int gcc_order(memory_order o) {
  switch (o) {
    case memory_order::relaxed: return __ATOMIC_RELAXED;
    case memory_order::acquire: return __ATOMIC_ACQUIRE;
    case memory_order::release: return __ATOMIC_RELEASE;
    case memory_order::acq_rel: return __ATOMIC_ACQ_REL;
    // seq_cst and any other order fall through to the strongest builtin order.
    default: return __ATOMIC_SEQ_CST;
  }
}
// The order of the read half of o (for loads and failed compare-exchanges).
constexpr memory_order read_order(memory_order o) {
  // Example: acq_rel becomes acquire and release becomes relaxed, because a load has no release
  // half.
  return o == memory_order::release ? memory_order::relaxed
         : o == memory_order::acq_rel ? memory_order::acquire
                                      : o;
}
// The order of the write half of o (for stores).
constexpr memory_order write_order(memory_order o) {
  // acquire becomes relaxed and acq_rel becomes release, because a store has no acquire half.
  return o == memory_order::acquire ? memory_order::relaxed
         : o == memory_order::acq_rel ? memory_order::release
                                      : o;
}

}  // namespace detail

// A memory fence of the given order (every scope is the whole process on the host).
inline void atomic_fence(memory_order order, memory_scope) noexcept {
  // A relaxed fence orders nothing, so no instruction is issued for it.
  if (order != memory_order::relaxed) __atomic_thread_fence(detail::gcc_order(order));
}

template <typename T, memory_order DefaultOrder, memory_scope DefaultScope,
          access::address_space AddressSpace = access::address_space::generic_space>
class atomic_ref {
  // bool is excluded although it is integral, and the size test rules out 8- and 16-bit integers.
  static_assert((std::is_integral_v<T> || std::is_floating_point_v<T>) && !std::is_same_v<T, bool> &&
                    (sizeof(T) == 4 || sizeof(T) == 8),
                "atomic_ref supports 32- and 64-bit integers, float and double");
  static constexpr bool integral = std::is_integral_v<T>;

 public:
  using value_type = T;
  using difference_type = T;
  // The referenced object must be aligned to its own size.
  static constexpr std::size_t required_alignment = sizeof(T);
  static constexpr bool is_always_lock_free = true;
  // Default load and store orders are DefaultOrder with the impossible half removed; for example,
  // acq_rel loads with acquire and stores with release.
  static constexpr memory_order default_read_order = detail::read_order(DefaultOrder);
  static constexpr memory_order default_write_order = detail::write_order(DefaultOrder);
  static constexpr memory_scope default_scope = DefaultScope;
  static constexpr access::address_space address_space = AddressSpace;

  explicit atomic_ref(T& ref) noexcept : ptr_(&ref) {}
  atomic_ref(const atomic_ref&) noexcept = default;
  // Assignment from another atomic_ref is deleted because operator=(T) is the store.
  atomic_ref& operator=(const atomic_ref&) = delete;

  bool is_lock_free() const noexcept { return true; }

  void store(T operand, memory_order order = default_write_order,
             memory_scope = default_scope) const noexcept {
    __atomic_store(ptr_, &operand, detail::gcc_order(order));
  }
  // Returns the value passed in, not a reload, so a write by another thread after the store is not
  // seen.
  T operator=(T desired) const noexcept {
    store(desired);
    return desired;
  }
  T load(memory_order order = default_read_order, memory_scope = default_scope) const noexcept {
    T v;
    __atomic_load(ptr_, &v, detail::gcc_order(order));
    return v;
  }
  operator T() const noexcept { return load(); }

  T exchange(T operand, memory_order order = DefaultOrder, memory_scope = default_scope) const noexcept {
    T old;
    __atomic_exchange(ptr_, &operand, &old, detail::gcc_order(order));
    return old;
  }

  bool compare_exchange_weak(T& expected, T desired, memory_order success, memory_order failure,
                             memory_scope = default_scope) const noexcept {
    // weak = true lets the exchange fail spuriously even when the object equals expected. On any
    // failure, expected receives the current value.
    return __atomic_compare_exchange(ptr_, &expected, &desired, true, detail::gcc_order(success),
                                     detail::gcc_order(failure));
  }
  bool compare_exchange_weak(T& expected, T desired, memory_order order = DefaultOrder,
                             memory_scope scope = default_scope) const noexcept {
    // The failure order comes from read_order because a failed compare-exchange only loads.
    return compare_exchange_weak(expected, desired, order, detail::read_order(order), scope);
  }
  bool compare_exchange_strong(T& expected, T desired, memory_order success, memory_order failure,
                               memory_scope = default_scope) const noexcept {
    return __atomic_compare_exchange(ptr_, &expected, &desired, false, detail::gcc_order(success),
                                     detail::gcc_order(failure));
  }
  bool compare_exchange_strong(T& expected, T desired, memory_order order = DefaultOrder,
                               memory_scope scope = default_scope) const noexcept {
    return compare_exchange_strong(expected, desired, order, detail::read_order(order), scope);
  }

  T fetch_add(T operand, memory_order order = DefaultOrder, memory_scope = default_scope) const noexcept {
    // Integers use the single builtin, which wraps on overflow. Floats go through update's
    // compare-exchange loop.
    if constexpr (integral)
      return __atomic_fetch_add(ptr_, operand, detail::gcc_order(order));
    else
      return update(order, [operand](T v) { return v + operand; });
  }
  T fetch_sub(T operand, memory_order order = DefaultOrder, memory_scope = default_scope) const noexcept {
    if constexpr (integral)
      return __atomic_fetch_sub(ptr_, operand, detail::gcc_order(order));
    else
      return update(order, [operand](T v) { return v - operand; });
  }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T fetch_and(T operand, memory_order order = DefaultOrder, memory_scope = default_scope) const noexcept {
    return __atomic_fetch_and(ptr_, operand, detail::gcc_order(order));
  }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T fetch_or(T operand, memory_order order = DefaultOrder, memory_scope = default_scope) const noexcept {
    return __atomic_fetch_or(ptr_, operand, detail::gcc_order(order));
  }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T fetch_xor(T operand, memory_order order = DefaultOrder, memory_scope = default_scope) const noexcept {
    return __atomic_fetch_xor(ptr_, operand, detail::gcc_order(order));
  }
  T fetch_min(T operand, memory_order order = DefaultOrder, memory_scope = default_scope) const noexcept {
    // The loop runs only while operand is strictly smaller. Each failed compare-exchange refreshes
    // old, so it stops once another thread has stored something no larger or this store succeeds.
    // Example: with 5 held and operand 3, it stores 3 and returns 5. With a NaN on either side the
    // comparison is false, so nothing is stored.
    T old = load(detail::read_order(order));
    while (operand < old && !compare_exchange_weak(old, operand, order, detail::read_order(order))) {
    }
    return old;
  }
  T fetch_max(T operand, memory_order order = DefaultOrder, memory_scope = default_scope) const noexcept {
    // Mirrors fetch_min: it stores only while the operand is strictly larger than the value held,
    // and returns the value seen last.
    T old = load(detail::read_order(order));
    while (old < operand && !compare_exchange_weak(old, operand, order, detail::read_order(order))) {
    }
    return old;
  }

  // Returns the new value: fetch_add yields the old one, and add recomputes old + operand with the
  // same wrap-around the atomic used.
  T operator+=(T operand) const noexcept { return add(fetch_add(operand), operand); }
  T operator-=(T operand) const noexcept { return sub(fetch_sub(operand), operand); }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T operator&=(T operand) const noexcept { return fetch_and(operand) & operand; }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T operator|=(T operand) const noexcept { return fetch_or(operand) | operand; }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T operator^=(T operand) const noexcept { return fetch_xor(operand) ^ operand; }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T operator++(int) const noexcept { return fetch_add(T(1)); }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T operator--(int) const noexcept { return fetch_sub(T(1)); }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T operator++() const noexcept { return add(fetch_add(T(1)), T(1)); }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  T operator--() const noexcept { return sub(fetch_sub(T(1)), T(1)); }

 private:
  // The new value of an integer read-modify-write wraps around like the atomic operation itself.
  static T add(T a, T b) noexcept {
    if constexpr (integral)
      return static_cast<T>(static_cast<std::make_unsigned_t<T>>(a) + static_cast<std::make_unsigned_t<T>>(b));
    else
      return a + b;
  }
  static T sub(T a, T b) noexcept {
    if constexpr (integral)
      return static_cast<T>(static_cast<std::make_unsigned_t<T>>(a) - static_cast<std::make_unsigned_t<T>>(b));
    else
      return a - b;
  }

  // Replaces the value v by f(v) with a compare-exchange loop; returns the value replaced.
  template <typename F>
  T update(memory_order order, F f) const noexcept {
    // The relaxed first read may be stale. Each failed compare-exchange reloads old, and f(old) is
    // recomputed on the next try, so no concurrent update is overwritten.
    T old = load(memory_order::relaxed);
    while (!compare_exchange_weak(old, f(old), order, memory_order::relaxed)) {
    }
    return old;
  }

  // Set from a reference in the only value constructor and copied by the copy constructor, so it
  // always points at an object.
  T* ptr_;
};

HOSTSYCL_NAMESPACE_END  // sycl
