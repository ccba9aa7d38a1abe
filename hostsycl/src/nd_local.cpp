// Work-group local memory: one scratch block per thread, reused by every group the thread runs.
#include <cstdlib>
#include <memory>
#include <new>

#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

namespace {

// Owns its block and releases it with std::free when the thread ends.
struct scratch_block {
  void* data = nullptr;
  std::size_t bytes = 0;
  std::size_t align = 0;
  ~scratch_block() { std::free(data); }
};

thread_local scratch_block tl_scratch;
thread_local void* tl_binding_arena = nullptr;

}  // namespace

// The block only grows: it is reused when it is already as large and as aligned as asked. Example:
// holding 4096 bytes at 64 and asked for 100 at 128 gives want_bytes 4096, want_align 128, rounded
// 4096, and a new block. Old contents are not carried over.
void* nd_local_scratch(std::size_t bytes, std::size_t align) {
  if (align < 64) align = 64;
  if ((align & (align - 1)) != 0) throw std::bad_alloc();
  // A zero request still yields a usable block.
  if (bytes == 0) bytes = 1;
  scratch_block& s = tl_scratch;
  if (s.data && s.bytes >= bytes && s.align >= align) return s.data;
  const std::size_t want_bytes = bytes > s.bytes ? bytes : s.bytes;
  const std::size_t want_align = align > s.align ? align : s.align;
  const std::size_t rounded = (want_bytes + want_align - 1) / want_align * want_align;
  void* p = std::aligned_alloc(want_align, rounded);
  if (!p) throw std::bad_alloc();
  // The old block is freed only after the new one exists, so a failed allocation leaves it in
  // place.
  std::free(s.data);
  s.data = p;
  s.bytes = rounded;
  s.align = want_align;
  return p;
}

// A per-thread slot: only the thread that set it reads it back.
void nd_set_binding_arena(void* arena) noexcept { tl_binding_arena = arena; }
void* nd_binding_arena() noexcept { return tl_binding_arena; }

HOSTSYCL_NAMESPACE_END  // sycl::detail
