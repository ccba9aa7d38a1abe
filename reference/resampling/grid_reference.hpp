// Host grids for the resampling tests and double-precision reference results, written
// from the definitions (weights and clamped windows), independent of the library's code.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace resampling_test {

struct Grid {
    int rows = 0;
    int cols = 0;
    std::vector<float> cells;

    Grid() = default;
    Grid(int rows_, int cols_, float value = 0.0f)
        : rows(rows_), cols(cols_), cells(static_cast<std::size_t>(rows_) * cols_, value) {}
    Grid(int rows_, int cols_, std::vector<float> values) : rows(rows_), cols(cols_), cells(std::move(values)) {}

    float& at(int y, int x) { return cells[static_cast<std::size_t>(y) * cols + x]; }
    float at(int y, int x) const { return cells[static_cast<std::size_t>(y) * cols + x]; }
    float clamped(int y, int x) const { return at(std::clamp(y, 0, rows - 1), std::clamp(x, 0, cols - 1)); }
};

inline Grid random_grid(int rows, int cols, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    Grid grid(rows, cols);
    for (float& cell : grid.cells) cell = value(engine);
    return grid;
}

inline Grid transposed(const Grid& grid) {
    Grid out(grid.cols, grid.rows);
    for (int y = 0; y < grid.rows; ++y)
        for (int x = 0; x < grid.cols; ++x) out.at(x, y) = grid.at(y, x);
    return out;
}

// Halving: weights (1, 3, 3, 1) / 8 per axis on source lines 2i - 1 .. 2i + 2, clamped.
inline std::vector<double> halving_reference(const Grid& src) {
    const int rows = src.rows / 2, cols = src.cols / 2;
    const double a[4] = {1, 3, 3, 1};
    std::vector<double> out(static_cast<std::size_t>(rows) * cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            double sum = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) sum += a[i] * a[j] * src.clamped(2 * y - 1 + i, 2 * x - 1 + j);
            out[static_cast<std::size_t>(y) * cols + x] = sum / 64.0;
        }
    return out;
}

// Doubling: fine cell (y, x) weighs its coarse cell 3/4 and the coarse neighbour on its
// side 1/4 per axis; indices past the coarse grid take its last line.
inline double doubling_reference(const Grid& coarse, int y, int x) {
    const int yc = y / 2, xc = x / 2;
    const int yn = yc + ((y % 2) ? 1 : -1), xn = xc + ((x % 2) ? 1 : -1);
    return (9.0 * coarse.clamped(yc, xc) + 3.0 * coarse.clamped(yn, xc) + 3.0 * coarse.clamped(yc, xn) +
            coarse.clamped(yn, xn)) /
           16.0;
}

// Blur of one line: w * (sum_{d=-r..r} s(k+d) + f (s(k-r-1) + s(k+r+1))), s clamped.
inline std::vector<double> blur_line_reference(const std::vector<double>& line, double radius) {
    const int n = static_cast<int>(line.size());
    const std::int64_t r = static_cast<std::int64_t>(std::trunc(radius));
    const double f = radius - std::trunc(radius);
    auto s = [&](std::int64_t j) { return line[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, n - 1))]; };
    std::vector<double> out(n);
    for (int k = 0; k < n; ++k) {
        double sum = f * (s(k - r - 1) + s(k + r + 1));
        for (std::int64_t d = -r; d <= r; ++d) sum += s(k + d);
        out[k] = sum / (2.0 * radius + 1.0);
    }
    return out;
}

// Blurs every row of a square grid (held as doubles).
inline std::vector<double> blur_rows_reference(const std::vector<double>& grid, int n, double radius) {
    std::vector<double> out(grid.size());
    for (int i = 0; i < n; ++i) {
        std::vector<double> line(grid.begin() + static_cast<std::ptrdiff_t>(i) * n,
                                 grid.begin() + static_cast<std::ptrdiff_t>(i + 1) * n);
        const std::vector<double> blurred = blur_line_reference(line, radius);
        std::copy(blurred.begin(), blurred.end(), out.begin() + static_cast<std::ptrdiff_t>(i) * n);
    }
    return out;
}

inline std::vector<double> transposed(const std::vector<double>& grid, int n) {
    std::vector<double> out(grid.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            out[static_cast<std::size_t>(x) * n + y] = grid[static_cast<std::size_t>(y) * n + x];
    return out;
}

}  // namespace resampling_test
