/*
 * Defines the "sycl" error category and the constructors of sycl::exception. make_error_code pairs
 * an errc value with the single category object. Every exception constructor funnels into the
 * (error_code, string) one, which stores the message in a shared_ptr to a const string, so copies
 * of an exception share one message and what() stays valid for as long as any copy lives.
 */
#include <sycl/detail/namespace.hpp>
#include <sycl/exception.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)
namespace {

class sycl_error_category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "sycl"; }
  std::string message(int ev) const override {
    // Each errc maps to its own name. Integers outside the enum fall through to the generic text
    // after the switch.
    switch (static_cast<errc>(ev)) {
      case errc::success: return "success";
      case errc::runtime: return "runtime";
      case errc::kernel: return "kernel";
      case errc::accessor: return "accessor";
      case errc::nd_range: return "nd_range";
      case errc::event: return "event";
      case errc::kernel_argument: return "kernel_argument";
      case errc::build: return "build";
      case errc::invalid: return "invalid";
      case errc::memory_allocation: return "memory_allocation";
      case errc::platform: return "platform";
      case errc::profiling: return "profiling";
      case errc::feature_not_supported: return "feature_not_supported";
      case errc::kernel_not_supported: return "kernel_not_supported";
      case errc::backend_mismatch: return "backend_mismatch";
    }
    return "unknown sycl error";
  }
};

}  // namespace

const std::error_category& sycl_category() noexcept {
  // One function-local static, initialised once even under concurrent first calls. Categories
  // compare by address, so every code made here shares this one object.
  static const sycl_error_category category;
  return category;
}

std::error_code make_error_code(errc e) noexcept { return {static_cast<int>(e), sycl_category()}; }

exception::exception(std::error_code ec, const std::string& what_arg)
    : code_(ec), what_(std::make_shared<const std::string>(what_arg)) {}
// A null what_arg becomes an empty message instead of being dereferenced.
exception::exception(std::error_code ec, const char* what_arg)
    : exception(ec, std::string(what_arg ? what_arg : "")) {}
// With no message given, what() returns the code's message. For make_error_code(errc::kernel),
// that is "kernel".
exception::exception(std::error_code ec) : exception(ec, ec.message()) {}
exception::exception(int ev, const std::error_category& cat, const std::string& what_arg)
    : exception(std::error_code(ev, cat), what_arg) {}
exception::exception(int ev, const std::error_category& cat, const char* what_arg)
    : exception(std::error_code(ev, cat), what_arg) {}
exception::exception(int ev, const std::error_category& cat) : exception(std::error_code(ev, cat)) {}
exception::~exception() = default;

const char* exception::what() const noexcept { return what_->c_str(); }

HOSTSYCL_NAMESPACE_END  // sycl
