#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

namespace {

TEST(Exception, WhatIsExactlyTheGivenTextAndCodeIsKept) {
  const sycl::exception e(sycl::make_error_code(sycl::errc::memory_allocation),
                          "Failed to allocate memory on device");
  EXPECT_STREQ(e.what(), "Failed to allocate memory on device");
  EXPECT_EQ(e.code(), sycl::errc::memory_allocation);
  EXPECT_EQ(e.code().value(), 9);
  EXPECT_EQ(&e.category(), &sycl::sycl_category());
  EXPECT_STREQ(e.category().name(), "sycl");

  // Copies share the text; an empty text stays empty.
  const sycl::exception copy = e;
  EXPECT_STREQ(copy.what(), "Failed to allocate memory on device");
  EXPECT_STREQ(sycl::exception(sycl::make_error_code(sycl::errc::runtime), "").what(), "");

  // Caught as a standard exception with the same text.
  try {
    throw sycl::exception(sycl::errc::invalid, "bad");
  } catch (const std::exception& x) {
    EXPECT_STREQ(x.what(), "bad");
  }
}

TEST(Exception, ErrcValuesFollowTheStandardOrder) {
  EXPECT_EQ(static_cast<int>(sycl::errc::success), 0);
  EXPECT_EQ(static_cast<int>(sycl::errc::runtime), 1);
  EXPECT_EQ(static_cast<int>(sycl::errc::invalid), 8);
  EXPECT_EQ(static_cast<int>(sycl::errc::memory_allocation), 9);
  EXPECT_EQ(static_cast<int>(sycl::errc::backend_mismatch), 14);
  // A code of another category does not compare equal to a SYCL code of the same value.
  EXPECT_NE(std::error_code(9, std::generic_category()), sycl::errc::memory_allocation);
}

}  // namespace
