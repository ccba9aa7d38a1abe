// The kernels of colour transport: the two path tracers, and the clear and blend of the
// per-batch sums.
#include "flow/bounded_paths.hpp"
#include "flow/color_blend.hpp"
#include "flow/color_path.hpp"
#include "flow/color_transport.hpp"

#include <cmath>
#include <tuple>

namespace color_transport {

namespace {

using read_grid = sycl::accessor<float, 2, sycl::access_mode::read>;
using sum_grid = sycl::accessor<float, 2, sycl::access_mode::read_write>;

// The runtime's float atomic addition.
struct DeviceAdd {
    // Relaxed, device-scope addition: concurrent items adding to one cell lose nothing, but the
    // order of their float additions, and so the last bits of a sum, follows the scheduling.
    void operator()(float& cell, float value) const {
        sycl::atomic_ref<float, sycl::memory_order::relaxed, sycl::memory_scope::device,
                         sycl::access::address_space::global_space>(cell)
            .fetch_add(value);
    }
};

template <class Accessor>
auto* pointer(const Accessor& a) {
    // The accessor's plain pointer, so PathGrids can index the grids row-major.
    return a.template get_multi_ptr<sycl::access::decorated::no>().get();
}

// Traces the paths of seeds first .. first + count - 1, path i using seed index first + i, either
// in one kernel or, when a path may be longer than moves_per_kernel, over bounded kernels with
// host polls between them.
template <bool Picking>
bool submit_paths(ColorTransport& object, sycl::buffer<sycl::float2, 1>& seeds, std::uint32_t first,
                  std::uint32_t count, float steps, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& color0,
                  sycl::buffer<float, 2>& color1, sycl::buffer<float, 2>& color2, sycl::buffer<float, 2>& sum0,
                  sycl::buffer<float, 2>& sum1, sycl::buffer<float, 2>& sum2, sycl::buffer<float, 2>& visits,
                  sycl::buffer<sycl::float2, 1>& directions, sycl::buffer<float, 2>& length_mask) {
    const sycl::range<2> range = heights.get_range();
    // A length mask of one cell stands for no mask, so its factor is never read.
    const PathCall call = path_call(object.params, static_cast<std::int64_t>(range[0]),
                                    static_cast<std::int64_t>(range[1]), steps, length_mask.get_range().size() != 1);
    // The longest path a call can make, against one kernel's moves (NaN: one kernel suffices).
    const float longest = (call.has_length_mask ? object.longest_length_factor() : 1.0f) * steps;
    // For example steps 800 gives 800 <= 1024 and one kernel; a mask factor of 2 gives 1600 and
    // the split run. A NaN product fails the comparison and so picks one kernel.
    const bool one_kernel = !(longest > static_cast<float>(ColorTransport::moves_per_kernel));
    // One kernel of `items` items: path_kernel(grids, item, seed points, extra accessors...).
    const auto submit = [&](std::uint32_t items, auto&& path_kernel, auto&&... extra) {
        // The command group runs inside queue.submit, so the by-reference captures of submit's
        // arguments are still alive when it reads them.
        object.queue.submit([&](sycl::handler& cgh) {
            sycl::accessor seed_points(seeds, cgh, sycl::read_only);
            const read_grid h(heights, cgh), c0(color0, cgh), c1(color1, cgh), c2(color2, cgh),
                lengths(length_mask, cgh);
            const sum_grid s0(sum0, cgh), s1(sum1, cgh), s2(sum2, cgh), v(visits, cgh);
            const sycl::accessor table(directions, cgh, sycl::read_only);
            // Each extra buffer becomes a read_write accessor in this tuple: none in the
            // one-kernel case; the lane states, then the live counter (std::get<0> and
            // std::get<1>) in the split case.
            const auto accessors = std::make_tuple(sycl::accessor(extra, cgh, sycl::read_write)...);
            cgh.parallel_for(sycl::range<1>(items), [=](sycl::item<1> item) {
                // The accessors' pointers, taken inside the kernel as device code must.
                PathGrids<DeviceAdd> grids{call.cols,        pointer(h), {pointer(c0), pointer(c1), pointer(c2)},
                                           pointer(lengths), {pointer(s0), pointer(s1), pointer(s2)},
                                           pointer(v),       pointer(table)};
                path_kernel(grids, static_cast<std::uint32_t>(item[0]), seed_points, accessors);
            });
        });
    };
    if (one_kernel) {
        // Each item traces one whole path with an unbounded move budget.
        submit(count, [call, first](auto& grids, std::uint32_t i, const auto& seed_points, const auto&) {
            trace_path<Picking>(call, grids, first + i, seed_points[first + i]);
        });
        // True without waiting on the kernel: the host is not polled for this run.
        return true;
    }
    // Long paths: over kernels of at most moves_per_kernel moves per lane. The colour sums are
    // float additions, whose order shows in the last bits: a batch whose unsplit kernel makes its
    // paths in index order makes them so here too, on one lane.
    const std::uint32_t lanes = flow_common::lane_count(count, true);
    // Ordered additions are always asked for: count 100 gives one lane making all 100 paths in
    // order, count 300 gives 300 lanes of one path each.
    return flow_common::run_bounded_kernels<PathState>(
        object, lanes,
        [&](bool starting, sycl::buffer<flow_common::Lane<PathState>, 1>& states,
            sycl::buffer<std::uint32_t, 1>& live) {
            submit(
                lanes,
                [call, first, count, lanes, starting](auto& grids, std::uint32_t lane, const auto& seed_points,
                                                      const auto& accessors) {
                    // Each lane makes at most moves_per_kernel moves per kernel, resuming from its
                    // stored state except in the first kernel.
                    flow_common::lane_step<PathState>(
                        starting, lane, lanes, count, ColorTransport::moves_per_kernel, std::get<0>(accessors),
                        std::get<1>(accessors),
                        [&](std::uint32_t i) {
                            // The same seed index first + i as in the one-kernel trace_path, so a
                            // split path draws the same random numbers and table turns.
                            return start_path<Picking>(call, grids, first + i, seed_points[first + i]);
                        },
                        [&](PathState& s, std::uint32_t i, std::uint64_t moves) {
                            return advance_path<Picking>(call, grids, s, first + i, moves);
                        });
                },
                states, live);
        });
}

}  // namespace

// The fused form of carry_scale, without the template's choice. For rows 100 and carry_length 1:
// quadratic is about 0.05^2 x 400 x 100 = 100, and 0.678 x (e^5 - 1) is about 0.678 x 147.4, near
// 100, so about 200, twice the rows; carry_length 0 gives 0.
float carry_scale(float carry_length, std::int64_t rows) {
    const float h = static_cast<float>(rows);
    const float over = carry_length - 0.95f;
    const float quadratic = carry_length < 0.95f ? 0.0f : ((over * over) * 400.0f) * h;
    return std::fma(h * 0.006783655f, std::exp(5.0f * carry_length) - 1.0f, quadratic);
}

bool ColorTransport::color_transport_full(sycl::buffer<sycl::float2, 1>& seeds, std::uint32_t first,
                                          std::uint32_t count, float steps, sycl::buffer<float, 2>& heights_,
                                          sycl::buffer<float, 2>& color0_, sycl::buffer<float, 2>& color1_,
                                          sycl::buffer<float, 2>& color2_, sycl::buffer<float, 2>& sum0_,
                                          sycl::buffer<float, 2>& sum1_, sycl::buffer<float, 2>& sum2_,
                                          sycl::buffer<float, 2>& visits_, sycl::buffer<sycl::float2, 1>& directions,
                                          sycl::buffer<float, 2>& length_mask_) {
    // The picking tracer: colours renewed at random distances.
    return submit_paths<true>(*this, seeds, first, count, steps, heights_, color0_, color1_, color2_, sum0_, sum1_, sum2_,
                       visits_, directions, length_mask_);
}

bool ColorTransport::color_transport(sycl::buffer<sycl::float2, 1>& seeds, std::uint32_t first, std::uint32_t count,
                                     float steps, sycl::buffer<float, 2>& heights_, sycl::buffer<float, 2>& color0_,
                                     sycl::buffer<float, 2>& color1_, sycl::buffer<float, 2>& color2_,
                                     sycl::buffer<float, 2>& sum0_, sycl::buffer<float, 2>& sum1_,
                                     sycl::buffer<float, 2>& sum2_, sycl::buffer<float, 2>& visits_,
                                     sycl::buffer<sycl::float2, 1>& directions, sycl::buffer<float, 2>& length_mask_) {
    // The tracer with fixed colours and table turns in index order.
    return submit_paths<false>(*this, seeds, first, count, steps, heights_, color0_, color1_, color2_, sum0_, sum1_, sum2_,
                        visits_, directions, length_mask_);
}

float ColorTransport::longest_length_factor() {
    // A negative value marks the factor as not yet read, so the mask is scanned at most once per
    // object.
    if (longest_factor < 0.0f) {
        // Starting at 1 keeps the estimate at least steps; NaN factors fail every > and are
        // skipped.
        float longest = 1.0f;
        // Constructing the host accessor waits for queued kernels that write the mask.
        const sycl::host_accessor<float, 2, sycl::access_mode::read> mask(length_mask);
        for (std::size_t r = 0; r < length_mask.get_range()[0]; ++r)
            for (std::size_t c = 0; c < length_mask.get_range()[1]; ++c)
                if (mask[r][c] > longest) longest = mask[r][c];
        longest_factor = longest;
    }
    return longest_factor;
}

void ColorTransport::clear_sums() {
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor s0(sum0, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor s1(sum1, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor s2(sum2, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor v(visits, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            s0[item] = 0.0f;
            s1[item] = 0.0f;
            s2[item] = 0.0f;
            v[item] = 0.0f;
        });
    });
}

// One item per cell: blends the cell from the batch's sums and raises filled by its visits, then
// zeroes its sums and visits.
void ColorTransport::blend_batch(const BlendStep& step) {
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor c0(color0, cgh, sycl::read_write);
        sycl::accessor c1(color1, cgh, sycl::read_write);
        sycl::accessor c2(color2, cgh, sycl::read_write);
        sycl::accessor s0(sum0, cgh, sycl::read_write);
        sycl::accessor s1(sum1, cgh, sycl::read_write);
        sycl::accessor s2(sum2, cgh, sycl::read_write);
        sycl::accessor v(visits, cgh, sycl::read_write);
        sycl::accessor h(filled, cgh, sycl::read_write);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            // The sums are read before they are cleared below; the colours change in place through
            // pointers into the accessors.
            const float sums[3] = {s0[item], s1[item], s2[item]};
            float* colours[3] = {&c0[item], &c1[item], &c2[item]};
            blend_cell(step, v[item], sums, colours, h[item]);
            // Zeroed after the blend so the next batch's paths add onto zero.
            v[item] = 0.0f;
            s0[item] = 0.0f;
            s1[item] = 0.0f;
            s2[item] = 0.0f;
        });
    });
}

}  // namespace color_transport
