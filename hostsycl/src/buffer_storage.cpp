#include <sycl/detail/buffer_storage.hpp>

#include <cstring>
#include <limits>

#include <sycl/exception.hpp>

#include "memory.hpp"

namespace sycl::detail {

std::size_t checked_bytes(std::size_t count, std::size_t element) {
  if (element != 0 && count > std::numeric_limits<std::size_t>::max() / element)
    throw exception(make_error_code(errc::invalid), "buffer size overflows");
  return count * element;
}

buffer_storage::buffer_storage(std::size_t bytes, std::size_t align, const void* init, void* final_data,
                               std::uint64_t property_bits)
    : bytes_(bytes), final_data_(final_data), owns_(true), property_bits_(property_bits) {
  if (bytes_ > 0) {
    data_ = aligned_host_alloc(align, bytes_);
    if (!data_)
      throw exception(make_error_code(errc::memory_allocation), "Failed to allocate buffer storage");
    if (init) std::memcpy(data_, init, bytes_);
  }
}

buffer_storage::buffer_storage(void* host, std::size_t bytes, std::uint64_t property_bits)
    : data_(host), bytes_(bytes), owns_(false), property_bits_(property_bits) {}

buffer_storage::~buffer_storage() {
  if (write_back_ && final_data_ && data_ && final_data_ != data_) std::memcpy(final_data_, data_, bytes_);
  if (owns_) aligned_host_free(data_);
}

}  // namespace sycl::detail
