// The "magic" resampling of the pyramids: halving (downsample_magic), the doubling
// arithmetic that detail and rebuild kernels evaluate cell by cell (upsample_magic,
// upsample_magic_sum) and the Laplacian detail kernel (laplacian_detail), over
// buffers and over device arrays.
#pragma once

#include "resampling/magic_arithmetic.hpp"
#include "resampling/magic_buffer.hpp"
#include "resampling/magic_usm.hpp"
