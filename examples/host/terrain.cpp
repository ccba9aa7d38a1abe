/*
 * Reads a heightfield stored as raw little-endian float32 cells into a Terrain sized from the
 * caller's width and height. The file must hold at least width * height cells; any bytes after
 * them are ignored.
 */
#include "terrain.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

Terrain load_terrain(const std::string& path, int width, int height) {
    Terrain terrain{width, height, std::vector<float>(static_cast<std::size_t>(width) * height)};
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open terrain " + path);
    const std::size_t bytes = terrain.heights.size() * sizeof(float);
    file.read(reinterpret_cast<char*>(terrain.heights.data()), static_cast<std::streamsize>(bytes));
    // gcount falls short on a truncated file, so a file that is too small throws instead of
    // leaving trailing cells at zero.
    if (static_cast<std::size_t>(file.gcount()) != bytes) {
        throw std::runtime_error("terrain " + path + " holds fewer than " + std::to_string(width) + " x " +
                                 std::to_string(height) + " float32 cells");
    }
    // Compiled in only on big-endian hosts, where each cell's four bytes are reversed. memcpy
    // moves the bits between float and integer without breaking aliasing rules.
    if constexpr (std::endian::native == std::endian::big) {
        for (float& h : terrain.heights) {
            std::uint32_t bits;
            std::memcpy(&bits, &h, 4);
            bits = __builtin_bswap32(bits);
            std::memcpy(&h, &bits, 4);
        }
    }
    return terrain;
}
