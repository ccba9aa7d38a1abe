/*
 * Runs the median filter on a SYCL queue. filter wraps the host grid in a buffer, pairs it with a
 * scratch buffer of the same size and alternates passes between the two. Each pass goes through
 * pass to one of three kernels, whose form launch_for picks from the device's kind, work-group
 * limit and local memory. with_radius turns the runtime radius into a template constant, so every
 * kernel is instantiated for each radius up to the capacity's largest. After an odd pass count, a
 * final copy kernel moves the result back into the host-backed buffer.
 */
#include "filters/median_filter.hpp"

#include "filters/median_window.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/stencil_launcher.hpp"

#include <utility>

namespace median_filter {

// Sides are tried largest first, and the first that fits both limits wins. Example: r = 8 with at
// most 256 items per group: side 32 needs 1024 items and fails; side 16 needs 256 items and a 32 x
// 32 tile of 4096 bytes, so 16 is chosen if local memory allows.
int group_side(std::size_t max_group_items, std::uint64_t local_bytes, int r) {
    for (const int side : {32, 16, 8}) {
        // The tile side is widened to 64 bits so that its squared byte count cannot overflow for
        // large radii.
        const std::uint64_t tile = static_cast<std::uint64_t>(2 * r + side);
        if (static_cast<std::size_t>(side) * static_cast<std::size_t>(side) <= max_group_items &&
            tile * tile * sizeof(float) <= local_bytes)
            return side;
    }
    // 0 makes launch_for fall back to the cells form.
    return 0;
}

Launch launch_for(const sycl::device& device, int r) {
    const int side = group_side(device.get_info<sycl::info::device::max_work_group_size>(),
                                device.get_info<sycl::info::device::local_mem_size>(), r);
    // A host-processor device takes the rows form whatever side group_side found.
    if (device.is_cpu()) return {Form::rows, 0};
    return side > 0 ? Launch{Form::tile, side} : Launch{Form::cells, 0};
}

namespace {

// One pass with one item per row (host processor): median_row, blocks of cells a vector at a time.
template <int R>
void pass_on_rows(sycl::queue& queue, sycl::buffer<float, 2>& source, sycl::buffer<float, 2>& target) {
    // The grid is square, so dimension 0 gives both the row count and the row stride.
    const stencil::index_t n = static_cast<stencil::index_t>(source.get_range()[0]);
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor src(source, cgh, sycl::read_only);
        sycl::accessor dst(target, cgh, sycl::write_only, sycl::no_init);
        // One work-item per row; median_row clamps rows and columns itself, so no edge lambda is
        // needed here.
        cgh.parallel_for(sycl::range<1>(source.get_range()[0]), [=](sycl::id<1> row) {
            median_row<R>(stencil::cells_of(src), stencil::cells_of(dst), n, static_cast<stencil::index_t>(row[0]));
        });
    });
}

// One pass with one item per cell (a device whose work-groups hold no tile), through the stencil
// launcher: cells whose window lies inside the grid read it directly, the ring of r cells along
// the edges reads through clamped rows and columns.
template <int R>
void pass_on_cells(sycl::queue& queue, sycl::buffer<float, 2>& source, sycl::buffer<float, 2>& target) {
    const StencilLauncher launch(false, R);
    const stencil::index_t n = static_cast<stencil::index_t>(source.get_range()[0]);
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor src(source, cgh, sycl::read_only);
        sycl::accessor dst(target, cgh, sycl::write_only, sycl::no_init);
        launch.parallel_for(
            cgh, source.get_range(),
            [=](stencil::index_t y, stencil::index_t x) {
                const float* s = stencil::cells_of(src);
                stencil::cells_of(dst)[y * n + x] =
                    window_median<R>([&](int dy, int dx) { return s[(y + dy) * n + (x + dx)]; });
            },
            [=](stencil::index_t y, stencil::index_t x) {
                const float* s = stencil::cells_of(src);
                // Rows and columns are clamped separately, so samples beyond a corner repeat the
                // corner cell.
                stencil::cells_of(dst)[y * n + x] = window_median<R>(
                    [&](int dy, int dx) { return s[clamp_cell(y + dy, n) * n + clamp_cell(x + dx, n)]; });
            });
    });
}

