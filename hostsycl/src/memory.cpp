#include "memory.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sycl/detail/kept_blocks.hpp>
#include <sycl/detail/namespace.hpp>

#include "runtime_state.hpp"
#include <sycl/detail/sanitizers.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

namespace {

// Blocks from this size on are kept for reuse when freed (smaller ones are cheap to allocate).
constexpr std::size_t kept_from_bytes = std::size_t{1} << 20;
constexpr std::size_t page_bytes = 4096;
// Large blocks begin at one of page_bytes / colour_step offsets into their first page, in turn: the
// grids a kernel walks side by side then lie at different addresses modulo a page, so that they do
// not crowd the same cache sets, and the processor does not take a load from one grid for a load
// of what it has just stored to another (same address modulo 4 KiB), which stalls the load.
constexpr std::size_t colour_step = 256;

// Under AddressSanitizer blocks are never kept, so that a use after free is still seen.
#if defined(HOSTSYCL_ASAN)
constexpr bool keep_blocks = false;
#else
constexpr bool keep_blocks = true;
#endif

// Whether the first page of a block is in memory: a block that was never written (a memory
// probe's allocation) is not worth keeping, and would push out the blocks that were.
bool touched(void* p) {
  unsigned char resident = 0;
  return mincore(p, page_bytes, &resident) == 0 && (resident & 1) != 0;
}

class block_keeper {
 public:
  // A kept block of exactly `bytes` (rounded to pages) aligned to at least `alignment`, or nullptr.
  void* take(std::size_t alignment, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = kept_.size(); i-- > 0;) {
      const block b = kept_[i];
      if (b.bytes != bytes || b.alignment < alignment) continue;
      live_[b.p] = b;  // first: if this throws, the block stays kept
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
      kept_bytes_ -= b.bytes;
      return b.p;
    }
    return nullptr;
  }

  // The offset of the next new block into its first page (see colour_step).
  std::size_t next_colour() noexcept {
    return colour_.fetch_add(1, std::memory_order_relaxed) % (page_bytes / colour_step) * colour_step;
  }

  // p = base + offset, aligned to `alignment`, of `bytes` usable bytes.
  void add_live(void* p, void* base, std::size_t alignment, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_[p] = block{p, base, bytes, alignment};
  }

  // True when p was a large block: it is kept or freed. False when the caller frees it.
  bool give_back(void* p) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(p);
    if (it == live_.end()) return false;
    const block b = it->second;
    live_.erase(it);
    const std::size_t bound = static_cast<std::size_t>(physical_memory_bytes() / 4);
    if (b.bytes > bound || !touched(b.base)) {
      std::free(b.base);
      return true;
    }
    try {
      kept_.push_back(b);
    } catch (...) {
      std::free(b.base);
      return true;
    }
    kept_bytes_ += b.bytes;
    // Beyond the bound, the oldest go first.
    std::size_t k = 0;
    while (kept_bytes_ > bound) {
      kept_bytes_ -= kept_[k].bytes;
      std::free(kept_[k++].base);
    }
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(k));
    return true;
  }

  void release() noexcept {
    std::vector<block> drop;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      drop.swap(kept_);
      kept_bytes_ = 0;
    }
    for (const block& b : drop) std::free(b.base);
  }

  std::size_t kept_bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_bytes_;
  }

 private:
  struct block {
    void* p;     // what the caller got
    void* base;  // what the C library gave: p minus the block's colour
    std::size_t bytes;
    std::size_t alignment;
  };
  std::atomic<std::size_t> colour_{0};
  std::mutex mutex_;
  std::unordered_map<void*, block> live_;  // large blocks handed out
  std::vector<block> kept_;                // freed, oldest first
  std::size_t kept_bytes_ = 0;
};

block_keeper& keeper() {
  static auto* k = new block_keeper;
  return *k;
}

// Under AddressSanitizer, blocks from 16 MiB on are mapped from the system directly: the
// sanitizer's allocator marks the shadow of every byte of a block when it is allocated and again
// when it is freed, which for a memory probe's quarter gigabyte (that nobody writes) costs tens of
// milliseconds per call. Elsewhere the C library maps such blocks itself.
#if defined(HOSTSYCL_ASAN)
constexpr bool map_large_blocks = true;
#else
constexpr bool map_large_blocks = false;
#endif
constexpr std::size_t mapped_from_bytes = std::size_t{16} << 20;

class mapped_blocks {
 public:
  void* map(std::size_t bytes) noexcept {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_[p] = bytes;
    } catch (...) {
      munmap(p, bytes);
      return nullptr;
    }
    return p;
  }

  // True when p was mapped here (it is unmapped now).
  bool unmap(void* p) noexcept {
    std::size_t bytes = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = bytes_.find(p);
      if (it == bytes_.end()) return false;
      bytes = it->second;
      bytes_.erase(it);
    }
    munmap(p, bytes);
    return true;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<void*, std::size_t> bytes_;
};

mapped_blocks& mapped() {
  static auto* m = new mapped_blocks;
  return *m;
}

}  // namespace

void* aligned_host_alloc(std::size_t alignment, std::size_t bytes) noexcept {
  if (alignment < 64) alignment = 64;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  if (bytes == 0 || bytes > physical_memory_bytes()) return nullptr;
  if (map_large_blocks && bytes >= mapped_from_bytes && alignment <= page_bytes) return mapped().map(bytes);
  const bool large = keep_blocks && bytes >= kept_from_bytes;
  if (!large) {
    void* p = nullptr;
    return posix_memalign(&p, alignment, bytes) == 0 ? p : nullptr;
  }
  bytes = (bytes + page_bytes - 1) / page_bytes * page_bytes;
  try {
    if (void* p = keeper().take(alignment, bytes)) return p;
  } catch (...) {
    return nullptr;
  }
  // A block asked to be aligned to more than a colour step starts at its page.
  const std::size_t offset = alignment <= colour_step ? keeper().next_colour() : 0;
  const std::size_t base_alignment = alignment < page_bytes ? page_bytes : alignment;
  const std::size_t raw_bytes = offset != 0 ? bytes + page_bytes : bytes;
  void* base = nullptr;
  if (posix_memalign(&base, base_alignment, raw_bytes) != 0) {
    // What is kept goes back to the system before the allocation counts as failed.
    keeper().release();
    if (posix_memalign(&base, base_alignment, raw_bytes) != 0) return nullptr;
  }
  void* p = static_cast<char*>(base) + offset;
  try {
    keeper().add_live(p, base, offset != 0 ? (offset & (~offset + 1)) : base_alignment, bytes);
  } catch (...) {
    std::free(base);
    return nullptr;
  }
  return p;
}

void aligned_host_free(void* p) noexcept {
  if (!p) return;
  if (map_large_blocks && mapped().unmap(p)) return;
  if (keep_blocks) {
    if (keeper().give_back(p)) return;
  }
  std::free(p);
}

void release_kept_blocks() noexcept { keeper().release(); }

std::size_t kept_block_bytes() noexcept {
  try {
    return keeper().kept_bytes();
  } catch (...) {
    return 0;
  }
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
