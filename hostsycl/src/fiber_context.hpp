#pragma once
// Execution contexts of the work-item fibers (sycl::detail::fiber_ctx).
//
// On x86-64 the runtime switches with its own few instructions (fiber_switch_x86_64.S, and
// hostsycl_fiber_jump inlined at barriers), which save only the callee-saved registers; a
// suspended context is its stack pointer and the pc that resumes it. Elsewhere Boost.Context does
// the switching, and a context is Boost's handle (in sp).
//
// fiber_make prepares a context that, when first switched to, calls entry(arg) on the given stack,
// arg being what the switch passes; entry must never return.
#include <cstddef>
#include <cstdint>

#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>

#if !defined(__x86_64__) || defined(HOSTSYCL_PORTABLE_FIBERS)
#include <boost/context/detail/fcontext.hpp>
#define HOSTSYCL_BOOST_FIBERS 1
#endif

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

using fiber_entry = void (*)(void*);

#if !defined(HOSTSYCL_BOOST_FIBERS)

// Whether the launcher may switch with hostsycl_fiber_jump.
inline constexpr bool inline_fiber_jumps = true;

extern "C" void hostsycl_fiber_switch(fiber_ctx* save, const fiber_ctx* to, void* arg) noexcept;
extern "C" void hostsycl_fiber_start() noexcept;

template <fiber_entry Entry>
inline fiber_ctx fiber_make(char* top, std::size_t) noexcept {
  auto** sp = reinterpret_cast<void**>(reinterpret_cast<std::uintptr_t>(top) & ~std::uintptr_t{15}) - 2;
  sp[0] = reinterpret_cast<void*>(Entry);
  sp[1] = nullptr;
  return {sp, reinterpret_cast<void*>(&hostsycl_fiber_start)};
}

// Saves the running context to *save and resumes *to; returns when something switches back.
inline void fiber_switch(fiber_ctx* save, const fiber_ctx* to, void* arg) noexcept {
  hostsycl_fiber_switch(save, to, arg);
}

#else

inline constexpr bool inline_fiber_jumps = false;

namespace fiber_boost {
namespace bctx = boost::context::detail;

// What a switch hands over: where the context it leaves is to be saved, and the argument of a
// context that starts.
struct handover {
  fiber_ctx* save;
  void* arg;
};

inline void* entered(bctx::transfer_t t) noexcept {
  auto* h = static_cast<handover*>(t.data);
  h->save->sp = t.fctx;
  return h->arg;
}

template <fiber_entry Entry>
[[noreturn]] void first_frame(bctx::transfer_t t) noexcept {
  Entry(entered(t));
  __builtin_unreachable();
}

}  // namespace fiber_boost

template <fiber_entry Entry>
inline fiber_ctx fiber_make(char* top, std::size_t size) noexcept {
  return {fiber_boost::bctx::make_fcontext(top, size, &fiber_boost::first_frame<Entry>), nullptr};
}

inline void fiber_switch(fiber_ctx* save, const fiber_ctx* to, void* arg) noexcept {
  fiber_boost::handover h{save, arg};
  fiber_boost::entered(fiber_boost::bctx::jump_fcontext(static_cast<fiber_boost::bctx::fcontext_t>(to->sp), &h));
}

#endif

HOSTSYCL_NAMESPACE_END  // sycl::detail
