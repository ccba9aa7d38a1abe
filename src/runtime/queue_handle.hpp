// The host's queue handle is a heap-allocated in-order SYCL queue.
#pragma once

#include <orvo/common.h>

#include <sycl/sycl.hpp>

inline sycl::queue* queue_from_handle(QueueHandle handle) noexcept { return static_cast<sycl::queue*>(handle); }
inline QueueHandle handle_from_queue(sycl::queue* queue) noexcept { return static_cast<QueueHandle>(queue); }
