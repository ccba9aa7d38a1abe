/*
 * Turns a DeviceSpec's type name into a DeviceType code by matching its hash against fixed values,
 * and cuts a spec into its slash-separated fields.
 */
#include "runtime/device_spec.hpp"

#include <orvo/devices.h>

std::uint32_t device_type_code(std::string_view type_name) noexcept {
    if (type_name.empty()) return 0;
    switch (type_name_hash(type_name)) {
        case 0x0B8A1051u: return DEVICE_TYPE_NATIVE_CPU;
        case 0x504A2F1Eu: return DEVICE_TYPE_CPU;
        case 0x54C35C5Cu: return DEVICE_TYPE_INTEGRATED_GPU;
        case 0x150D17A8u: return DEVICE_TYPE_DISCRETE_GPU;
        case 0xCB60D22Eu: return DEVICE_TYPE_OTHER;
        default: return 0;
    }
}

std::vector<std::string> split_device_spec(std::string_view spec) {
    std::vector<std::string> fields;
    for (;;) {
        const std::size_t slash = spec.find('/');
        if (slash == std::string_view::npos) break;
        fields.emplace_back(spec.substr(0, slash));
        spec.remove_prefix(slash + 1);
    }
    // The text after the last slash, even an empty one, is always the final field: "a//b" gives
    // "a", "", "b", and "" gives one empty field.
    fields.emplace_back(spec);
    return fields;
}
