// Weighted occlusion: the occlusion tracer's march, in which every direction carries a weight of
// its own and the caller gives the final scale. The per-item and per-cell arithmetic is shared by
// the kernels and the plain-loop reference.
#pragma once

#include "lighting/lighting_parameters.hpp"
#include "lighting/marcher.hpp"
#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace lighting {

// The contribution of a lit cell with normal n to direction d of weight w, in units of 1/262144
// of a cosine: (w x 262144) x (n . d), the dot product formed with fused multiply-adds.
inline std::int32_t weighted_contribution(const sycl::vec<float, 3>& n, const sycl::vec<float, 3>& d,
                                          float scaled_weight) {
    float dot = n.x() * d.x();
    dot = sycl::fma(n.y(), d.y(), dot);
    dot = sycl::fma(n.z(), d.z(), dot);
    return checked_int<std::int32_t>(scaled_weight * dot);
}

inline float weighted_scale_of(float weight) { return weight * 262144.0f; }

// The occlusion tracer's height lookups with the weighted contribution of a lit cell.
template <class Add>
struct WeightedOcclusionVariant : OcclusionVariant<Add> {
    sycl::vec<float, 3> direction;
    float scaled_weight;  // the direction's weight times 262144

    static WeightedOcclusionVariant make(const float* heights, const sycl::vec<float, 3>* normals, std::int32_t width,
                                         std::int32_t height, const sycl::vec<float, 3>& d, float weight, Add add) {
        return {{heights, normals, width, height, d, add}, d, weighted_scale_of(weight)};
    }
    void lit(std::int32_t row, std::int32_t column) const {
        const std::int64_t c = static_cast<std::int64_t>(row) * this->width + column;
        this->add(c, weighted_contribution(this->normals[c], direction, scaled_weight));
    }
};

// A cell's weighted sum times the caller's scale; no clamp, so that cells facing away from
// what they see come out negative.
inline float weighted_occlusion_value(std::int32_t sum, float scale) { return static_cast<float>(sum) * scale; }

// Marches the first n of `directions` (each starting at its entry of `offsets` inside the cells
// and weighted by its entry of `weights`) over `heights` and adds the weighted cosine of every
// lit cell into `photon_map`, which must be zero on entry and keeps the sums; then writes
// output = sum x scale into every cell. Submits the two kernels without waiting. The sums of one
// cell must stay below 2^31: weights times cosines summing below 8192.
void raytrace_ao_sl(const Parameters& p, sycl::buffer<float, 2>& heights, sycl::buffer<sycl::vec<float, 3>, 2>& normals,
                    sycl::buffer<float, 2>& output, sycl::buffer<int, 2>& photon_map,
                    sycl::buffer<sycl::vec<float, 3>, 1>& directions, sycl::buffer<sycl::vec<float, 2>, 1>& offsets,
                    sycl::buffer<float, 1>& weights, sycl::queue& q, std::int32_t n, float scale);

}  // namespace lighting
