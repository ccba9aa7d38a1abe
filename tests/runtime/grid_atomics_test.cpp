// The shared float maximum by compare-exchange and the prefix-sum work sizing.
#include "runtime/float_maximum.hpp"
#include "runtime/prefix_work.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// 7919 is odd, so multiplying by it permutes 0..4095 modulo 4096, and the largest value, 4095,
// occurs exactly once. The cell starts at -1, below every value, so some item always wins.
TEST(FloatMaximum, KeepsTheLargestAndTellsTheWinner) {
    sycl::queue q{sycl::cpu_selector_v};
    constexpr int items = 4096;
    float* cell = sycl::malloc_shared<float>(1, q);
    int* winner = sycl::malloc_shared<int>(1, q);
    *cell = -1.0f;
    *winner = -1;
    q.parallel_for(sycl::range<1>(items), [=](sycl::id<1> i) {
         const int k = static_cast<int>(i[0]);
         // The largest product, 4095 * 7919 = 32428305, fits in int.
         const float value = static_cast<float>((k * 7919) % items);
         if (device_atomic::exchange_max(*cell, value)) {
             // Only an item whose value stood in the cell at some point can win.
             device_atomic::store_relaxed(*winner, k);
         }
     }).wait();
    EXPECT_EQ(*cell, static_cast<float>(items - 1));
    EXPECT_GE(*winner, 0);

    // Not greater: no exchange. NaN never wins and a NaN in the cell stays.
    float plain = 2.0f;
    // An equal value does not count as greater. A NaN compares false either way, so it neither
    // wins nor is displaced.
    EXPECT_FALSE(device_atomic::exchange_max(plain, 2.0f));
    EXPECT_FALSE(device_atomic::exchange_max(plain, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(device_atomic::exchange_max(plain, 3.0f));
    EXPECT_EQ(plain, 3.0f);
    float nan_cell = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(device_atomic::exchange_max(nan_cell, 1.0f));
    EXPECT_TRUE(std::isnan(nan_cell));
    sycl::free(cell, q);
    sycl::free(winner, q);
}

TEST(PrefixWork, EveryWorkItemFindsItsItem) {
    // Counts 3,0,1,0,0,4,0 give sums 3,3,4,4,4,8,8 and total 8. Work index j goes to the first
    // item whose sum exceeds j. For j=3 that is item 2, at 3 - sums[1] = 0 within it. Zero-count
    // items are never chosen.
    const std::vector<unsigned> counts{3, 0, 1, 0, 0, 4, 0};
    std::vector<prefix_work::sum_t> sums(counts.size());
    EXPECT_EQ(prefix_work::inclusive_sums(counts.data(), counts.size(), sums.data()), 8u);
    EXPECT_EQ(sums, (std::vector<prefix_work::sum_t>{3, 3, 4, 4, 4, 8, 8}));
    const std::vector<std::size_t> expected_item{0, 0, 0, 2, 5, 5, 5, 5};
    const std::vector<prefix_work::sum_t> expected_within{0, 1, 2, 0, 0, 1, 2, 3};
    for (prefix_work::sum_t j = 0; j < 8; ++j) {
        const std::size_t item = prefix_work::item_of(sums.data(), sums.size(), j);
        EXPECT_EQ(item, expected_item[j]) << j;
        EXPECT_EQ(prefix_work::index_within(sums.data(), item, j), expected_within[j]) << j;
    }
    // With zero items there is nothing to sum, and the total is 0.
    EXPECT_EQ(prefix_work::inclusive_sums(counts.data(), 0, sums.data()), 0u);

    // Counts whose total leaves 32 bits keep counting.
    const std::vector<std::uint32_t> big{0xFFFFFFFFu, 2u};
    std::vector<prefix_work::sum_t> big_sums(2);
    // 0xFFFFFFFF + 2 = 0x100000001 only fits because sum_t is wider than 32 bits. Index 0xFFFFFFFF
    // equals sums[0], so the first sum above it belongs to item 1.
    EXPECT_EQ(prefix_work::inclusive_sums(big.data(), 2, big_sums.data()), 0x100000001ull);
    EXPECT_EQ(prefix_work::item_of(big_sums.data(), 2, 0xFFFFFFFFull), 1u);
}

}  // namespace
