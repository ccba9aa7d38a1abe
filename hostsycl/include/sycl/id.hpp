/*
 * An id keeps D sizes in array_base's v_. Constructors fill it from one to three values (each
 * enabled only when the count equals D), from a range, or from an item, and the deduction guides
 * pick D from the argument count. detail::linearize maps an id to its row-major offset in a range.
 */
#pragma once
// sycl::id<D>: a point of an index space.
#include <cstddef>
#include <type_traits>

#include <sycl/detail/array_base.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <int D, bool WithOffset> class item;

template <int D = 1>
class id : public detail::array_base<D, id<D>> {
 public:
  constexpr id() = default;
  template <int E = D, std::enable_if_t<E == 1, int> = 0>
  constexpr id(std::size_t d0) { this->v_[0] = d0; }
  template <int E = D, std::enable_if_t<E == 2, int> = 0>
  constexpr id(std::size_t d0, std::size_t d1) { this->v_[0] = d0; this->v_[1] = d1; }
  template <int E = D, std::enable_if_t<E == 3, int> = 0>
  constexpr id(std::size_t d0, std::size_t d1, std::size_t d2) {
    this->v_[0] = d0; this->v_[1] = d1; this->v_[2] = d2;
  }
  constexpr explicit id(const range<D>& r) {
    for (int i = 0; i < D; ++i) this->v_[i] = r[i];
  }
  template <bool WithOffset>
  constexpr id(const item<D, WithOffset>& it) : id(it.get_id()) {}

  // Only id<1> converts to size_t, so it can stand where a plain index is expected.
  constexpr operator std::size_t() const
    requires(D == 1)
  {
    return this->v_[0];
  }
};

id(std::size_t) -> id<1>;
id(std::size_t, std::size_t) -> id<2>;
id(std::size_t, std::size_t, std::size_t) -> id<3>;

namespace detail {
// Row-major position of i in r (the last dimension is contiguous).
template <int D>
constexpr std::size_t linearize(const id<D>& i, const range<D>& r) {
  std::size_t l = i[0];
  // Horner form: id {1, 2, 3} in range {4, 5, 6} gives (1*5 + 2)*6 + 3 = 45; r[0] is never read.
  for (int d = 1; d < D; ++d) l = l * r[d] + i[d];
  return l;
}
}  // namespace detail

HOSTSYCL_NAMESPACE_END  // sycl
