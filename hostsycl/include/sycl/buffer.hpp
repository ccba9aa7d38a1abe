/*
 * Gives a typed buffer of up to three dimensions on top of a shared, untyped byte storage. Each
 * constructor computes the byte size with an overflow check and creates one
 * detail::buffer_storage. That storage either takes over the host memory (a non-null, non-const
 * pointer with use_host_ptr) or keeps its own copy. Copies of a handle share the storage through
 * the shared_ptr, so final-data and write-back settings made through one copy apply to all of
 * them, and equality means the same storage. Accessors are built from the handle, and
 * detail_data_on records use on a device before returning the pointer.
 */
#pragma once
// sycl::buffer<T, D>. Handles share one storage (detail::buffer_storage).
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <sycl/access.hpp>
#include <sycl/detail/buffer_storage.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/exception.hpp>
#include <sycl/property.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

class handler;

template <typename T>
using buffer_allocator = std::allocator<T>;

template <typename T, int Dimensions = 1, typename AllocatorT = buffer_allocator<std::remove_const_t<T>>>
class buffer {
  // The storage holds raw bytes sized by bytes_of, so the element type, checked with const
  // removed, must be trivially copyable.
  static_assert(std::is_trivially_copyable_v<std::remove_const_t<T>>,
                "buffer elements must be trivially copyable");

 public:
  using value_type = T;
  using reference = T&;
  using const_reference = const T&;
  using allocator_type = AllocatorT;

  // Storage without host memory; its contents are not initialised.
  explicit buffer(const range<Dimensions>& r, const property_list& props = {})
      : range_(r),
        storage_(std::make_shared<detail::buffer_storage>(bytes_of(r), alignof(T), nullptr, nullptr,
                                                          props.detail_bits())) {}

  // Over host memory: with use_host_ptr the host memory is the storage; otherwise the contents are
  // copied in and written back when the last handle goes (unless T is const). A null pointer
  // gives storage without host memory.
  buffer(T* host, const range<Dimensions>& r, const property_list& props = {}) : range_(r) {
    using U = std::remove_const_t<T>;
    // writable stays null when T is const. A const buffer over host memory therefore never takes
    // over the pointer and has no final data to write back to.
    U* writable = nullptr;
    if constexpr (!std::is_const_v<T>) writable = host;
    // All three conditions are needed to take over the memory. For example, buffer<const int> with
    // use_host_ptr still copies the contents in.
    if (host && writable && props.has_property<property::buffer::use_host_ptr>())
      storage_ = std::make_shared<detail::buffer_storage>(static_cast<void*>(writable), bytes_of(r),
                                                          props.detail_bits());
    else
      storage_ = std::make_shared<detail::buffer_storage>(bytes_of(r), alignof(T), host, writable,
                                                          props.detail_bits());
  }

  // Copies the contents in; nothing is written back.
  template <typename U = T, std::enable_if_t<!std::is_const_v<U>, int> = 0>
  buffer(const T* host, const range<Dimensions>& r, const property_list& props = {})
      : range_(r),
        storage_(std::make_shared<detail::buffer_storage>(bytes_of(r), alignof(T), host, nullptr,
                                                          props.detail_bits())) {}

  // One-dimensional buffer holding a copy of [first, last); nothing is written back.
  template <typename InputIt, int D = Dimensions,
            std::enable_if_t<D == 1 && !std::is_convertible_v<InputIt, const range<1>&> &&
                                 std::is_base_of_v<std::input_iterator_tag,
                                                   typename std::iterator_traits<InputIt>::iterator_category>,
                             int> = 0>
  buffer(InputIt first, InputIt last, const property_list& props = {}) {
    // The range is known only after the iterators are read, so they are drained into a temporary
    // vector first. This also works for single-pass input iterators.
    std::vector<std::remove_const_t<T>> copy(first, last);
    // For example, three elements give range<1>(3), and the storage copies 3 * sizeof(T) bytes
    // from the vector before the vector is destroyed.
    range_ = range<1>(copy.size());
    storage_ = std::make_shared<detail::buffer_storage>(bytes_of(range_), alignof(T), copy.data(), nullptr,
                                                        props.detail_bits());
  }

