/*
 * Turns a seed mask into shuffled seed points on the device, and splits a seed count into batches
 * and their weights. scatter_seeds walks the grid in row-major order on one xorshift32 state, so
 * which cells seed and which draws they use depend on the mask. prepare_seeds then shuffles the
 * points with the same seed and uploads them beside a direction table. plan_batches, full_quota
 * and batch_weight share one per-batch quota. Each template exists in two forms: the OneApi form
 * rounds every step, the other fuses multiply-adds.
 */
#include "flow/seed_batches.hpp"

#include "random/random.hpp"
#include "runtime/checked_int.hpp"

#include <algorithm>
#include <cmath>

namespace flow_common {

using random_helpers::unit_bits;
using random_helpers::xorshift32;

namespace {
// Whether a cell seeds with draw u against mask value m: u < m, where a NaN mask value seeds in
// Orvo.AdaptiveCpp and does not in Orvo.oneAPI.
template <bool OneApi>
bool seeds_cell(float u, float m) {
    if constexpr (OneApi) {
        return u < m;
    } else {
        return !(u >= m);
    }
}
}  // namespace

template <bool OneApi>
std::vector<sycl::float2> scatter_seeds(sycl::buffer<float, 2>& seed_mask, std::int32_t width, std::int32_t height,
                                        std::uint32_t seed) {
    std::vector<sycl::float2> points;
    if (width <= 0 || height <= 0) return points;
    points.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    sycl::host_accessor mask(seed_mask, sycl::read_only);
    // A one-cell mask means no thinning: every cell seeds and no draw is spent on a test. Any
    // other mask is read as mask[y][x], so it must cover height x width.
    const bool masked = seed_mask.get_range().size() != 1;
    std::uint32_t state = random_helpers::nonzero_state(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (masked) {
                // A masked cell uses one draw whether or not it seeds, and a seeded cell uses two
                // more, so changing one mask value shifts every later point.
                state = xorshift32(state);
                if (!seeds_cell<OneApi>(random_helpers::unit_float(state), mask[y][x])) continue;
            }
            state = xorshift32(state);
            const float py = deliverable::mul_add<OneApi>(static_cast<float>(unit_bits(state)), jitter_scale,
                                                          static_cast<float>(y) + 0.1f);
            state = xorshift32(state);
            const float px = deliverable::mul_add<OneApi>(static_cast<float>(unit_bits(state)), jitter_scale,
                                                          static_cast<float>(x) + 0.1f);
            points.emplace_back(px, py);
        }
    }
    return points;
}

template std::vector<sycl::float2> scatter_seeds<false>(sycl::buffer<float, 2>&, std::int32_t, std::int32_t,
                                                        std::uint32_t);
template std::vector<sycl::float2> scatter_seeds<true>(sycl::buffer<float, 2>&, std::int32_t, std::int32_t,
                                                       std::uint32_t);

// For example, 1000 seeds give 1000 / 32 = 31, and ten million seeds give 262144 / 32 = 8192.
std::int32_t full_quota(std::int32_t seeds) { return std::min(seeds, full_trace_cap) / batch_count; }

std::vector<Batch> plan_batches(std::int32_t seeds) {
    std::vector<Batch> batches;
    if (seeds <= 0) return batches;
    // Ceiling division: 1000 seeds give a chunk of 32 and a quota of 31, so 31 batches of 1 short
    // and 31 full, then a last batch of 8 seeds, all full. 40 seeds give a chunk of 2 and only 20
    // batches.
    const std::int32_t chunk = seeds / batch_count + (seeds % batch_count != 0 ? 1 : 0);
    const std::int32_t quota = full_quota(seeds);
    for (std::int32_t start = 0; seeds - start > 0; start += chunk) {
        const std::int32_t n = std::min(seeds - start, chunk);
        batches.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(std::max(n - quota, 0)),
                           static_cast<std::uint32_t>(std::min(quota, n))});
    }
    return batches;
}

bool trace_length_bounded(std::int32_t width, float trace_length) {
    if (!std::isfinite(trace_length)) return false;
    const float steps = full_steps(width, trace_length);
    // A step value of zero, below zero or NaN counts as bounded. A positive one must fit an int32:
    // width 1024 with length 2 gives 2050 steps.
    return !(steps > 0.0f) || fitting_count<std::int32_t>(steps).has_value();
}

float short_steps(float s) { return std::fmin(s, 16.0f); }

template <bool OneApi>
float batch_weight(std::int32_t seeds, std::int32_t short_count, std::int32_t quota, float s, std::uint64_t cells) {
    const float m = short_steps(s);
    const float n = static_cast<float>(seeds);
    const float total = deliverable::mul_add<OneApi>(static_cast<float>(short_count), m, static_cast<float>(quota) * s);
    // A total of zero, below zero or NaN would make inv useless, so the batch weighs 0.
    if (!(total > 0.0f)) return 0.0f;
    const float inv = 1.0f / total;
    const float a = inv * ((m + s) * static_cast<float>(short_count + quota));
    float w;
    // Example: 1 short, quota 31, s 100, n 1000, cells 10^6 give m 16, total 3116, a about 1.191,
    // b about 0.321, t 0.2507 and w about 0.973.
    if constexpr (OneApi) {
        const float b = inv * n;
        const float t = 0.25f + (0.7f * n) / static_cast<float>(cells);
        w = a + (b - a) * t;
    } else {
        const float c = -0.25f - (0.7f * n) / static_cast<float>(cells);
        // fma(-inv, n, a) is a - b and c is -t, so this is a + (b - a) t with fewer roundings.
        w = std::fma(std::fma(-inv, n, a), c, a);
    }
    // cells = 0 makes t infinite, and the weight is then not finite, so it also becomes 0.
    return std::isfinite(w) ? w : 0.0f;
}

template float batch_weight<false>(std::int32_t, std::int32_t, std::int32_t, float, std::uint64_t);
template float batch_weight<true>(std::int32_t, std::int32_t, std::int32_t, float, std::uint64_t);

namespace {
template <class Container>
sycl::buffer<sycl::float2, 1> upload(const Container& list) {
    sycl::buffer<sycl::float2, 1> buffer{sycl::range<1>(list.size())};
    sycl::host_accessor out(buffer, sycl::write_only, sycl::no_init);
    for (std::size_t i = 0; i < list.size(); ++i) out[i] = list[i];
    return buffer;
}
}  // namespace

std::optional<SeedSet> prepare_seeds(sycl::buffer<float, 2>& seed_mask, std::int32_t width, std::int32_t height,
                                     std::uint32_t seed) {
    std::vector<sycl::float2> points = scatter_seeds(seed_mask, width, height, seed);
    // Any SeedSet returned therefore holds at least one seed.
    if (points.empty()) return std::nullopt;
    random_helpers::shuffle_seeded(points, seed);
    return SeedSet{static_cast<std::int32_t>(points.size()), upload(points),
                   upload(random_helpers::make_directions(seed + 14u))};
}

}  // namespace flow_common
