#pragma once
namespace sycl::info {

enum class device_type : unsigned { cpu, gpu, accelerator, custom, automatic, host, all };

}  // namespace sycl::info
