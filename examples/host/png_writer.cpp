/*
 * Converts float grids into 8-bit PNG files with libpng. Grey images are stretched so the smallest
 * finite cell maps to 0 and the largest to 255. Colour images map each channel from 0 to 1,
 * clamping values outside that range. Both public writers check the size and pointers, build an
 * interleaved byte buffer of width * height * channels, and hand it to write_png. write_png owns
 * the file and the libpng structures and turns every failure into std::runtime_error.
 */
#include "png_writer.hpp"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Deleter for unique_ptr, so the file is closed when write_png returns or throws.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::vector<unsigned char> to_grey(const float* cells, std::size_t count) {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(cells[i])) continue;
        lo = std::fmin(lo, cells[i]);
        hi = std::fmax(hi, cells[i]);
    }
    std::vector<unsigned char> grey(count, 0);
    // The test also catches a grid with no finite cells (lo stays +inf and hi stays -inf) and a
    // flat grid. Both come back all black instead of dividing by zero.
    if (!(hi > lo)) return grey;
    const double scale = 255.0 / (static_cast<double>(hi) - lo);
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(cells[i])) continue;
        // Example with lo 100 and hi 300: a cell of 200 gives (200 - 100) * 255 / 200 = 127.5,
        // which rounds to 128. Every finite cell lies in [lo, hi], so the result stays within 0 to
        // 255.
        grey[i] = static_cast<unsigned char>(std::lround((cells[i] - static_cast<double>(lo)) * scale));
    }
    return grey;
}

}  // namespace

namespace {

// Writes rows of `channels` bytes per pixel (1: grey, 3: red, green, blue).
void write_png(const std::string& path, const std::vector<unsigned char>& pixels, int width, int height, int channels) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info structure is only attempted once png exists.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not start");
    }
    // libpng reports errors by a long jump back here; nothing with a destructor is made below.
    if (setjmp(png_jmpbuf(png))) {
        // Reached by a long jump when a libpng call below fails. The structures are freed here,
        // and the throw's unwinding then closes the file.
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed writing " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Bytes per row are width times channels, e.g. 403 * 3 = 1209 for a colour image.
    const std::size_t row = static_cast<std::size_t>(width) * channels;
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

// 0 to 1 onto 0 to 255; beyond clamped, non-finite black.
unsigned char colour_byte(float v) {
    if (!std::isfinite(v)) return 0;
    // Example: 0.5 gives lround(127.5) = 128; -0.2 clamps to 0 and 1.7 clamps to 255.
    return static_cast<unsigned char>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
}

}  // namespace

void write_grey_png(const std::string& path, const float* cells, int width, int height) {
    if (width <= 0 || height <= 0 || cells == nullptr) throw std::runtime_error("empty image " + path);
    // width * height is computed in size_t, so large grids do not overflow int.
    write_png(path, to_grey(cells, static_cast<std::size_t>(width) * height), width, height, 1);
}

void write_rgb_png(const std::string& path, const float* red, const float* green, const float* blue, int width,
                   int height) {
    if (width <= 0 || height <= 0 || red == nullptr || green == nullptr || blue == nullptr)
        throw std::runtime_error("empty image " + path);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Red, green and blue are interleaved per pixel, the layout PNG_COLOR_TYPE_RGB rows use.
    std::vector<unsigned char> pixels(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        pixels[3 * i] = colour_byte(red[i]);
        pixels[3 * i + 1] = colour_byte(green[i]);
        pixels[3 * i + 2] = colour_byte(blue[i]);
    }
    write_png(path, pixels, width, height, 3);
}
