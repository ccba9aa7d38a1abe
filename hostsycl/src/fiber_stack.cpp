// Fiber stacks: mmap'ed slabs of stacks separated by guard pages.
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "fiber_stack.hpp"

namespace sycl::detail {

namespace {

constexpr std::size_t kStackBytes = fiber_stack_pool::stack_size();
constexpr std::size_t kStacksPerSlab = 32;

std::size_t page_size() noexcept {
  static const std::size_t p = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return p;
}

}  // namespace

fiber_stack_pool::~fiber_stack_pool() {
  for (const slab& s : slabs_) munmap(s.base, s.bytes);
}

void fiber_stack_pool::grow(std::size_t count) {
  const std::size_t guard = page_size();
  const std::size_t stride = guard + kStackBytes;
  while (stacks_.size() < count) {
    const std::size_t bytes = stride * kStacksPerSlab;
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                      -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    slabs_.push_back({base, bytes});
    char* p = static_cast<char*>(base);
    for (std::size_t k = 0; k < kStacksPerSlab; ++k, p += stride) {
      // Stacks grow downwards: the guard page sits below each stack.
      mprotect(p, guard, PROT_NONE);
      stacks_.push_back(p + guard);
    }
  }
}

}  // namespace sycl::detail
