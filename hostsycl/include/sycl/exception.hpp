/*
 * Defines the error codes, their category and the exception that carries one. An errc converts to
 * a std::error_code through make_error_code and the is_error_code_enum specialization. exception
 * keeps its code and its message text, and exception_list is a read-only sequence of captured
 * exceptions.
 */
#pragma once
// Errors: sycl::exception, errc, sycl_category, exception_list, async_handler.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

enum class errc : int {
  // 0 means no error, matching std::error_code, which tests false when its value is 0.
  success = 0,
  runtime = 1,
  kernel = 2,
  accessor = 3,
  nd_range = 4,
  event = 5,
  kernel_argument = 6,
  build = 7,
  invalid = 8,
  memory_allocation = 9,
  platform = 10,
  profiling = 11,
  feature_not_supported = 12,
  kernel_not_supported = 13,
  backend_mismatch = 14,
};

HOSTSYCL_API const std::error_category& sycl_category() noexcept;
// Together with the is_error_code_enum specialization after the namespace, this lets an errc be
// passed where a std::error_code is expected; the conversion finds it by argument-dependent
// lookup.
HOSTSYCL_API std::error_code make_error_code(errc e) noexcept;

// std::exception is a virtual base, so a type that also derives from another std::exception
// subclass holds only one std::exception.
class HOSTSYCL_API exception : public virtual std::exception {
 public:
  exception(std::error_code ec, const std::string& what_arg);
  exception(std::error_code ec, const char* what_arg);
  exception(std::error_code ec);
  exception(int ev, const std::error_category& cat, const std::string& what_arg);
  exception(int ev, const std::error_category& cat, const char* what_arg);
  exception(int ev, const std::error_category& cat);
  exception(const exception&) = default;
  exception& operator=(const exception&) = default;
  ~exception() override;

  const std::error_code& code() const noexcept { return code_; }
  const std::error_category& category() const noexcept { return code_.category(); }
  // Exactly the text the exception was made with (the error code's message when none was given).
  const char* what() const noexcept override;

 private:
  std::error_code code_;
  // Held through a shared_ptr, so the defaulted copy shares the text instead of allocating, and
  // copying cannot throw.
  std::shared_ptr<const std::string> what_;
};

// The asynchronous errors handed to an async_handler, in the order in which they were recorded.
class exception_list {
 public:
  using value_type = std::exception_ptr;
  using reference = value_type&;
  using const_reference = const value_type&;
  using size_type = std::size_t;
  using iterator = std::vector<std::exception_ptr>::const_iterator;
  using const_iterator = iterator;

  exception_list() = default;
  // The vector is taken by value and moved in, so a caller passing an rvalue avoids a copy.
  explicit exception_list(std::vector<std::exception_ptr> list) : list_(std::move(list)) {}
  size_type size() const { return list_.size(); }
  // Both iterator types are const iterators, so a handler can read the list but not change it.
  iterator begin() const { return list_.begin(); }
  iterator end() const { return list_.end(); }

 private:
  std::vector<std::exception_ptr> list_;
};

using async_handler = std::function<void(sycl::exception_list)>;

HOSTSYCL_NAMESPACE_END  // sycl

template <>
struct std::is_error_code_enum<sycl::errc> : std::true_type {};
