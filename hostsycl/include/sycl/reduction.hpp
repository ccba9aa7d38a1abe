/*
 * sycl::reduction checks its arguments and packs them into a reduction_desc holding the target
 * pointer, its element count, the identity, the combiner and the initialize_to_identity flag. The
 * identity is the one passed in or, when none is, the value known_identity gives for the combiner
 * and type, with a compile-time error where there is none. A reducer is built from such a desc,
 * starts at the identity and folds each combine or compound operator into its value. detail_value
 * reads the result and detail_reset returns it to the identity for reuse.
 */
#pragma once
// sycl::reduction and sycl::reducer.
//
// A reduction names a variable (the first element of a buffer, or a USM pointer) and a combiner.
// Kernels combine values into reducer objects; the runtime combines each fixed chunk of work
// items, in item order, starting from the identity, then the chunks' partial results in chunk
// order, and finally the variable's initial value with that total, op(initial, total), unless the
// reduction was made with property::reduction::initialize_to_identity, which replaces the initial
// value. The chunks do not depend on the number of threads, so neither does the result.
#include <cstddef>
#include <limits>
#include <type_traits>

#include <sycl/buffer.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/functional.hpp>
#include <sycl/handler.hpp>
#include <sycl/property.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

namespace property::reduction {
struct initialize_to_identity {
  // Taken from the 32..63 range property.hpp leaves free, and below 64 as property_list's bit_of
  // requires.
  static constexpr int detail_id = 32;
};
}  // namespace property::reduction

namespace detail {

// Matches when Op, cv removed, is F instantiated with any one type, so plus<int> matches plus but
// a lambda matches no functor template.
template <typename Op, template <typename> class F>
struct is_functor : std::false_type {};
template <template <typename> class F, typename U>
struct is_functor<F<U>, F> : std::true_type {};
template <typename Op, template <typename> class F>
inline constexpr bool is_functor_v = is_functor<std::remove_cv_t<Op>, F>::value;

}  // namespace detail

// The identity of the standard combiners for arithmetic types.
template <typename BinaryOperation, typename AccumulatorT, typename = void>
struct known_identity {};
// False unless one of the macro's specializations below applies.
template <typename BinaryOperation, typename AccumulatorT, typename = void>
struct has_known_identity : std::false_type {};

// Each use defines known_identity and has_known_identity under the same condition, so
// has_known_identity is true exactly where known_identity has a value.
#define HOSTSYCL_KNOWN_IDENTITY(FUNCTOR, COND, VALUE)                                                   \
  template <typename BinaryOperation, typename T>                                                       \
  struct known_identity<BinaryOperation, T,                                                             \
                        std::enable_if_t<detail::is_functor_v<BinaryOperation, FUNCTOR> && (COND)>> {   \
    static constexpr T value = VALUE;                                                                   \
  };                                                                                                    \
  template <typename BinaryOperation, typename T>                                                       \
  struct has_known_identity<BinaryOperation, T,                                                         \
                            std::enable_if_t<detail::is_functor_v<BinaryOperation, FUNCTOR> && (COND)>> \
      : std::true_type {};

// Each condition restricts a combiner to the types its identity suits. bit_and's identity is all
// bits set, cast back because ~ promotes small types to int: for unsigned char, ~T{} is the int
// -1, which the cast makes 255. minimum and maximum start floating types at plus and minus
// infinity and integral types at max and lowest.
HOSTSYCL_KNOWN_IDENTITY(plus, std::is_arithmetic_v<T>, T{})
HOSTSYCL_KNOWN_IDENTITY(multiplies, std::is_arithmetic_v<T>, T(1))
HOSTSYCL_KNOWN_IDENTITY(bit_or, std::is_integral_v<T>, T{})
HOSTSYCL_KNOWN_IDENTITY(bit_xor, std::is_integral_v<T>, T{})
HOSTSYCL_KNOWN_IDENTITY(bit_and, std::is_integral_v<T>, static_cast<T>(~T{}))
HOSTSYCL_KNOWN_IDENTITY(logical_or, (std::is_same_v<T, bool>), false)
HOSTSYCL_KNOWN_IDENTITY(logical_and, (std::is_same_v<T, bool>), true)
HOSTSYCL_KNOWN_IDENTITY(minimum, std::is_floating_point_v<T>, std::numeric_limits<T>::infinity())
HOSTSYCL_KNOWN_IDENTITY(minimum, std::is_integral_v<T>, std::numeric_limits<T>::max())
HOSTSYCL_KNOWN_IDENTITY(maximum, std::is_floating_point_v<T>, -std::numeric_limits<T>::infinity())
HOSTSYCL_KNOWN_IDENTITY(maximum, std::is_integral_v<T>, std::numeric_limits<T>::lowest())

#undef HOSTSYCL_KNOWN_IDENTITY

template <typename BinaryOperation, typename AccumulatorT>
inline constexpr AccumulatorT known_identity_v = known_identity<BinaryOperation, AccumulatorT>::value;
template <typename BinaryOperation, typename AccumulatorT>
inline constexpr bool has_known_identity_v = has_known_identity<BinaryOperation, AccumulatorT>::value;

