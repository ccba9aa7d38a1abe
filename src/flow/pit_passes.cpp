#include "flow/pit_passes.hpp"

#include "flow/pit_fill_cell.hpp"

namespace pit_filling {

namespace {

template <class Accessor>
LowestTwo neighbours_of(const Accessor& heights, int y, int x, int rows, int cols) {
    const auto grid = [&heights](int r, int c) { return float(heights[sycl::id<2>(r, c)]); };
    if (y > 0 && y < rows - 1 && x > 0 && x < cols - 1) return lowest_two_interior(grid, y, x);
    return lowest_two_neighbours(grid, y, x, rows, cols);
}

}  // namespace

void fill_pass(sycl::queue& queue, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& scratch,
               sycl::buffer<float, 2>& fill_mask) {
    const sycl::range<2> range = heights.get_range();
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor in(heights, cgh, sycl::read_only);
        sycl::accessor out(scratch, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor mask(fill_mask, cgh, sycl::read_write);
        const int rows = static_cast<int>(range[0]);
        const int cols = static_cast<int>(range[1]);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            const int y = static_cast<int>(item[0]);
            const int x = static_cast<int>(item[1]);
            const FilledCell cell = fill_cell(in[item], neighbours_of(in, y, x, rows, cols));
            out[item] = cell.height;
            if (cell.marked) mask[item] = 1.0f;
        });
    });
    copy_grid(queue, scratch, heights);
}

void fill_pass(sycl::queue& queue, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& scratch) {
    const sycl::range<2> range = heights.get_range();
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor in(heights, cgh, sycl::read_write);
        sycl::accessor out(scratch, cgh, sycl::write_only, sycl::no_init);
        const int rows = static_cast<int>(range[0]);
        const int cols = static_cast<int>(range[1]);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            const int y = static_cast<int>(item[0]);
            const int x = static_cast<int>(item[1]);
            out[item] = fill_cell(in[item], neighbours_of(in, y, x, rows, cols)).height;
        });
    });
    copy_grid(queue, scratch, heights);
}

void copy_grid(sycl::queue& queue, sycl::buffer<float, 2>& from, sycl::buffer<float, 2>& to) {
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor in(from, cgh, sycl::read_only);
        sycl::accessor out(to, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(to.get_range(), [=](sycl::item<2> item) { out[item] = in[item]; });
    });
}

}  // namespace pit_filling
