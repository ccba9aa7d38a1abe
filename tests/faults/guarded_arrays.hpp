// The arrays of one call, each in pages of its own between two guard stretches whose contents
// are known, so that a write outside any array shows; read-only inputs can be put in PROT_READ
// memory.
#pragma once

#include "export_row.hpp"

#include <cstddef>
#include <vector>

namespace fault_suite {

class GuardedArrays {
public:
    // Arrays of width x height floats as `specs` describe them, filled with their contents.
    GuardedArrays(const std::vector<ArraySpec>& specs, int width, int height);
    ~GuardedArrays();
    GuardedArrays(const GuardedArrays&) = delete;
    GuardedArrays& operator=(const GuardedArrays&) = delete;

    // The arrays' first elements, in the order of the specs.
    float* const* pointers() const { return pointers_.data(); }
    // Puts every read-only input (with its guards) in memory the process may only read.
    void protect_read_only_inputs();

    // Whether every guard stretch holds what it was given.
    bool guards_intact() const;
    // Whether array `index` holds exactly (bit for bit) what it started with.
    bool unchanged(std::size_t index) const;
    std::size_t size() const { return pointers_.size(); }

private:
    struct Block {
        void* base;
        std::size_t bytes;
        bool read_only;
    };
    std::vector<ArraySpec> specs_;
    std::size_t cells_;
    std::vector<Block> blocks_;
    std::vector<float*> pointers_;
    std::vector<std::vector<float>> initial_;
};

}  // namespace fault_suite
