// The host processor's own identification texts (brand and vendor), read with the processor
// identification instruction. The instruction sits behind a replaceable function so that tests
// can simulate processors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One execution of the identification instruction for `leaf` (sub-leaf 0): fills eax, ebx, ecx,
// edx in that order and returns true; returns false where the processor has no such instruction.
using processor_identification_fn = bool (*)(std::uint32_t leaf, std::uint32_t registers[4]);

// Installs a replacement for the instruction and returns the previous function; null restores
// the real instruction. Not synchronised: meant for tests.
processor_identification_fn set_processor_identification(processor_identification_fn replacement) noexcept;

// The brand text: the 48 bytes of the extended leaves 0x80000002, 0x80000003 and 0x80000004
// (eax, ebx, ecx, edx of each, 0x80000002 first), up to the first zero byte, spaces kept. Only
// the leaves up to the highest one that leaf 0x80000000 announces are read; the rest of the
// buffer stays zero. Empty when the processor cannot be identified.
std::optional<std::string> processor_brand_text();

// The vendor text: leaf 0's ebx, edx, ecx, 12 characters. Empty when the processor cannot be
// identified.
std::optional<std::string> processor_vendor_text();
