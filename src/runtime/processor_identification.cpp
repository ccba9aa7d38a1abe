/*
 * Reads the host processor's vendor and brand texts through a replaceable function pointer that
 * starts at the real identification instruction. Both readers go through that pointer, so
 * set_processor_identification changes every later read, and each returns no text as soon as one
 * call reports that the instruction is missing.
 */
#include "runtime/processor_identification.hpp"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

bool identification_instruction(std::uint32_t leaf, std::uint32_t registers[4]) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, 0, eax, ebx, ecx, edx);
    // Stored in eax, ebx, ecx, edx order; processor_vendor_text depends on it when it joins ebx,
    // edx, ecx.
    registers[0] = eax;
    registers[1] = ebx;
    registers[2] = ecx;
    registers[3] = edx;
    return true;
#else
    (void)leaf;
    (void)registers;
    return false;
#endif
}

processor_identification_fn current_identification = &identification_instruction;

}  // namespace

processor_identification_fn set_processor_identification(processor_identification_fn replacement) noexcept {
    processor_identification_fn previous = current_identification;
    current_identification = replacement ? replacement : &identification_instruction;
    return previous;
}

std::optional<std::string> processor_brand_text() {
    constexpr std::uint32_t first_brand_leaf = 0x80000002u;
    constexpr std::uint32_t last_brand_leaf = 0x80000004u;
    std::uint32_t registers[4] = {};
    if (!current_identification(0x80000000u, registers)) return std::nullopt;
    // The highest extended leaf; with 0x80000003, say, only two brand leaves are copied and the
    // last 16 bytes stay zero.
    const std::uint32_t highest = registers[0];

    // Zero-filled, so that a processor with fewer brand leaves still gives a terminated text.
    char brand[48] = {};
    for (std::uint32_t leaf = first_brand_leaf; leaf <= last_brand_leaf && leaf <= highest; ++leaf) {
        std::uint32_t leaf_registers[4] = {};
        if (!current_identification(leaf, leaf_registers)) return std::nullopt;
        std::memcpy(brand + 16 * (leaf - first_brand_leaf), leaf_registers, 16);
    }
    // strnlen stops at the first zero byte, or at 48 when none is found.
    return std::string(brand, ::strnlen(brand, sizeof brand));
}

std::optional<std::string> processor_vendor_text() {
    std::uint32_t registers[4] = {};
    if (!current_identification(0, registers)) return std::nullopt;
    char vendor[12];
    std::memcpy(vendor, &registers[1], 4);      // ebx
    std::memcpy(vendor + 4, &registers[3], 4);  // edx
    std::memcpy(vendor + 8, &registers[2], 4);  // ecx
    return std::string(vendor, sizeof vendor);
}
