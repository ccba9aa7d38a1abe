#pragma once
// Large memory blocks (buffer storage, USM allocations) that were freed are kept by the runtime
// and handed out again to a later allocation of the same size, so that an operation repeated on
// the same grids does not map and first-touch its memory again. Only blocks that were written are
// kept (not a memory probe's), at most a quarter of the machine's memory (the oldest go first),
// and everything kept is returned to the system when a queue is destroyed.
#include <cstddef>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

// Returns every kept block to the system.
HOSTSYCL_API void release_kept_blocks() noexcept;
// Bytes of the blocks kept for reuse.
HOSTSYCL_API std::size_t kept_block_bytes() noexcept;

// A member of each queue: its destruction returns the kept blocks.
struct kept_blocks_release {
  kept_blocks_release() = default;
  kept_blocks_release(const kept_blocks_release&) = delete;
  kept_blocks_release& operator=(const kept_blocks_release&) = delete;
  ~kept_blocks_release() { release_kept_blocks(); }
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