namespace detail {

// What sycl::reduction returns: the variable, its combiner and identity.
template <typename T, typename Op>
struct reduction_desc {
  // For a buffer, the buffer's data; for the pointer overloads, the pointer as passed, which may
  // be null.
  T* target;
  std::size_t count;  // elements behind target (0: a null or empty variable)
  // Start value of each reducer built from the desc, and what its detail_reset returns to.
  T identity;
  Op op;
  bool initialize_to_identity;
};

// A buffer reduction's variable is the buffer's one element: any other size is refused
// (errc::invalid).
HOSTSYCL_API void check_reduction_buffer(std::size_t elements);

template <typename T, typename Op>
T identity_of() {
  // Fails with a readable message, rather than an error about a missing value member, when no
  // identity is known.
  static_assert(has_known_identity_v<Op, T>,
                "this combiner has no known identity for this type: pass the identity to sycl::reduction");
  return known_identity_v<Op, T>;
}

}  // namespace detail

// The object a kernel combines its values into.
template <typename T, typename BinaryOperation>
class reducer {
 public:
  using value_type = T;
  using binary_operation = BinaryOperation;
  static constexpr int dimensions = 0;

  // value_ and identity_ both start from the identity; detail_reset restores value_ from
  // identity_.
  reducer(const T& identity, BinaryOperation op) : value_(identity), identity_(identity), op_(op) {}
  explicit reducer(const detail::reduction_desc<T, BinaryOperation>& desc)
      : reducer(desc.identity, desc.op) {}
  // Not copyable, so a kernel must take its reducer by reference, and its combines reach the
  // object the runtime later reads.
  reducer(const reducer&) = delete;
  reducer& operator=(const reducer&) = delete;

  reducer& combine(const T& partial) {
    // The running value is the left operand and each new partial the right: with minimum on int
    // starting at max, combining 5 then 3 gives 5 and then 3.
    value_ = op_(value_, partial);
    return *this;
  }
  T identity() const { return identity_; }

  // The defaulted O makes each operator a template, so enable_if removes it unless the combiner
  // matches: += only for plus, ++ only for plus on an integral T.
  template <typename O = BinaryOperation, std::enable_if_t<detail::is_functor_v<O, plus>, int> = 0>
  reducer& operator+=(const T& x) { return combine(x); }
  template <typename O = BinaryOperation,
            std::enable_if_t<detail::is_functor_v<O, plus> && std::is_integral_v<T>, int> = 0>
  reducer& operator++() { return combine(T(1)); }
  // The postfix form returns nothing, so x++ can only be used as a statement.
  template <typename O = BinaryOperation,
            std::enable_if_t<detail::is_functor_v<O, plus> && std::is_integral_v<T>, int> = 0>
  void operator++(int) { combine(T(1)); }
  template <typename O = BinaryOperation, std::enable_if_t<detail::is_functor_v<O, multiplies>, int> = 0>
  reducer& operator*=(const T& x) { return combine(x); }
  template <typename O = BinaryOperation, std::enable_if_t<detail::is_functor_v<O, bit_or>, int> = 0>
  reducer& operator|=(const T& x) { return combine(x); }
  template <typename O = BinaryOperation, std::enable_if_t<detail::is_functor_v<O, bit_and>, int> = 0>
  reducer& operator&=(const T& x) { return combine(x); }
  template <typename O = BinaryOperation, std::enable_if_t<detail::is_functor_v<O, bit_xor>, int> = 0>
  reducer& operator^=(const T& x) { return combine(x); }

  // Runtime use.
  T detail_value() const { return value_; }
  void detail_reset() { value_ = identity_; }

 private:
  T value_;
  T identity_;
  BinaryOperation op_;
};

template <typename T, typename A, typename BinaryOperation>
detail::reduction_desc<T, BinaryOperation> reduction(buffer<T, 1, A>& vars, handler& cgh, BinaryOperation op,
                                                     const property_list& props = {}) {
  // By the check's contract, any size but one throws errc::invalid before the handler is touched,
  // so the count stored below is 1.
  detail::check_reduction_buffer(vars.size());
  cgh.detail_require(&vars.detail_storage()->access, true);
  return {vars.detail_data(), vars.size(), detail::identity_of<T, BinaryOperation>(), op,
          props.has_property<property::reduction::initialize_to_identity>()};
}
template <typename T, typename A, typename BinaryOperation>
detail::reduction_desc<T, BinaryOperation> reduction(buffer<T, 1, A>& vars, handler& cgh, const T& identity,
                                                     BinaryOperation op, const property_list& props = {}) {
  detail::check_reduction_buffer(vars.size());
  cgh.detail_require(&vars.detail_storage()->access, true);
  return {vars.detail_data(), vars.size(), identity, op,
          props.has_property<property::reduction::initialize_to_identity>()};
}
template <typename T, typename BinaryOperation>
detail::reduction_desc<T, BinaryOperation> reduction(T* var, BinaryOperation op, const property_list& props = {}) {
  // A null var gives count 0; a non-null one is taken as a single element with no further check.
  return {var, var ? std::size_t{1} : 0, detail::identity_of<T, BinaryOperation>(), op,
          props.has_property<property::reduction::initialize_to_identity>()};
}
template <typename T, typename BinaryOperation>
detail::reduction_desc<T, BinaryOperation> reduction(T* var, const T& identity, BinaryOperation op,
                                                     const property_list& props = {}) {
  // Same as above but with the caller's identity, so no known identity is needed and any combiner
  // and type work.
  return {var, var ? std::size_t{1} : 0, identity, op,
          props.has_property<property::reduction::initialize_to_identity>()};
}

HOSTSYCL_NAMESPACE_END  // sycl
