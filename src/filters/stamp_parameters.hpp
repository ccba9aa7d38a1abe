// The records of the stamp instancer (the host's records themselves, orvo/filters.h), the
// requests it refuses and its memory estimate.
#pragma once

#include "runtime/export_frame.hpp"

#include <orvo/filters.h>

#include <cstdint>

namespace stamp_instancer {

using Parameters = ::StampInstancerParameters;
using Instance = ::StampInstance;

// Texels of one stamp, sw x sh.
inline std::uint64_t texels_per_stamp(const Parameters& p) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.stamp_width)) *
           static_cast<std::uint32_t>(p.stamp_height);
}

// True when the kernels can run the request without reading or writing outside the host's
// arrays: no negative size or count, no instance on a grid without cells, no array that would
// be read missing, every instance's stamp inside the stamp array ((index + 1) x sw x sh texels
// at most), and a texel work count within 64 bits. Reads the instances' stamp indices.
bool accepts(const Parameters& p, const float* heights, const float* ids, const float* stamps,
             const Instance* instances);

// 8 w h + 4 stamps_width stamps_height + 16 n bytes (2 when that leaves 64 bits).
Estimate estimate(const Parameters& p);

}  // namespace stamp_instancer
