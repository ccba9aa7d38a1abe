#pragma once
// The interface between the nd-range launcher (templates, instantiated in user code) and the
// work-group executor of the runtime library, which owns the fibers and their stacks.
//
// Every thread of a launch hands the executor two entry points: a loop that runs the thread's
// share of work-groups item after item, and a function that runs one item of the current group.
// The executor runs the loop on a "runner" stack of its own rather than on the thread's stack.
// As long as no item reaches a barrier, that is the whole story: one plain loop, no per-group or
// per-item fiber. When an item reaches a barrier, the stack it runs on simply becomes that item's
// fiber; the remaining items of the group are started on pooled fiber stacks, and the group runs
// in fiber mode until its last item returns, after which the loop continues with the next group.
//
// The executor decides which context runs next; the switch itself is made where the barrier (or
// the end of the item) is, by hostsycl_fiber_jump inlined there when the executor allows it. An
// inlined switch is a jump: no call is left pending and no return is taken across fibers, so the
// processor's return prediction stays right from one item to the next.
#include <cstddef>
#include <exception>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

// A suspended context: its stack pointer and where it goes on. A context that a switch left
// restores, at pc, whatever it kept on its stack.
struct fiber_ctx {
  void* sp = nullptr;
  void* pc = nullptr;
};

// The part of a thread's executor state that the launcher's code reads.
struct nd_exec_view {
  // Set while the current group runs one fiber per item (after an item reached a barrier).
  bool fiber_mode = false;
  // Set while the group is unwound after an item threw.
  bool aborting = false;
  // Whether hostsycl_fiber_jump may make the switches (else nd_switch makes them).
  bool inline_switch = false;
  // The switch the executor decided on: the running context is saved to *save, *to resumes.
  fiber_ctx* save = nullptr;
  fiber_ctx* to = nullptr;
};

struct nd_worker_hooks {
  void* self = nullptr;
  // Runs this thread's share of groups in plain mode; after every item it checks fiber_mode and,
  // when set, calls nd_runner_item_done and goes on with the items it has not yet run.
  void (*run_loop)(void* self, nd_exec_view* exec) = nullptr;
  // The start of the fiber of the item with the given linear local id of the group the loop is
  // currently in: runs the item and ends with nd_item_finish and a switch, never returning.
  void (*run_item)(void* self, std::size_t local_linear) = nullptr;
  std::size_t group_items = 1;     // work-items per group
  std::size_t sub_group_size = 1;  // work-items per sub-group (the last one may be shorter)
};

// Runs hooks.run_loop on the calling thread (on the runner stack) and returns the first exception
// a kernel threw, after every group it had started has been unwound. Never throws.
HOSTSYCL_API std::exception_ptr nd_run_worker(const nd_worker_hooks& hooks) noexcept;

// The item with linear local id `item` of the current group reached a barrier: of the whole
// group, or of its sub-group. Returns whether the item has to wait: then the switch in
// exec->save/to is to be made (nd_switch_now), and the item goes on once every item of that scope
// that has not yet returned from the kernel has reached a barrier of the same scope. Throws (to
// unwind the item) when the group is being unwound.
HOSTSYCL_API bool nd_barrier_arrive(nd_exec_view* exec, std::size_t item, bool sub_group_scope);

// Ends the fiber of an item that has left the kernel: `error` holds the exception it threw, if any
// (taken over and left empty). Always followed by the switch in exec->save/to, which abandons the
// fiber: its frames must hold nothing that needs destroying.
HOSTSYCL_API void nd_item_finish(nd_exec_view* exec, std::size_t item, std::exception_ptr* error) noexcept;

// Makes the switch in exec->save/to (with the sanitizers' fiber annotations where they are built in).
HOSTSYCL_API void nd_switch(nd_exec_view* exec) noexcept;

// Unwinds an item of a group that is being unwound (throws an exception only the executor catches).
[[noreturn]] HOSTSYCL_API void nd_unwind_item();

// Called by the loop when the item running on the runner stack has returned while the group is in
// fiber mode: waits for the group's other items, then resets plain mode for the next group.
HOSTSYCL_API void nd_runner_item_done(nd_exec_view* exec);

// Work-group local memory: this thread's scratch of at least `bytes` bytes aligned to `align`,
// reused by every group and launch on the thread.
HOSTSYCL_API void* nd_local_scratch(std::size_t bytes, std::size_t align);
// The scratch a local_accessor binds to when it is copied on this thread (null: no binding).
HOSTSYCL_API void nd_set_binding_arena(void* arena) noexcept;
HOSTSYCL_API void* nd_binding_arena() noexcept;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HOSTSYCL_INLINE_FIBER_JUMP 1
// Saves the running context to *save and resumes *to, passing exec to a context that starts.
// Every register but the stack and frame pointers is declared clobbered, so the compiler keeps
// nothing in them across the jump; the frame pointer is kept on the stack, below the red zone.
inline void hostsycl_fiber_jump(fiber_ctx* save, fiber_ctx* to, nd_exec_view* exec) noexcept {
  __asm__ __volatile__(
      "leaq -128(%%rsp), %%rsp\n\t"
      "pushq %%rbp\n\t"
      "leaq 1f(%%rip), %%rax\n\t"
      "movq %%rsp, 0(%%rsi)\n\t"
      "movq %%rax, 8(%%rsi)\n\t"
      "movq 0(%%rdx), %%rsp\n\t"
      "jmpq *8(%%rdx)\n"
      "1:\n\t"
      "popq %%rbp\n\t"
      "leaq 128(%%rsp), %%rsp\n\t"
      : "+S"(save), "+d"(to), "+D"(exec)
      :
      : "rax", "rbx", "rcx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "xmm0", "xmm1", "xmm2",
        "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14",
        "xmm15",
#if defined(__AVX512F__)
        "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26",
        "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "k1", "k2", "k3", "k4", "k5", "k6", "k7",
#endif
        "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory", "cc");
}
#endif

// Makes the switch the executor decided on.
inline void nd_switch_now(nd_exec_view* exec) noexcept {
#if defined(HOSTSYCL_INLINE_FIBER_JUMP)
  if (exec->inline_switch) [[likely]] {
    hostsycl_fiber_jump(exec->save, exec->to, exec);
    return;
  }
#endif
  nd_switch(exec);
}

// A barrier reached by the item with linear local id `item` of the current group.
inline void nd_barrier(nd_exec_view* exec, std::size_t item, bool sub_group_scope) {
  if (nd_barrier_arrive(exec, item, sub_group_scope)) nd_switch_now(exec);
  if (exec->aborting) [[unlikely]] nd_unwind_item();
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
