/*
 * Turns the command line into Options. Defaults are filled first: the library beside the running
 * program, or else the built-in path, and the bundled terrain. Each flag then overwrites its field
 * in turn. Every flag except --help takes the next argument as its value, so arguments are read in
 * pairs, and a repeated flag keeps its last value. An unknown flag, a missing value or a bad size
 * prints usage and yields no options.
 */
#include "options.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

void print_usage(const char* program) {
    std::cout << "usage: " << program
              << " [--library FILE] [--device N|cpu] [--out DIR] [--terrain FILE --width W --height H]\n"
                 "  --library  the deliverable to load (default: libOrvo.AdaptiveCpp.so next to this program)\n"
                 "  --device   index in the device list, or cpu (default: the first listed device)\n"
                 "  --out      folder for the result images (default: none written)\n"
                 "  --terrain  raw little-endian float32 heights, row after row (default: the Jacksboro sample)\n";
}

std::string default_library() {
    std::error_code ignored;
    // On failure the error code is set instead of throwing, and self stays empty, so the built-in
    // path is used.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (!self.empty()) {
        const auto beside = self.parent_path() / "libOrvo.AdaptiveCpp.so";
        if (std::filesystem::exists(beside, ignored)) return beside.string();
    }
    return ORVO_EXAMPLE_BUILT_LIBRARY;
}

bool parse_size(std::string_view text, int& value) {
    char* end = nullptr;
    // strtol needs a NUL-terminated string, which a string_view does not promise, hence the copy.
    const std::string copy(text);
    const long parsed = std::strtol(copy.c_str(), &end, 10);
    // Rejects empty text, trailing characters ("12px"), zero or negative values, and anything
    // above 1 << 20 = 1048576, so the cast to int cannot overflow. For example, "403" parses to
    // 403 and is accepted.
    if (copy.empty() || *end != '\0' || parsed <= 0 || parsed > 1 << 20) return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    options.library = default_library();
    options.terrain = ORVO_EXAMPLE_DEFAULT_TERRAIN;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage(argv[0]);
            return std::nullopt;
        }
        // Checked before reading the value, so argv[++i] never reads past argc. An unknown flag
        // given last is therefore reported as missing a value rather than as bad.
        if (i + 1 >= argc) {
            std::cerr << "missing value after " << arg << "\n";
            print_usage(argv[0]);
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        bool ok = true;
        if (arg == "--library") options.library = value;
        else if (arg == "--device") options.device = value;
        else if (arg == "--out") options.out = value;
        else if (arg == "--terrain") options.terrain = value;
        else if (arg == "--width") ok = parse_size(value, options.width);
        else if (arg == "--height") ok = parse_size(value, options.height);
        else ok = false;
        if (!ok) {
            std::cerr << "bad argument: " << arg << " " << value << "\n";
            print_usage(argv[0]);
            return std::nullopt;
        }
    }
    return options;
}
