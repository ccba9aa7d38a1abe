/*
 * Implements the storage behind a buffer: either an owned, aligned host block filled from init
 * data or with the fresh_buffer_fill byte, or a caller's host pointer used as it is. Use on a
 * non-host device is recorded per device and can meet an injected allocation failure. Destruction
 * copies the data out to final_data when write-back is set and frees only owned blocks.
 */
#include <sycl/detail/buffer_storage.hpp>

#include <cstring>
#include <limits>

#include <sycl/detail/namespace.hpp>
#include <sycl/exception.hpp>

#include "memory.hpp"
#include "runtime_state.hpp"

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

std::atomic<int> fresh_buffer_fill{-1};

// Throws instead of returning a wrapped product; element 0 always gives 0.
std::size_t checked_bytes(std::size_t count, std::size_t element) {
  if (element != 0 && count > std::numeric_limits<std::size_t>::max() / element)
    throw exception(make_error_code(errc::invalid), "buffer size overflows");
  return count * element;
}

buffer_storage::buffer_storage(std::size_t bytes, std::size_t align, const void* init, void* final_data,
                               std::uint64_t property_bits)
    : bytes_(bytes), final_data_(final_data), owns_(true), property_bits_(property_bits) {
  // Zero-byte storage allocates and copies nothing.
  if (bytes_ > 0) {
    data_ = aligned_host_alloc(align, bytes_);
    if (!data_)
      throw exception(make_error_code(errc::memory_allocation), "Failed to allocate buffer storage");
    if (init) {
      std::memcpy(data_, init, bytes_);
    } else if (const int fill = fresh_buffer_fill.load(std::memory_order_relaxed); fill >= 0) {
      std::memset(data_, fill, bytes_);
    }
  }
}

buffer_storage::buffer_storage(void* host, std::size_t bytes, std::uint64_t property_bits)
    : data_(host), bytes_(bytes), owns_(false), property_bits_(property_bits) {}

void buffer_storage::use_on_device(const device_impl& d) {
  // Host-processor devices use the host block directly, and a repeat call for the device already
  // recorded returns early, so only a new device can meet the injected failure.
  if (d.config.host_processor || allocated_on_.load(std::memory_order_acquire) == &d) return;
  if (take_device_allocation_fault())
    throw exception(make_error_code(errc::memory_allocation), "Failed to allocate buffer storage on the device");
  allocated_on_.store(&d, std::memory_order_release);
}

buffer_storage::~buffer_storage() {
  // When final_data_ equals data_ the copy would be onto itself, so it is skipped.
  if (write_back_ && final_data_ && data_ && final_data_ != data_) std::memcpy(final_data_, data_, bytes_);
  // Storage wrapping a caller's pointer is never freed here.
  if (owns_) aligned_host_free(data_);
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
