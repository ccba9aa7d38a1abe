/*
 * Sets up one erosion run. Rows and columns come from the parameter record, the host's arrays
 * become the base level's buffers, and a seeded, shuffled table of 32 directions is built for the
 * particle walk. Without a layer, both mask grids are a single cell.
 */
#include "erosion/parallel_erosion.hpp"

#include "random/directions.hpp"
#include "random/shuffle.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/queue_handle.hpp"

#include <vector>

namespace parallel_erosion {

namespace {

// height gives the rows and width the columns, each converted through a 64-bit integer.
sycl::range<2> grid_range(const Parameters& p) {
    return {static_cast<std::size_t>(static_cast<std::int64_t>(p.height)),
            static_cast<std::size_t>(static_cast<std::int64_t>(p.width))};
}

}  // namespace

ParallelErosion::ParallelErosion(sycl::queue* q, const Parameters* p, float* heights, float* layer, float* flow_map,
                                 float* deposition_map, float* erosion_map, const HostCallbacks* callbacks,
                                 HostCallbacks& file_copy)
    : SimulationBase(handle_from_queue(q), callbacks, file_copy),
      grid_size(grid_range(*p)),
      params(*p),
      base_level(create_buffer(heights, grid_size, *q, true), create_buffer(flow_map, grid_size, *q, true),
                 create_buffer(deposition_map, grid_size, *q, true), create_buffer(erosion_map, grid_size, *q, true),
                 create_buffer(layer, grid_size, *q, false),
                 LaplacianLevel::grid(layer != nullptr ? grid_size : sycl::range<2>(1, 1)),
                 LaplacianLevel::grid(layer != nullptr ? grid_size : sycl::range<2>(1, 1)), queue_copy),
      directions(create_random_directions(32, static_cast<int>(p->seed), queue_copy)) {}

sycl::buffer<sycl::float2, 1> ParallelErosion::create_random_directions(unsigned count, int seed, sycl::queue& q) {
    std::vector<sycl::float2> list = random_helpers::computed_directions(count);
    // The same seed always yields the same direction order.
    random_helpers::shuffle_seeded(list, static_cast<std::uint32_t>(seed));
    sycl::buffer<sycl::float2, 1> result{sycl::range<1>(count)};
    {
        sycl::buffer<sycl::float2, 1> source(list.data(), sycl::range<1>(count));
        // This keeps the temporary buffer from writing back into list when it is destroyed.
        source.set_final_data(nullptr);
        q.submit([&](sycl::handler& cgh) {
            sycl::accessor from(source, cgh, sycl::read_only);
            sycl::accessor to(result, cgh, sycl::write_only, sycl::no_init);
            // The copy into the result buffer leaves result independent of list, which dies when
            // this function returns.
            cgh.parallel_for(sycl::range<1>(count), [=](sycl::id<1> i) { to[i] = from[i]; });
        });
    }  // releasing the source waits for the copy
    return result;
}

}  // namespace parallel_erosion
