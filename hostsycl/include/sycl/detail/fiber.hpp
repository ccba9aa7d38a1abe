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
#include <cstddef>
#include <exception>

#include <sycl/detail/export.hpp>

namespace sycl::detail {

// The part of a thread's executor state that the launcher's loop reads.
struct nd_exec_view {
  // Set while the current group runs one fiber per item (after an item reached a barrier).
  bool fiber_mode = false;
};

struct nd_worker_hooks {
  void* self = nullptr;
  // Runs this thread's share of groups in plain mode; after every item it checks fiber_mode and,
  // when set, calls nd_runner_item_done and goes on with the items it has not yet run.
  void (*run_loop)(void* self, nd_exec_view* exec) = nullptr;
  // The start of the fiber of the item with the given linear local id of the group the loop is
  // currently in: runs the item and ends with nd_item_done, never returning.
  void (*run_item)(void* self, std::size_t local_linear) = nullptr;
  std::size_t group_items = 1;     // work-items per group
  std::size_t sub_group_size = 1;  // work-items per sub-group (the last one may be shorter)
};

// Runs hooks.run_loop on the calling thread (on the runner stack) and returns the first exception
// a kernel threw, after every group it had started has been unwound. Never throws.
HOSTSYCL_API std::exception_ptr nd_run_worker(const nd_worker_hooks& hooks) noexcept;

// A barrier reached by the item with linear local id `item` of the current group: of the whole
// group, or of the item's sub-group. Returns once every item of that scope that has not yet
// returned from the kernel has reached a barrier of the same scope.
HOSTSYCL_API void nd_barrier(nd_exec_view* exec, std::size_t item, bool sub_group_scope);

// Ends the fiber of an item that has left the kernel: `error` holds the exception it threw, if any
// (taken over and left empty). Switches to the group's next item and never returns, so the fiber's
// frames are abandoned; they must hold nothing that needs destroying.
[[noreturn]] HOSTSYCL_API void nd_item_done(nd_exec_view* exec, std::size_t item, std::exception_ptr* error) noexcept;

// Called by the loop when the item running on the runner stack has returned while the group is in
// fiber mode: waits for the group's other items, then resets plain mode for the next group.
HOSTSYCL_API void nd_runner_item_done(nd_exec_view* exec);

// Work-group local memory: this thread's scratch of at least `bytes` bytes aligned to `align`,
// reused by every group and launch on the thread.
HOSTSYCL_API void* nd_local_scratch(std::size_t bytes, std::size_t align);
// The scratch a local_accessor binds to when it is copied on this thread (null: no binding).
HOSTSYCL_API void nd_set_binding_arena(void* arena) noexcept;
HOSTSYCL_API void* nd_binding_arena() noexcept;

}  // namespace sycl::detail
