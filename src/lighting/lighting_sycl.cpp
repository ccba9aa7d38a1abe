/*
 * Builds and runs one shading call on a SYCL queue. The constructor wraps the host arrays in
 * buffers and sizes the internal grids from the record, and the ambient direction buffers from its
 * subdivision count. run prepares the surface and the ray sets as two concurrent tasks and joins
 * both. Only then does it submit the tracers and the composition, which use what those tasks
 * produced. Ambient occlusion is traced either over the full grid or through the hybrid pyramid,
 * chosen by ao_mode.
 */
#include "lighting/lighting_sycl.hpp"

#include "runtime/create_buffer.hpp"
#include "runtime/queue_handle.hpp"
#include "runtime/task_workers.hpp"

#include <exception>
#include <future>
#include <stdexcept>

namespace lighting {

namespace {

// The sizes pass through int64 on their way to size_t. The caller has already refused sizes of
// zero or less, so no negative value reaches this conversion.
sycl::range<2> grid_range(const Parameters& p) {
    return {static_cast<std::size_t>(static_cast<std::int64_t>(p.height)),
            static_cast<std::size_t>(static_cast<std::int64_t>(p.width))};
}

// Throws instead of sizing the buffers when the record asks for more subdivisions than the counts
// hold. For example, 2 subdivisions give (10 << 4) + 2 = 162 entries.
std::size_t ambient_entries(const Parameters& p) {
    const auto capacity = ambient_direction_capacity(p);
    if (!capacity) throw std::length_error("too many ambient occlusion subdivisions");
    return *capacity;
}

}  // namespace

// The colour arrays are always written back, and heights and the multipliers never are. Diffuse,
// sun visibility and ambient occlusion are written back only when their stage writes them.
// occlusion_sums is a full grid only for full-grid tracing, since the hybrid path traces with sums
// of its own.
LightingSYCL::LightingSYCL(sycl::queue* q, float* heights_, float* diffuse_, float* sun_visibility_,
                           float* ambient_occlusion_, float* color_r_, float* color_g_, float* color_b_,
                           float* multiplier_r_, float* multiplier_g_, float* multiplier_b_, const Parameters& p,
                           const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(handle_from_queue(q), callbacks, file_copy),
      queue(q),
      params(p),
      range(grid_range(p)),
      heights(create_buffer(heights_, range, *q, false)),
      color_r(create_buffer(color_r_, range, *q, true)),
      color_g(create_buffer(color_g_, range, *q, true)),
      color_b(create_buffer(color_b_, range, *q, true)),
      multiplier_r(create_buffer(multiplier_r_, range, *q, false)),
      multiplier_g(create_buffer(multiplier_g_, range, *q, false)),
      multiplier_b(create_buffer(multiplier_b_, range, *q, false)),
      normals(range),
      diffuse(create_buffer(diffuse_, range, *q, Stages::of(p).diffuse)),
      sun_visibility(create_buffer(sun_visibility_, range, *q, Stages::of(p).shadows)),
      photon_map(range),
      ambient_occlusion(create_buffer(ambient_occlusion_, range, *q, Stages::of(p).ambient_set)),
      occlusion_sums(Stages::of(p).ambient_set && p.ao_mode == 0 ? range : sycl::range<2>(1, 1)),
      sun_directions(sycl::range<1>(sun_sample_capacity)),
      sun_offsets(sycl::range<1>(sun_sample_capacity)),
      ao_directions(sycl::range<1>(ambient_entries(p))),
      ao_offsets(sycl::range<1>(ambient_entries(p))),
      has_multipliers(multiplier_r_ != nullptr && multiplier_g_ != nullptr && multiplier_b_ != nullptr) {}

void LightingSYCL::run() {
    // Both tasks run on workers of their own, and both have finished before anything leaves
    // here, so no way out leaves a task working on the object; the surface task's failure is
    // raised first, and the ray task's is then dropped.
    std::future<void> surface = task_workers::start([this] { prepare_surface(); });
    std::future<void> rays;
    try {
        rays = task_workers::start([this] { prepare_rays(); });
    } catch (...) {
        surface.wait();
        throw;
    }
    // Both waits come before either get, so a failure rethrown from the surface task never leaves
    // the ray task still running.
    surface.wait();
    rays.wait();
    surface.get();
    rays.get();

    const Stages stages = Stages::of(params);
    if (stages.shadows) raytrace_shadows();
    if (stages.ambient_set && params.ao_mode != 0) {
        compute_hybrid_ao();
    } else if (stages.ambient_set) {
        // raytrace_ao requires zeroed sums on entry.
        clear_sums(occlusion_sums, *queue);
        raytrace_ao(params, heights, normals, ambient_occlusion, occlusion_sums, ao_directions, ao_offsets, *queue,
                    ao_direction_count, ao_vertex_count);
    }
    compose_light();
}

void LightingSYCL::prepare_surface() {
    compute_normals_and_init_photonmap(params, heights, photon_map, normals, *queue);
    if (Stages::of(params).diffuse) compute_diffuse_light();
}

void LightingSYCL::prepare_rays() {
    // Host access to buffers no kernel uses before the tracers.
    const Stages stages = Stages::of(params);
    if (stages.shadows) direct_sun_rays();
    if (stages.ambient_set) direct_ambient_rays();
}

}  // namespace lighting
