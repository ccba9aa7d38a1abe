// Command line of the example host.
#pragma once

#include <optional>
#include <string>

struct Options {
    std::string library;   // path of libOrvo.AdaptiveCpp.so
    std::string device;    // index in the device list, or "cpu"; empty: the first listed device
    std::string out;       // folder for the images; empty: no images
    std::string terrain;   // raw little-endian float32 grid
    int width = 403;
    int height = 344;
};

// Parses argv; prints usage and returns nothing on --help or a bad argument.
std::optional<Options> parse_options(int argc, char** argv);
