// The cellular rendition as plain OpenMP loops over the kernels' own row functions (as the
// host processor runs them), for tests and benchmarks: heights in, heights and values out.
#pragma once

#include "filters/cellular_cell.hpp"
#include "filters/cellular_plan.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace cellular::reference {

// An array without initial values (the element types hold plain numbers), kept across calls
// while the size stays the same, as the runtime keeps the export's large device blocks.
template <class T>
class Uninitialised {
public:
    Uninitialised() = default;
    ~Uninitialised() { std::free(p_); }
    Uninitialised(const Uninitialised&) = delete;
    Uninitialised& operator=(const Uninitialised&) = delete;
    T* data() const { return p_; }
    // n elements, the previous ones when the size is unchanged.
    T* resize(std::size_t n) {
        if (n != n_) {
            std::free(p_);
            p_ = nullptr;
            n_ = 0;
            p_ = static_cast<T*>(std::malloc(n * sizeof(T)));
            if (p_ == nullptr) throw std::bad_alloc();
            n_ = n;
        }
        return p_;
    }

private:
    T* p_ = nullptr;
    std::size_t n_ = 0;
};

// The per-cell arrays and column maps, reusable across calls of the same size.
struct Workspace {
    Uninitialised<Point> features;
    Uninitialised<float> weights, cell_values;
    Uninitialised<int> tops, dilated;
};

// `p.scale` is the scale to use (as the export writes it back); `mask` may be null. The loops
// share the kernels' items on the host processor: rows of cells, rows of columns, columns, and
// blocks of pixels (whose cost varies with the terrain, hence handed out one at a time).
template <int G>
void render(const Parameters& p, std::vector<float>& heights, std::vector<float>& values, const float* mask,
            Workspace& ws) {
    const CellGrid g = cell_grid_of(p);
    const std::size_t cells = static_cast<std::size_t>(g.cells());
    // Left uninitialised, as the export's device arrays: the cell loop writes every element.
    Point* const features = ws.features.resize(cells);
    float* const weights = ws.weights.resize(cells);
    float* const cell_values = ws.cell_values.resize(cells);
    const CellSettings settings = cell_settings(p, g, mask != nullptr);
#pragma omp parallel for schedule(static)
    for (int row = 0; row < g.ny * g.nz; ++row)
        make_cell_row<G>(row, settings, heights.data(), mask, features, weights, cell_values);
    const std::size_t columns = static_cast<std::size_t>(g.nx) * g.ny;
    int* const tops = ws.tops.resize(columns);
    int* const dilated = ws.dilated.resize(columns);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < g.ny; ++y) column_top_row(y, g.nx, g.ny, g.nz, weights, tops);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < g.ny; ++y)
        for (int x = 0; x < g.nx; ++x) dilated[static_cast<std::size_t>(y) * g.nx + x] = dilated_top(x, y, g.nx, g.ny, tops);
    values.resize(heights.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t b = 0; b < surface_blocks(p.width, p.height); ++b)
        surface_block(b, p.width, p.height, g, dilated, weights, features, cell_values, heights.data(), values.data());
}

// The same with arrays of its own.
template <int G>
void render(const Parameters& p, std::vector<float>& heights, std::vector<float>& values, const float* mask) {
    Workspace ws;
    render<G>(p, heights, values, mask, ws);
}

}  // namespace cellular::reference
