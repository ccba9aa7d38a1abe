#pragma once
// Fiber stacks of one thread (runtime-internal: used by the executor in the library only).
// Stacks are mapped in slabs, each stack with an inaccessible guard page below it; every guard's
// protection is checked (a stack without one is never used). Everything that runs on these stacks
// is built with stack-clash protection, so a frame larger than the guard still touches it: an
// overflow always faults there, and the runtime's fault handler (on an alternate signal stack)
// reports "work-item stack overflow" with the stack size and how to raise it before the process
// ends. A pool only grows; its stacks are reused by every group and launch on the thread and
// unmapped when the thread ends.
//
// A work-group of many items switches between as many stacks, touching a few cache lines at the
// top of each: stacks are small, and lie a distance apart that is not a power of two (the stack
// size and a guard page), so that those tops spread over the cache's sets instead of piling into
// a few.
#include <cstddef>
#include <vector>

#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

class fiber_stack_pool {
 public:
  fiber_stack_pool() = default;
  fiber_stack_pool(const fiber_stack_pool&) = delete;
  fiber_stack_pool& operator=(const fiber_stack_pool&) = delete;
  ~fiber_stack_pool();

  // Usable bytes of every stack: HOSTSYCL_STACK_SIZE when set (rounded up to whole pages), else
  // 32 KiB (1 MiB in sanitizer builds, whose frames are several times larger).
  static std::size_t stack_size() noexcept;

  // Lowest usable address of stack i (mapped on first use); throws std::bad_alloc when the
  // system refuses the mapping or a guard page.
  void* bottom(std::size_t i) {
    if (i >= stacks_.size()) grow(i + 1);
    return stacks_[i];
  }

 private:
  void grow(std::size_t count);
  struct slab {
    void* base;
    std::size_t bytes;
  };
  std::vector<void*> stacks_;
  std::vector<slab> slabs_;
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
