// Magic halving and Laplacian detail over two-dimensional buffers (the buffer-based
// pyramids). Each call submits at most one kernel on the caller's in-order queue and
// returns without waiting; nothing touches host memory.
#pragma once

#include <sycl/sycl.hpp>

#include "resampling/grid.hpp"
#include "resampling/magic_arithmetic.hpp"

namespace resampling {

// Writes every cell of `dst`, which must be half the size of `src`, with the halving of `src`.
inline void downsample_magic(sycl::buffer<float, 2>& dst, sycl::buffer<float, 2>& src, sycl::queue& q) {
    const sycl::range<2> src_range = src.get_range();
    const sycl::range<2> dst_range = dst.get_range();
    if (dst_range != half_range(src_range)) {
        throw sycl::exception(sycl::make_error_code(sycl::errc::invalid),
                              "downsample_magic: the destination is not half the size of the source");
    }
    q.submit([&](sycl::handler& h) {
        sycl::accessor in(src, h, sycl::read_only);
        sycl::accessor out(dst, h, sycl::write_only, sycl::no_init);
        h.parallel_for(dst_range, [=](sycl::item<2> item) {
            out[item] = downsample_magic_value(in, static_cast<int>(item[0]), static_cast<int>(item[1]));
        });
    });
}

// The halving of `src` in a new buffer without host storage. A one-cell buffer is the
// marker of an absent grid: it comes back as a second handle to itself and nothing runs.
inline sycl::buffer<float, 2> downsample_magic(sycl::buffer<float, 2>& src, sycl::queue& q) {
    if (src.size() == 1) return src;
    sycl::buffer<float, 2> dst(half_range(src.get_range()));
    downsample_magic(dst, src, q);
    return dst;
}

// detail(y, x) = fine(y, x) - U(y, x), U doubled from `coarse`, over the range of `fine`.
inline void laplacian_detail(sycl::buffer<float, 2>& detail, sycl::buffer<float, 2>& fine,
                             sycl::buffer<float, 2>& coarse, sycl::queue& q) {
    const sycl::range<2> fine_range = fine.get_range();
    if (detail.get_range() != fine_range || coarse.size() == 0) {
        throw sycl::exception(sycl::make_error_code(sycl::errc::invalid),
                              "laplacian_detail: the detail differs in size from the fine grid, or the coarse "
                              "grid is empty");
    }
    q.submit([&](sycl::handler& h) {
        sycl::accessor out(detail, h, sycl::write_only, sycl::no_init);
        sycl::accessor f(fine, h, sycl::read_only);
        sycl::accessor c(coarse, h, sycl::read_only);
        h.parallel_for(fine_range, [=](sycl::item<2> item) {
            const float sum = upsample_magic_sum(c, static_cast<int>(item[0]), static_cast<int>(item[1]));
            out[item] = laplacian_detail_value(f[item], sum);
        });
    });
}

}  // namespace resampling
