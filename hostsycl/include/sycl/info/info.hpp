#pragma once
#include <sycl/info/device.hpp>
#include <sycl/info/device_type.hpp>
#include <sycl/info/platform.hpp>