// One pass in work-groups of side x side items: the group loads its tile of (2R + side)² cells
// (clamped at the grid's edges) into local memory, waits, and each item gathers its window from
// the tile. The range is rounded up to whole groups; only the output write is guarded.
template <int R>
void pass_on_tiles(sycl::queue& queue, int side, sycl::buffer<float, 2>& source, sycl::buffer<float, 2>& target) {
    const std::int64_t n = static_cast<std::int64_t>(source.get_range()[0]);
    // Ceiling division. Example: n = 100, side = 16 gives 7 groups and a global side of 112, i.e.
    // 12 padding rows and columns of items.
    const std::size_t groups = (static_cast<std::size_t>(n) + static_cast<std::size_t>(side) - 1) / side;
    const std::size_t global = groups * static_cast<std::size_t>(side);
    const int tile_side = 2 * R + side;
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor src(source, cgh, sycl::read_only);
        sycl::accessor dst(target, cgh, sycl::write_only, sycl::no_init);
        sycl::local_accessor<float, 2> tile(sycl::range<2>(static_cast<std::size_t>(tile_side), static_cast<std::size_t>(tile_side)),
                                            cgh);
        const sycl::nd_range<2> range(sycl::range<2>(global, global),
                                      sycl::range<2>(static_cast<std::size_t>(side), static_cast<std::size_t>(side)));
        cgh.parallel_for(range, [=](sycl::nd_item<2> item) {
            const int ly = static_cast<int>(item.get_local_id(0));
            const int lx = static_cast<int>(item.get_local_id(1));
            // Grid coordinates of the tile's first cell, R before the group's first output cell.
            // They are negative for the first group, which clamp_cell absorbs.
            const std::int64_t top = static_cast<std::int64_t>(item.get_group(0)) * side - R;
            const std::int64_t left = static_cast<std::int64_t>(item.get_group(1)) * side - R;
            const float* s = stencil::cells_of(src);
            // Items stride over the tile's flat index by the group size. Example: side 16, R = 8:
            // 1024 tile cells over 256 items, 4 loads each.
            for (int t = ly * side + lx; t < tile_side * tile_side; t += side * side) {
                const int ty = t / tile_side, tx = t % tile_side;
                tile[ty][tx] = s[clamp_cell(top + ty, n) * n + clamp_cell(left + tx, n)];
            }
            // No item may read the tile before every item has stored into it. Padding items also
            // reach this barrier, which is why they are not dropped before it.
            sycl::group_barrier(item.get_group());
            const std::int64_t y = static_cast<std::int64_t>(item.get_global_id(0));
            const std::int64_t x = static_cast<std::int64_t>(item.get_global_id(1));
            // The item's own cell sits at (ly + R, lx + R) in the tile, so offsets within [-R, R]
            // stay inside the tile.
            const float v = window_median<R>([&](int dy, int dx) { return tile[ly + R + dy][lx + R + dx]; });
            // Padding items compute a value from clamped cells but discard it here.
            if (y < n && x < n) stencil::cells_of(dst)[y * n + x] = v;
        });
    });
}

template <int R>
void pass(sycl::queue& queue, Launch launch, sycl::buffer<float, 2>& source, sycl::buffer<float, 2>& target) {
    if (launch.form == Form::rows)
        pass_on_rows<R>(queue, source, target);
    else if (launch.form == Form::tile)
        pass_on_tiles<R>(queue, launch.side, source, target);
    else
        pass_on_cells<R>(queue, source, target);
}

}  // namespace

template <unsigned Capacity>
void filter(sycl::queue& queue, float* data, Parameters p, Launch launch) {
    // For capacity 256 this is 8; a requested radius of 12 runs as 8.
    constexpr int largest = largest_radius_within(Capacity);
    const int r = effective_radius(p.radius, largest);
    // These cases return before any buffer is created, leaving data untouched.
    if (p.size == 0 || r <= 0 || p.iterations == 0) return;
    const sycl::range<2> range(p.size, p.size);
    sycl::buffer<float, 2> host_backed = create_buffer(data, range, queue, true);
    // Left uninitialized: every form writes every cell of its target, so each pass fully
    // overwrites it.
    sycl::buffer<float, 2> scratch(range);
    sycl::buffer<float, 2>* source = &host_backed;
    sycl::buffer<float, 2>* target = &scratch;
    // Ping-pong. Example with 3 passes: host to scratch, scratch to host, host to scratch; source
    // then points at scratch.
    for (unsigned i = 0; i < p.iterations; ++i) {
        // with_radius calls the lambda only for r in [1, largest], which r is here after the
        // checks above.
        with_radius<largest>(r, [&](auto radius) { pass<decltype(radius)::value>(queue, launch, *source, *target); });
        std::swap(source, target);
    }
    // After an odd number of passes the result is in the scratch buffer.
    if (source != &host_backed) {
        // After the swap, target is the host-backed buffer, so this copies the scratch result into
        // it.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor src(*source, cgh, sycl::read_only);
            sycl::accessor dst(*target, cgh, sycl::write_only, sycl::no_init);
            cgh.parallel_for(range, [=](sycl::item<2> item) { dst[item] = src[item]; });
        });
    }
}

template <unsigned Capacity>
void filter(sycl::queue& queue, float* data, Parameters p) {
    // The radius is computed here so that launch_for queries the device only when a pass will run;
    // the default Launch is never used, because filter returns first when r <= 0.
    const int r = effective_radius(p.radius, largest_radius_within(Capacity));
    filter<Capacity>(queue, data, p, r > 0 ? launch_for(queue.get_device(), r) : Launch{});
}

template void filter<256>(sycl::queue&, float*, Parameters);
template void filter<256>(sycl::queue&, float*, Parameters, Launch);

}  // namespace median_filter
