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

// An array of n elements without initial values (the element types hold plain numbers).
template <class T>
class Uninitialised {
public:
    explicit Uninitialised(std::size_t n) : p_(static_cast<T*>(std::malloc(n * sizeof(T)))) {
        if (p_ == nullptr) throw std::bad_alloc();
    }
    ~Uninitialised() { std::free(p_); }
    Uninitialised(const Uninitialised&) = delete;
    Uninitialised& operator=(const Uninitialised&) = delete;
    T* data() const { return p_; }

private:
    T* p_;
};

// `p.scale` is the scale to use (as the export writes it back); `mask` may be null.
template <int G>
void render(const Parameters& p, std::vector<float>& heights, std::vector<float>& values, const float* mask) {
    const CellGrid g = cell_grid_of(p);
    const std::size_t cells = static_cast<std::size_t>(g.cells());
    // Left uninitialised, as the export's device arrays: the cell loop writes every element.
    const Uninitialised<Point> features(cells);
    const Uninitialised<float> weights(cells), cell_values(cells);
    const CellSettings settings = cell_settings(p, g, mask != nullptr);
#pragma omp parallel for
    for (int row = 0; row < g.ny * g.nz; ++row)
        make_cell_row<G>(row, settings, heights.data(), mask, features.data(), weights.data(), cell_values.data());
    std::vector<int> tops(static_cast<std::size_t>(g.nx) * g.ny), dilated(tops.size());
#pragma omp parallel for
    for (int y = 0; y < g.ny; ++y)
        for (int x = 0; x < g.nx; ++x)
            tops[static_cast<std::size_t>(y) * g.nx + x] = column_top(x, y, g.nx, g.ny, g.nz, weights.data());
#pragma omp parallel for
    for (int y = 0; y < g.ny; ++y)
        for (int x = 0; x < g.nx; ++x)
            dilated[static_cast<std::size_t>(y) * g.nx + x] = dilated_top(x, y, g.nx, g.ny, tops.data());
    values.resize(heights.size());
#pragma omp parallel for
    for (std::int64_t y = 0; y < p.height; ++y)
        surface_row(y, p.width, g, dilated.data(), weights.data(), features.data(), cell_values.data(), heights.data(),
                    values.data());
}

}  // namespace cellular::reference
