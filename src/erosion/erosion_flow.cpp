// The two particle kernels of a pass: walk, then render the trails (the per-cell apply that ends
// the rendering is in erosion_apply.cpp).
#include "erosion/flow_walk.hpp"
#include "erosion/parallel_erosion.hpp"
#include "erosion/render_trail.hpp"

namespace parallel_erosion {

namespace {

// Work-groups of four particles, the listed count rounded up to a multiple of four.
constexpr std::size_t group_size = 4;

// Rounds the listed count up to a whole number of four-item work-groups: a count of 5 gives (5 +
// 3) & ~3 = 8 items in two groups, and items 5 to 7 return at once in on_listed_particle. A count
// of 0 gives an empty range. The mask 3 matches group_size only while it is 4.
sycl::nd_range<1> particle_range(sycl::range<1> count) {
    return {sycl::range<1>((count[0] + 3) & ~std::size_t{3}), sycl::range<1>(group_size)};
}

// Runs `work` on the local copy of the particle listed at the item's global index (items past
// `count` do nothing) and writes the copy back. A slot beyond the particles only comes from a
// list its kernel never wrote, and is skipped.
template <class Records, class Listed, class Local, class Work>
inline void on_listed_particle(const sycl::nd_item<1>& item, std::size_t count, std::size_t slots,
                               const Records& records, const Listed& listed, const Local& local, const Work& work) {
    const std::size_t g = item.get_global_id(0);
    if (g >= count) return;
    // The item's global index selects an entry of the compacted list, not a record. After the
    // first pass the list holds only the surviving slots, in whatever order they were appended.
    const unsigned s = listed[g];
    if (s >= slots) return;
    // Each item owns the local-memory entry at its local id. The local accessors hold group_size
    // particles, so the local id must stay below group_size.
    Particle& p = local[item.get_local_id(0)];
    p = records[s];
    work(p, s);
    // Writing the copy back lets the next kernel over the same slot see the particle's updated
    // state, whether that is render_flow or the next walk pass.
    records[s] = p;
}

}  // namespace

// A walk pass adds 1 to flow_map in every cell a particle visits. Each particle whose walk goes on
// is appended to survivors, with survivor_count as the running tail. The driver zeroes that count
// beforehand, swaps the indices and survivors lists, and reads the count back to size the next
// pass.
void ParallelErosion::flow(sycl::buffer<Particle, 1>& particles, sycl::buffer<unsigned, 1>& indices,
                           sycl::buffer<unsigned, 1>& survivors, sycl::buffer<unsigned, 1>& survivor_count,
                           sycl::range<1> count, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& flow_map) {
    // The grids are indexed [row][column], so w is the column count and h the row count.
    const int w = static_cast<int>(heights.get_range()[1]);
    const int h = static_cast<int>(heights.get_range()[0]);
    queue_copy.submit([&](sycl::handler& cgh) {
        sycl::accessor records(particles, cgh, sycl::read_write);
        sycl::accessor listed(indices, cgh, sycl::read_only);
        sycl::accessor next(survivors, cgh, sycl::write_only);
        // This is read_write because the append increments the counter atomically on the device.
        sycl::accessor next_count(survivor_count, cgh, sycl::read_write);
        sycl::accessor grid(heights, cgh, sycl::read_only);
        sycl::accessor visits(flow_map, cgh, sycl::read_write);
        sycl::accessor table(directions, cgh, sycl::read_only);
        sycl::local_accessor<Particle, 1> local(sycl::range<1>(group_size), cgh);
        const std::size_t n = count[0];
        const std::size_t slots = particles.size();
        cgh.parallel_for(particle_range(count), [=](sycl::nd_item<1> item) {
            on_listed_particle(item, n, slots, records, listed, local, [&](Particle& p, unsigned s) {
                const bool goes_on = walk(
                    p, grid, w, h,
                    [&](int row, int column) {
                        // Particles may cross the same cell in the same pass, so the visit is an
                        // atomic float add.
                        add_atomic(visits, sycl::id<2>(static_cast<std::size_t>(row), static_cast<std::size_t>(column)),
                                   1.0f);
                    },
                    [&](unsigned i) { return table[i]; });
                if (goes_on) {
                    const unsigned slot = add_atomic(next_count, sycl::id<1>(0), 1u);
                    // The tail can run past the slots. Such appends are dropped here, and the
                    // driver clamps the count it reads back to the slot count.
                    if (slot < slots) next[slot] = s;
                }
            });
        });
    });
}

// Renders each listed particle's trail into this pass's 64-bit fixed-point change sums and integer
// weights. apply_changes then turns the accumulated sums into changes of heights, erosion_map and
// deposition_map.
void ParallelErosion::render_flow(sycl::buffer<Particle, 1>& particles, sycl::buffer<unsigned, 1>& indices,
                                  sycl::range<1> count, sycl::buffer<float, 2>& heights,
                                  sycl::buffer<int, 2>& weight_counts, sycl::buffer<std::int64_t, 2>& change_sums,
                                  sycl::buffer<float, 2>& erosion_map, sycl::buffer<float, 2>& deposition_map) {
    // The cell length in height units, world_size / (columns x height_scale). For example, a
    // world_size of 1024 over 512 columns with a height_scale of 2 gives 1.
    const float cell = params.world_size / (static_cast<float>(heights.get_range()[1]) * params.height_scale);
    // factor_a comes from the level's schedule, so erode_level must set it before any render runs.
    const RenderSettings settings{cell, 1.0f / cell, tan_a, tan_b, tan_c, factor_a, params};
    queue_copy.submit([&](sycl::handler& cgh) {
        sycl::accessor records(particles, cgh, sycl::read_write);
        sycl::accessor listed(indices, cgh, sycl::read_only);
        sycl::accessor sums(change_sums, cgh, sycl::read_write);
        sycl::accessor weights(weight_counts, cgh, sycl::read_write);
        sycl::local_accessor<Particle, 1> local(sycl::range<1>(group_size), cgh);
        const std::size_t n = count[0];
        const std::size_t slots = particles.size();
        const std::size_t rows = heights.get_range()[0], columns = heights.get_range()[1];
        cgh.parallel_for(particle_range(count), [=](sycl::nd_item<1> item) {
            on_listed_particle(item, n, slots, records, listed, local, [&](Particle& p, unsigned) {
                render_trail(p, settings, [&](int row, int column, std::int64_t sum, int weight) {
                    // A record its walk never wrote can point anywhere.
                    if (static_cast<std::size_t>(row) >= rows || static_cast<std::size_t>(column) >= columns) return;
                    const sycl::id<2> cell_id(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
                    // Trails of different particles overlap, so both the sum and the weight are
                    // atomic adds.
                    fetch_add(sums[cell_id], sum);
                    fetch_add(weights[cell_id], weight);
                });
            });
        });
    });
    // This is submitted after the render kernel. Its accessors on the same buffers make the SYCL
    // runtime run it after the sums are complete.
    apply_changes(heights, weight_counts, change_sums, erosion_map, deposition_map);
}

}  // namespace parallel_erosion
