#pragma once
// Properties and property_list. Every property has a small identifier (detail_id, below 64);
// a property_list is the set of identifiers of the properties it was made with.
#include <cstdint>
#include <type_traits>

#include <sycl/detail/namespace.hpp>
#include <sycl/exception.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

namespace detail {
template <typename P, typename = void>
struct is_property : std::false_type {};
template <typename P>
struct is_property<P, std::void_t<decltype(P::detail_id)>> : std::true_type {};
}  // namespace detail

// Identifiers 0..31 are the core runtime's, 32..63 are free for further properties (reductions).
namespace property {
namespace queue {
struct in_order { static constexpr int detail_id = 0; };
struct enable_profiling { static constexpr int detail_id = 1; };
}  // namespace queue
namespace buffer {
struct use_host_ptr { static constexpr int detail_id = 2; };
struct use_mutex { static constexpr int detail_id = 3; };
struct context_bound { static constexpr int detail_id = 4; };
}  // namespace buffer
struct no_init { static constexpr int detail_id = 5; };
}  // namespace property

inline constexpr property::no_init no_init{};

class property_list {
 public:
  template <typename... Props,
            std::enable_if_t<(detail::is_property<std::decay_t<Props>>::value && ...), int> = 0>
  property_list(Props... props) : bits_((std::uint64_t{0} | ... | bit_of(props))) {}

  template <typename P>
  bool has_property() const noexcept {
    return (bits_ >> P::detail_id) & 1u;
  }
  template <typename P>
  P get_property() const {
    if (!has_property<P>()) throw exception(make_error_code(errc::invalid), "property not present");
    return P{};
  }
  std::uint64_t detail_bits() const noexcept { return bits_; }

 private:
  template <typename P>
  static constexpr std::uint64_t bit_of(const P&) {
    static_assert(P::detail_id >= 0 && P::detail_id < 64);
    return std::uint64_t{1} << P::detail_id;
  }
  std::uint64_t bits_ = 0;
};

HOSTSYCL_NAMESPACE_END  // sycl
