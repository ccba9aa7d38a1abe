#pragma once
// The description of one device of the runtime: the host processor or a simulated device.
// Every device executes its kernels on the host processor; a device other than the host processor
// keeps its memory apart (own buffer storage, poisoned fresh allocations, a capacity limit).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sycl/aspect.hpp>
#include <sycl/backend.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/exception.hpp>
#include <sycl/info/device_type.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

enum class fault_kind : int {
  none,
  sycl_error,  // throws sycl::exception(code, text)
  std_error,   // throws std::runtime_error(text)
  other,       // throws other_error{text}, of no standard exception type
};

// What a fault of kind other throws: an object that is no std::exception.
struct other_error {
  std::string text;
};

struct fault {
  fault_kind kind = fault_kind::none;
  std::string text;
  errc code = errc::runtime;
};

struct device_config {
  info::device_type type = info::device_type::cpu;
  sycl::backend backend = sycl::backend::omp;
  std::string name;
  std::string vendor;
  std::uint32_t vendor_id = 0;
  std::string driver_version;
  std::string architecture;
  std::uint64_t global_mem_size = 0;
  // Aspects besides cpu/gpu/accelerator, which follow from type.
  std::vector<aspect> aspects;
  bool host_unified_memory = true;
  std::vector<std::size_t> sub_group_sizes{1};
  std::size_t max_work_group_size = 1024;
  std::uint64_t local_mem_size = 64 * 1024;
  std::uint32_t max_compute_units = 1;
  bool available = true;
  // The answer of info::device::execution_capabilities (oneAPI flavour).
  std::vector<info::execution_capability> execution_capabilities{info::execution_capability::exec_kernel};
  // True only for the host processor device: its memory is host memory.
  bool host_processor = false;
  // A get_info query of this device that throws; query names the descriptor ("name", "vendor",
  // "driver_version", "architecture", ...), empty for every query.
  fault query_fault;
  std::string query_fault_query;
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
