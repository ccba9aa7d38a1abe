#pragma once
#include <gtest/gtest.h>

#include <hostsycl/control.hpp>

// Every test that changes the runtime's configuration leaves it as it found it.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { hostsycl::control::reset(); }
  void TearDown() override { hostsycl::control::reset(); }

  static hostsycl::control::device_config gpu(const std::string& name, std::uint64_t mem) {
    auto c = hostsycl::control::cuda_gpu_config();
    c.name = name;
    c.global_mem_size = mem;
    return c;
  }
};
