// The sun-light integral's pipeline: the samples on the host, the terrain halved, normals and
// the weighted occlusion on the half grid, and the doubling back to the full grid.
#include "lighting/sun_light_integral.hpp"

#include "lighting/lighting_sycl.hpp"
#include "lighting/marcher.hpp"
#include "lighting/sun_samples.hpp"
#include "lighting/weighted_occlusion.hpp"
#include "resampling/magic_buffer.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/stencil_launcher.hpp"

#include <cmath>
#include <span>

namespace lighting {

bool sun_light_runnable(const Parameters& p) {
    // A single cell would halve to an empty grid.
    if (p.width < 2 || p.height < 2) return false;
    // The check is on the half grid, because the tracing runs there.
    if (p.width / 2 > max_march_extent || p.height / 2 > max_march_extent) return false;
    if (!sun_days(p.first_day, p.last_day)) return false;
    // isfinite also rejects a NaN extinction.
    return std::isfinite(p.extinction) && p.extinction >= 0.0f;
}

namespace {

// Every cell of `exposure` from the doubling of `half`; on an odd size the last row (column) takes
// the clamped centre, which makes it a copy of the one before.
void upsample_exposure(sycl::queue& q, sycl::buffer<float, 2>& half, sycl::buffer<float, 2>& exposure) {
    // These are the half grid's size, which the doubling reads; the kernel covers the full grid.
    const int rows = static_cast<int>(half.get_range()[0]), columns = static_cast<int>(half.get_range()[1]);
    q.submit([&](sycl::handler& cgh) {
        sycl::accessor coarse(half, cgh, sycl::read_only);
        sycl::accessor out(exposure, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(exposure.get_range(), [=](sycl::item<2> item) {
            const float u = resampling::upsample_magic(stencil::cells_of(coarse), rows, columns,
                                                       static_cast<int>(item[0]), static_cast<int>(item[1]));
            out[item] = sun_exposure_value(u);
        });
    });
}

template <class T>
std::span<T> written(sycl::host_accessor<T, 1, sycl::access_mode::write>& a, std::size_t size) {
    return {&a[0], size};
}

}  // namespace

void sun_light_integral(sycl::queue& q, float* heights, float* exposure, const Parameters& p) {
    const sycl::range<2> range(static_cast<std::size_t>(p.height), static_cast<std::size_t>(p.width));
    sycl::buffer<float, 2> height_grid = create_buffer(heights, range, q, false);
    sycl::buffer<float, 2> exposure_grid = create_buffer(exposure, range, q, true);

    // The dereference is unchecked, so callers must first pass sun_light_runnable, which rejects
    // an empty range.
    const SunDays days = *sun_days(p.first_day, p.last_day);
    const auto n = static_cast<std::size_t>(days.samples);
    sycl::buffer<Direction, 1> directions{sycl::range<1>(n)};
    sycl::buffer<Offset, 1> offsets{sycl::range<1>(n)};
    sycl::buffer<float, 1> weights{sycl::range<1>(n)};
    std::int32_t kept = 0;
    {
        sycl::host_accessor<Direction, 1, sycl::access_mode::write> d(directions, sycl::no_init);
        sycl::host_accessor<Offset, 1, sycl::access_mode::write> o(offsets, sycl::no_init);
        sycl::host_accessor<float, 1, sycl::access_mode::write> w(weights, sycl::no_init);
        // Only the first `kept` entries are written, so the tracer receives `kept` rather than n.
        kept = sun_samples(p, days, written(d, n), written(o, n), written(w, n));
    }

    sycl::buffer<float, 2> half_heights = resampling::downsample_magic(height_grid, q);
    const sycl::range<2> half = half_heights.get_range();
    sycl::buffer<sycl::vec<float, 3>, 2> normals(half);
    sycl::buffer<int, 2> photon_map(half);
    // The kernels on the half grid must be given its halved width and height.
    const Parameters half_record = half_grid_record(p);
    compute_normals_and_init_photonmap(half_record, half_heights, photon_map, normals, q);
    sycl::buffer<float, 2> half_exposure(half);
    raytrace_ao_sl(half_record, half_heights, normals, half_exposure, photon_map, directions, offsets, weights, q, kept,
                   sun_light_scale(days.samples));
    // Writes every cell of the caller's exposure grid from the half-grid result.
    upsample_exposure(q, half_exposure, exposure_grid);
}

}  // namespace lighting
