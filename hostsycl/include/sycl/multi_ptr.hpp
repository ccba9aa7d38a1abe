/*
 * Every accessor (get, get_raw, get_decorated, the conversion, *, -> and []) returns or
 * dereferences the one stored pointer, and the arithmetic operators move it by whole elements of
 * T. Space and Decorated change only the type, never the behaviour, and the aliases below just fix
 * Space.
 */
#pragma once
// sycl::multi_ptr: a pointer tagged with its address space. On the host every address space is
// host memory, so it converts freely to a plain pointer.
#include <cstddef>

#include <sycl/access.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <typename T, access::address_space Space,
          access::decorated Decorated = access::decorated::legacy>
class multi_ptr {
 public:
  using element_type = T;
  using value_type = T;
  using pointer = T*;
  using reference = T&;
  using difference_type = std::ptrdiff_t;
  static constexpr access::address_space address_space = Space;

  multi_ptr() = default;
  multi_ptr(std::nullptr_t) {}
  // Explicit, so a raw pointer never becomes a multi_ptr silently, while operator T* makes the
  // opposite direction implicit.
  explicit multi_ptr(T* p) : p_(p) {}

  T* get() const { return p_; }
  T* get_raw() const { return p_; }
  T* get_decorated() const { return p_; }
  operator T*() const { return p_; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  // Indexes from the stored pointer in elements of T, with no range check.
  T& operator[](std::ptrdiff_t i) const { return p_[i]; }
  multi_ptr& operator++() { ++p_; return *this; }
  multi_ptr& operator--() { --p_; return *this; }
  multi_ptr& operator+=(std::ptrdiff_t n) { p_ += n; return *this; }
  multi_ptr& operator-=(std::ptrdiff_t n) { p_ -= n; return *this; }
  friend multi_ptr operator+(multi_ptr a, std::ptrdiff_t n) { return multi_ptr(a.p_ + n); }
  friend multi_ptr operator-(multi_ptr a, std::ptrdiff_t n) { return multi_ptr(a.p_ - n); }

 private:
  // Null by default, which is also what the nullptr constructor keeps.
  T* p_ = nullptr;
};

template <typename T, access::decorated D = access::decorated::legacy>
using global_ptr = multi_ptr<T, access::address_space::global_space, D>;
template <typename T, access::decorated D = access::decorated::legacy>
using local_ptr = multi_ptr<T, access::address_space::local_space, D>;
template <typename T, access::decorated D = access::decorated::legacy>
using private_ptr = multi_ptr<T, access::address_space::private_space, D>;

// Decorated defaults to no here but to legacy in the class, so address_space_cast<global_space>(p)
// is not a global_ptr<T> with default arguments.
template <access::address_space Space, access::decorated D = access::decorated::no, typename T>
multi_ptr<T, Space, D> address_space_cast(T* p) {
  return multi_ptr<T, Space, D>(p);
}

HOSTSYCL_NAMESPACE_END  // sycl
