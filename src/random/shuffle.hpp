// A seeded shuffle of a host list: MT19937 with its standard one-integer seeding, and an
// index draw of our own, so that a seed gives the same permutation with every standard
// library (std::shuffle and std::uniform_int_distribution draw differently from one library
// to the next). Host code only.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <utility>

namespace random_helpers {

// A uniform index in 0 ... i from a source of 32-bit values: an output r is accepted when
// r / (i + 1) < 4294967295 / (i + 1), or whenever i + 1 divides 2^32 (then every r is
// accepted); the index is r mod (i + 1). Rejected outputs are dropped and the next is taken.
template <class Engine>
std::uint32_t uniform_index(Engine& engine, std::uint32_t i) {
    constexpr std::uint32_t max = 0xFFFFFFFFu;
    const std::uint32_t bound = i + 1u;
    const bool every_value = max % bound == i;
    for (;;) {
        const std::uint32_t r = static_cast<std::uint32_t>(engine());
        if (every_value || r / bound < max / bound) return r % bound;
    }
}

// Permutes `list` in place: for i = 1 ... n - 1 draws j in 0 ... i and exchanges entries i and
// j when they differ. The seed is used as given (0 included); one engine per shuffle.
template <class T>
void shuffle_seeded(std::span<T> list, std::uint32_t seed) {
    if (list.size() < 2) return;
    std::mt19937 engine(seed);
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::uint32_t j = uniform_index(engine, static_cast<std::uint32_t>(i));
        if (j != i) std::swap(list[i], list[j]);
    }
}

// Any contiguous container: std::vector, std::array.
template <class Container>
void shuffle_seeded(Container& list, std::uint32_t seed) {
    shuffle_seeded(std::span<typename Container::value_type>(list), seed);
}

}  // namespace random_helpers
