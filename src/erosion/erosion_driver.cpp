// The driver: the level schedule, the pyramid built upward from the base, each level eroded
// from the coarsest down and folded into its finer neighbour, and the final flow scaling.
#include "erosion/erosion_schedule.hpp"
#include "erosion/parallel_erosion.hpp"
#include "erosion/spawn.hpp"
#include "resampling/pyramid.hpp"

#include <memory>
#include <vector>

namespace parallel_erosion {

bool ParallelErosion::erode() {
    params.feature_length = normalised_feature_length(params);
    params.ignored7 = 0;
    tan_a = tangent_of_degrees(params.deposit_angle);
    tan_b = tangent_of_degrees(params.gentle_angle);
    tan_c = tangent_of_degrees(params.slope_angle);
    has_layer = base_level.has_layer();

    const LevelSchedule schedule = LevelSchedule::from(params);
    level_depth = schedule.depth;
    level_shift = level_shift_of(params.level_offset);
    level_count = schedule.level_count;

    // The pyramid stops where a level could no longer be halved; the levels that exist keep
    // their indices, counts and work. Position p of the pyramid has the level index plan[p].index.
    const std::vector<LevelPlan> plan = plan_levels(schedule, base_level.range[0], base_level.range[1]);
    // Between the levels of the build the host is asked alone whether to stop (once the interval
    // of the progress step has passed); a stop leaves the levels built so far, none eroded.
    progress.add_total(plan.front().work());
    resampling::Pyramid<LaplacianLevel> pyramid(
        base_level, static_cast<int>(plan.size()),
        [&](LaplacianLevel& finer, int position) {
            auto coarser = std::make_unique<LaplacianLevel>(queue_copy, &finer);
            progress.add_total(plan[position].work());
            return coarser;
        },
        [&] { return !progress.poll(); });

    // From the coarsest level down. A level that noticed a cancel still rebuilds its finer
    // neighbour; then no further level is eroded, and the level where the walk stopped gets only
    // its per-level preparation.
    pyramid.collapse(
        [&](LaplacianLevel& level, int position) {
            level_index = plan[position].index;
            erode_level(&level);
        },
        [&](LaplacianLevel& coarse, LaplacianLevel&) { coarse.reconstruct_previous_level(params); },
        [&] { return !cancelled; });
    if (cancelled) return false;
    scale_flow(base_level);  // without a cancel the walk ended on the base level
    return true;
}

void ParallelErosion::erode_level(LaplacianLevel* level) {
    const LevelWork work = level_work(params, level_depth, level_index, level_shift);
    const int n = work.iterations;
    factor_a = work.factors.a;
    factor_b = work.factors.b;
    factor_c = work.factors.c;

    const std::uint64_t cells = level->range[0] * level->range[1];
    queue_copy.submit([&](sycl::handler& cgh) {
        sycl::accessor sums(level->change_sums, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor counts(level->weight_counts, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(level->change_sums.get_range(), [=](sycl::item<2> item) {
            sums[item] = 0;
            counts[item] = 0;
        });
    });

    const int slots = batch_size(level->range[0], level->range[1]);
    const sycl::range<1> slot_range(static_cast<std::size_t>(slots));
    sycl::buffer<Particle, 1> particles(slot_range);
    sycl::buffer<unsigned, 1> indices(slot_range);
    sycl::buffer<unsigned, 1> survivors(slot_range);
    sycl::buffer<unsigned, 1> survivor_count{sycl::range<1>(1)};
    const auto set_survivor_count = [&](unsigned value) {
        sycl::host_accessor count_access(survivor_count);
        count_access[0] = value;
    };
    const auto take_survivor_count = [&] {
        sycl::host_accessor count_access(survivor_count);
        const unsigned value = count_access[0];
        count_access[0] = 0;
        // A count beyond the slots comes only from kernels that did not run as written.
        return sycl::min(value, static_cast<unsigned>(slots));
    };

    const std::uint32_t seed = params.seed;
    const int w = static_cast<int>(level->range[1]);
    const int h = static_cast<int>(level->range[0]);
    std::uint32_t spawn_offset = 0;
    // Each iteration ends in a progress step of the level's cell count, where a cancel of the
    // host is noticed; a level that starts cancelled runs none.
    for (int i = 0; i < n && !cancelled; ++i) {
        unsigned count = static_cast<unsigned>(slots);
        if (has_layer) {
            set_survivor_count(0);
            queue_copy.submit([&](sycl::handler& cgh) {
                sycl::accessor records(particles, cgh, sycl::write_only);
                sycl::accessor listed(indices, cgh, sycl::write_only);
                sycl::accessor spawned(survivor_count, cgh, sycl::read_write);
                sycl::accessor layer(level->layer, cgh, sycl::read_only);
                cgh.parallel_for(slot_range, [=](sycl::id<1> id) {
                    const std::uint32_t serial = spawn_offset + static_cast<std::uint32_t>(id[0]);
                    const Particle p = spawned_particle(seed, serial, w, h);
                    if (!spawn_accepted(layer, p.position, spawn_draw(seed, serial), w, h)) return;
                    const unsigned slot = add_atomic(spawned, sycl::id<1>(0), 1u);
                    records[slot] = p;
                    listed[slot] = slot;
                });
            });
            count = take_survivor_count();
        } else {
            queue_copy.submit([&](sycl::handler& cgh) {
                sycl::accessor records(particles, cgh, sycl::write_only, sycl::no_init);
                sycl::accessor listed(indices, cgh, sycl::write_only, sycl::no_init);
                cgh.parallel_for(slot_range, [=](sycl::id<1> id) {
                    const std::uint32_t slot = static_cast<std::uint32_t>(id[0]);
                    records[id] = spawned_particle(seed, spawn_offset + slot, w, h);
                    listed[id] = slot;
                });
            });
        }
        set_survivor_count(0);
        while (count != 0) {
            flow(particles, indices, survivors, survivor_count, sycl::range<1>(count), level->heights, level->flow_map);
            render_flow(particles, indices, sycl::range<1>(count), level->heights, level->weight_counts,
                        level->change_sums, level->erosion_map, level->deposition_map);
            std::swap(indices, survivors);
            count = take_survivor_count();
        }
        if (params.shaping_strength > 0.0f) {
            if (has_layer) {
                shape<true>(level->heights, level->flow_map, level->shape_delta, level->shape_mask,
                            level->shape_mask_next, level->erosion_map);
                std::swap(level->shape_mask, level->shape_mask_next);
            } else {
                shape<false>(level->heights, level->flow_map, level->shape_delta, level->shape_mask,
                             level->shape_mask_next, level->erosion_map);
            }
        }
        if (progress.add(static_cast<double>(cells))) break;
        spawn_offset += static_cast<std::uint32_t>(slots);
    }
}

void ParallelErosion::scale_flow(LaplacianLevel& level) {
    queue_copy.submit([&](sycl::handler& cgh) {
        sycl::accessor flow(level.flow_map, cgh, sycl::read_write);
        cgh.parallel_for(level.range, [=](sycl::item<2> item) { flow[item] = sycl::fmin(flow[item] * 0.001f, 1.0f); });
    });
}

}  // namespace parallel_erosion
