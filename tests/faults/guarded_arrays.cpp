/*
 * Sets up the float arrays that one export call is tested on, each in its own private anonymous
 * mapping. Every float of a mapping is first set to the guard pattern, and the array is then
 * written over it starting guard_floats floats in. The constructor also keeps each array's
 * starting values, so that after the call guards_intact can check every float outside the arrays
 * and unchanged can compare one array with its start. protect_read_only_inputs must come after
 * construction, since the constructor writes into every block.
 */
#include "guarded_arrays.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace fault_suite {
namespace {

// Floats before and after each array; a pattern no export writes (a NaN with a payload).
constexpr std::size_t guard_floats = 64;
constexpr std::uint32_t guard_bits = 0x7fa5a5a5u;

// Built through memcpy so the exact bit pattern is kept; a float holding it compares unequal to
// everything, itself included.
float guard_value() {
    float f;
    std::memcpy(&f, &guard_bits, sizeof f);
    return f;
}

// The salt is the array's index, so arrays of the same content kind still differ. Terrain is a
// cone up to 20 high at (0.45 width, 0.55 height) with ripples of up to 3, and other content stays
// within 0.1 to 0.9.
float content_at(Content content, int x, int y, int width, int height, std::size_t salt) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float phase = static_cast<float>(salt);
    if (content == Content::terrain) {
        const float dx = fx - 0.45f * static_cast<float>(width), dy = fy - 0.55f * static_cast<float>(height);
        const float cone = std::fmax(0.0f, 20.0f - 1.5f * std::sqrt(dx * dx + dy * dy));
        return cone + 3.0f * std::sin(0.3f * fx + phase) * std::cos(0.2f * fy);
    }
    return 0.5f + 0.4f * std::sin(0.37f * fx + 0.23f * fy + phase);
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

GuardedArrays::GuardedArrays(const std::vector<ArraySpec>& specs, int width, int height)
    : specs_(specs), cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t used = (cells_ + 2 * guard_floats) * sizeof(float);
    // Rounded up to whole pages: 40 x 28 cells need (1120 + 128) * 4 = 4992 bytes, which is 8192
    // with 4096-byte pages, so the guard stretch after the array runs on to the block's end.
    const std::size_t bytes = (used + page - 1) / page * page;
    for (std::size_t a = 0; a < specs_.size(); ++a) {
        void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::bad_alloc();
        blocks_.push_back({base, bytes, specs_[a].access == Access::read_only});
        auto* floats = static_cast<float*>(base);
        // Guards fill the whole block; the array lies after the first guard stretch.
        for (std::size_t i = 0; i < bytes / sizeof(float); ++i) floats[i] = guard_value();
        float* array = floats + guard_floats;
        std::vector<float> values(cells_);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values[static_cast<std::size_t>(y) * width + x] = content_at(specs_[a].content, x, y, width, height, a);
        std::memcpy(array, values.data(), cells_ * sizeof(float));
        pointers_.push_back(array);
        initial_.push_back(std::move(values));
    }
}

GuardedArrays::~GuardedArrays() {
    for (const Block& b : blocks_) munmap(b.base, b.bytes);
}

void GuardedArrays::protect_read_only_inputs() {
    for (const Block& b : blocks_)
        if (b.read_only) mprotect(b.base, b.bytes, PROT_READ);
}

bool GuardedArrays::guards_intact() const {
    for (std::size_t a = 0; a < blocks_.size(); ++a) {
        const auto* floats = static_cast<const float*>(blocks_[a].base);
        const std::size_t total = blocks_[a].bytes / sizeof(float);
        for (std::size_t i = 0; i < total; ++i) {
            if (i >= guard_floats && i < guard_floats + cells_) continue;
            if (!same_bits(floats[i], guard_value())) return false;
        }
    }
    return true;
}

bool GuardedArrays::unchanged(std::size_t index) const {
    return std::memcmp(pointers_[index], initial_[index].data(), cells_ * sizeof(float)) == 0;
}

}  // namespace fault_suite
