// The object of one shading call: buffers over the host's ten arrays, the surface and ray
// buffers of the stages, and the pipeline that runs them.
#pragma once

#include "lighting/lighting_parameters.hpp"
#include "runtime/simulation_base.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <cstdint>

namespace lighting {

// Writes the unit normal of every cell of `heights` into `normals` and 0 into every cell of
// `photon_map` (one kernel, not waited for). `p.width` and `p.height` are the sizes of `heights`,
// whose range the two outputs share; the z factor follows `p.width`.
void compute_normals_and_init_photonmap(const Parameters& p, sycl::buffer<float, 2>& heights,
                                        sycl::buffer<int, 2>& photon_map,
                                        sycl::buffer<sycl::vec<float, 3>, 2>& normals, sycl::queue& q);

// Ray-traced ambient occlusion: marches the first n of `directions` (starting at `offsets` inside
// their cells) over `heights` and writes four times the mean cosine between each cell's normal
// and the directions it sees, over all `total` directions, clamped at 0. `sums` must be zero
// on entry and holds the integer sums (units of 1/262144) on exit. Submits without waiting.
void raytrace_ao(const Parameters& p, sycl::buffer<float, 2>& heights, sycl::buffer<sycl::vec<float, 3>, 2>& normals,
                 sycl::buffer<float, 2>& ambient_occlusion, sycl::buffer<std::int64_t, 2>& sums,
                 sycl::buffer<sycl::vec<float, 3>, 1>& directions, sycl::buffer<sycl::vec<float, 2>, 1>& offsets,
                 sycl::queue& q, std::int32_t n, std::int32_t total);

// Sun visibility: marches the first n of `directions` (starting at `offsets` inside their cells)
// over `heights`, counting in `counts` the directions each cell sees, and writes the count over n
// into `sun_visibility`. `counts` must be zero on entry and is zero again on exit. Submits
// without waiting.
void raytrace_sun_visibility(const Parameters& p, sycl::buffer<float, 2>& heights, sycl::buffer<int, 2>& counts,
                             sycl::buffer<float, 2>& sun_visibility, sycl::buffer<sycl::vec<float, 3>, 1>& directions,
                             sycl::buffer<sycl::vec<float, 2>, 1>& offsets, sycl::queue& q, std::int32_t n);

// Writes 0 into every cell of `sums` (not waited for).
void clear_sums(sycl::buffer<std::int64_t, 2>& sums, sycl::queue& q);

class LightingSYCL : public SimulationBase {
public:
    // Wraps the ten host arrays (width x height floats each; a null array becomes a one-cell
    // marker), with write-back for the arrays the enabled stages write and none for the rest
    // (read-only inputs, arrays no stage writes), and makes the internal grids and ray buffers. The caller has
    // checked the record: sizes above zero, every array its stages use given, and an ambient
    // subdivision count the direction buffers can hold. `file_copy` is the callbacks copy of
    // the export's source file.
    LightingSYCL(sycl::queue* queue, float* heights, float* diffuse, float* sun_visibility, float* ambient_occlusion,
                 float* color_r, float* color_g, float* color_b, float* multiplier_r, float* multiplier_g,
                 float* multiplier_b, const Parameters& params, const HostCallbacks* callbacks,
                 HostCallbacks& file_copy);

    // Runs the surface and ray preparations as two concurrent tasks, then the tracers and the
    // composition. Submits without waiting: the results reach the host arrays when the object
    // is destroyed.
    void run();

    sycl::queue* queue;
    Parameters params;
    sycl::range<2> range;
    sycl::buffer<float, 2> heights;
    sycl::buffer<float, 2> color_r, color_g, color_b;
    sycl::buffer<float, 2> multiplier_r, multiplier_g, multiplier_b;
    sycl::buffer<sycl::vec<float, 3>, 2> normals;
    sycl::buffer<float, 2> diffuse, sun_visibility;
    sycl::buffer<int, 2> photon_map;
    sycl::buffer<float, 2> ambient_occlusion;
    sycl::buffer<std::int64_t, 2> occlusion_sums;  // a grid when the full grid is traced, else one cell
    sycl::buffer<sycl::vec<float, 3>, 1> sun_directions;
    sycl::buffer<sycl::vec<float, 2>, 1> sun_offsets;
    sycl::buffer<sycl::vec<float, 3>, 1> ao_directions;
    sycl::buffer<sycl::vec<float, 2>, 1> ao_offsets;
    bool has_multipliers;
    std::int32_t ao_direction_count = 0;
    std::int32_t sun_sample_count = 0;
    std::int32_t ao_vertex_count = 0;

    // Entries of the sun-disk sample buffers.
    static constexpr std::size_t sun_sample_capacity = 1024;

private:
    // Surface task: normals and the cleared photon map, then the diffuse term with the sun.
    void prepare_surface();
    // Ray task: the sample sets of the enabled tracers, filled on the host.
    void prepare_rays();

    void direct_sun_rays();
    void direct_ambient_rays();
    // Sun visibility: the share of the sun-disk samples from which each cell is lit
    // (raytrace_sun_visibility on the object's members).
    void raytrace_shadows();
    // Ambient occlusion traced on a coarser copy of the heights and brought back to full size.
    void compute_hybrid_ao();

    void compute_diffuse_light();
    void compose_light();
};

}  // namespace lighting