  // One-dimensional buffer over a contiguous container's elements (as over its data pointer).
  template <typename Container, int D = Dimensions,
            std::enable_if_t<D == 1 && std::is_convertible_v<decltype(std::data(std::declval<Container&>())), T*> &&
                                 std::is_integral_v<decltype(std::size(std::declval<Container&>()))>,
                             int> = 0>
  explicit buffer(Container& container, const property_list& props = {})
      : buffer(std::data(container), range<1>(std::size(container)), props) {}

  range<Dimensions> get_range() const { return range_; }
  std::size_t size() const noexcept { return range_.size(); }
  std::size_t get_count() const noexcept { return size(); }
  // Example: a range of {2, 3} of float gives 6 elements and 24 bytes.
  std::size_t byte_size() const noexcept { return size() * sizeof(T); }
  std::size_t get_size() const noexcept { return byte_size(); }

  template <typename P>
  bool has_property() const noexcept {
    // Each property type's detail_id selects one bit of the mask taken from the property_list at
    // construction. For example, detail_id 2 tests bit 2.
    return (storage_->property_bits() >> P::detail_id) & 1u;
  }
  template <typename P>
  P get_property() const {
    if (!has_property<P>()) throw exception(make_error_code(errc::invalid), "property not present");
    // Only the presence of a property is stored, so the returned P is always default-constructed.
    return P{};
  }

  // Where the contents go when the last handle goes; nullptr: nowhere.
  void set_final_data(std::nullptr_t = nullptr) { storage_->set_final_data(nullptr); }
  // Accepts only pointers to the element type without const, so buffer<const int> takes int* as
  // its final data.
  template <typename U, std::enable_if_t<std::is_same_v<std::remove_const_t<T>, U>, int> = 0>
  void set_final_data(U* destination) {
    storage_->set_final_data(destination);
  }
  void set_write_back(bool on = true) { storage_->set_write_back(on); }

  template <access_mode Mode = access_mode::read_write, target Target = target::device>
  accessor<T, Dimensions, Mode, Target> get_access(handler& cgh) {
    return accessor<T, Dimensions, Mode, Target>(*this, cgh);
  }
  template <access_mode Mode = access_mode::read_write>
  host_accessor<T, Dimensions, Mode> get_host_access() {
    return host_accessor<T, Dimensions, Mode>(*this);
  }
  template <access_mode Mode>
  host_accessor<T, Dimensions, Mode> get_host_access(mode_tag_t<Mode>) {
    return host_accessor<T, Dimensions, Mode>(*this);
  }

  // Compares storage identity, not contents: two buffers with equal elements but separate storage
  // are unequal, while copies of one handle are equal.
  friend bool operator==(const buffer& a, const buffer& b) { return a.storage_ == b.storage_; }
  friend bool operator!=(const buffer& a, const buffer& b) { return !(a == b); }

  // Runtime use: the storage's first element; the storage.
  T* detail_data() const { return static_cast<T*>(storage_->data()); }
  const std::shared_ptr<detail::buffer_storage>& detail_storage() const { return storage_; }
  // Runtime use: the storage as a command group of the handler's device uses it.
  template <typename Device>
  T* detail_data_on(const Device& d) const {
    // Called every time a device pointer is requested; the storage counts only the first use on
    // each device.
    storage_->use_on_device(d.detail_impl());
    return detail_data();
  }

 private:
  static std::size_t bytes_of(const range<Dimensions>& r) {
    // Throws errc::invalid when the element count times sizeof(T) overflows size_t, so each
    // constructor fails before any storage is made.
    return detail::checked_bytes(r.size(), sizeof(T));
  }

  // Each handle keeps its own range_, while storage_ is shared by all copies.
  range<Dimensions> range_;
  std::shared_ptr<detail::buffer_storage> storage_;
};

// A T* with a range<2> deduces buffer<T, 2>; a const pointer deduces buffer<const T, D>.
template <typename T, int D>
buffer(T*, const range<D>&, const property_list& = {}) -> buffer<T, D>;
// Deduces the element type from the iterator's value_type, so the iterators of a std::vector<int>
// give buffer<int, 1>.
template <typename InputIt,
          std::enable_if_t<std::is_base_of_v<std::input_iterator_tag,
                                             typename std::iterator_traits<InputIt>::iterator_category>,
                           int> = 0>
buffer(InputIt, InputIt, const property_list& = {})
    -> buffer<typename std::iterator_traits<InputIt>::value_type, 1>;

HOSTSYCL_NAMESPACE_END  // sycl
