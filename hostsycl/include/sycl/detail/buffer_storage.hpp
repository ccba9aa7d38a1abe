#pragma once
// The storage shared by all handles of one buffer. A buffer made over host memory without
// use_host_ptr keeps its own copy and writes it back to its final data when the last handle goes;
// with use_host_ptr the host memory itself is the storage.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <sycl/detail/buffer_access.hpp>
#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

struct device_impl;

class HOSTSYCL_API buffer_storage {
 public:
  // Own storage of bytes bytes aligned to align (the element type's alignment; at least 64 bytes
  // are used); when init is not null it is copied in. final_data (may be null) is where the
  // contents go when the storage ends.
  buffer_storage(std::size_t bytes, std::size_t align, const void* init, void* final_data,
                 std::uint64_t property_bits);
  // Storage that is the host memory at host (use_host_ptr).
  buffer_storage(void* host, std::size_t bytes, std::uint64_t property_bits);
  buffer_storage(const buffer_storage&) = delete;
  buffer_storage& operator=(const buffer_storage&) = delete;
  ~buffer_storage();

  void* data() const noexcept { return data_; }
  std::size_t bytes() const noexcept { return bytes_; }
  std::uint64_t property_bits() const noexcept { return property_bits_; }
  void set_final_data(void* p) noexcept { final_data_ = p; }
  void set_write_back(bool on) noexcept { write_back_ = on; }
  // The storage's first use in a command group of a device other than the host processor is
  // that device's allocation: the runtime's injected device-allocation failures count it, and
  // the failing one throws errc::memory_allocation. Later uses on the same device count nothing.
  void use_on_device(const device_impl& d);

  // The order of the commands and host accessors that use the storage.
  buffer_access access;

 private:
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
  void* final_data_ = nullptr;
  bool owns_ = false;
  bool write_back_ = true;
  std::atomic<const device_impl*> allocated_on_{nullptr};
  std::uint64_t property_bits_ = 0;
};

// The byte that fills the storage of buffers made without initial contents, or -1 for none
// (hostsycl::control::set_fresh_buffer_fill).
HOSTSYCL_API extern std::atomic<int> fresh_buffer_fill;

// bytes of count elements of size element, or throws errc::invalid on overflow.
HOSTSYCL_API std::size_t checked_bytes(std::size_t count, std::size_t element);

HOSTSYCL_NAMESPACE_END  // sycl::detail
