// Particle erosion as plain OpenMP loops over host vectors, on the same per-particle and
// per-cell functions (spawn, walk, trail rendering, cell apply, shaping, rebuild), schedule and
// resampling as the kernels: the yardstick the export is checked and measured against. Each
// loop has the shape in which the host processor runs the kernel it stands for (particles in
// chunks of consecutive work-groups of four, grids in rows, shaping rows with their interiors
// vectorised), so that a comparison of the two measures the runtime, not the loops. Not part
// of the library; tests and benchmarks include it.
#pragma once

#include "erosion/erosion_parameters.hpp"
#include "erosion/erosion_rebuild.hpp"
#include "erosion/erosion_schedule.hpp"
#include "erosion/flow_walk.hpp"
#include "erosion/render_trail.hpp"
#include "erosion/shape_cell.hpp"
#include "erosion/spawn.hpp"
#include "random/directions.hpp"
#include "random/shuffle.hpp"
#include "resampling/magic_arithmetic.hpp"
#include "resampling/pyramid.hpp"
#include "runtime/stencil_launcher.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace parallel_erosion::reference {

using index_t = stencil::index_t;

// Small launches run on the calling thread, as the runtime runs them: grid kernels from 16384
// cells, one-dimensional kernels (particles, rows) from 256 items.
inline bool worth_a_team(index_t cells) { return cells >= 16384; }
inline bool items_worth_a_team(index_t items) { return items >= 256; }

// Seconds spent per kind of kernel, and how many launches and read-backs the export makes for
// the same work; filled when a run is given one.
struct Phases {
    double spawn = 0, flow = 0, render = 0, apply = 0, shape = 0, pyramid = 0;
    std::uint64_t passes = 0, iterations = 0, launches = 0, read_backs = 0;
    std::uint64_t particles = 0, trail_points = 0;  // spawned; points recorded by the walks
};

// Accumulates the time of one phase into `slot` when phases are recorded.
class PhaseTimer {
public:
    PhaseTimer(Phases* phases, double Phases::*slot)
        : phases_(phases), slot_(slot), start_(phases != nullptr ? omp_get_wtime() : 0.0) {}
    ~PhaseTimer() {
        if (phases_ != nullptr) phases_->*slot_ += omp_get_wtime() - start_;
    }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    Phases* phases_;
    double Phases::*slot_;
    double start_;
};

// A row-major host grid read and written as the kernels use their accessors.
template <class T>
struct View {
    T* cells;
    index_t rows, columns;
    sycl::range<2> get_range() const { return {static_cast<std::size_t>(rows), static_cast<std::size_t>(columns)}; }
    T& operator[](sycl::id<2> i) const { return cells[static_cast<index_t>(i[0]) * columns + static_cast<index_t>(i[1])]; }
};

// The cells of a grid or list: new cells without initial contents (as the kernels' buffers are
// made; the first loop that writes them fills them), or the host's own array. Copies share.
template <class T>
class Cells {
public:
    Cells() = default;
    explicit Cells(std::size_t n) : owned_(new T[n]), cells_(owned_.get()), size_(n) {}
    Cells(T* host, std::size_t n) : cells_(host), size_(n) {}

    T* data() const { return cells_; }
    std::size_t size() const { return size_; }
    T& operator[](index_t i) const { return cells_[i]; }

private:
    std::shared_ptr<T[]> owned_;
    T* cells_ = nullptr;
    std::size_t size_ = 0;
};

struct Level {
    index_t rows = 0, columns = 0;
    Cells<float> heights, flow, shape_delta, deposition, erosion, detail;
    Cells<std::int64_t> sums;
    Cells<int> weights;
    Cells<float> layer;            // one cell when absent
    Cells<float> mask, mask_next;  // one cell each without a layer

    std::size_t cells() const { return static_cast<std::size_t>(rows * columns); }
    bool has_layer() const { return layer.size() != 1; }
};

// Runs f(i) for i in [0, n) as a one-dimensional range kernel runs on the host processor.
template <class F>
inline void for_each_item(index_t n, const F& f) {
#pragma omp parallel for schedule(static) if (items_worth_a_team(n))
    for (index_t i = 0; i < n; ++i) f(i);
}

// Runs f(cell) for every cell of a grid kernel.
template <class F>
inline void for_each_grid_cell(index_t rows, index_t columns, const F& f) {
#pragma omp parallel for schedule(static) if (worth_a_team(rows * columns))
    for (index_t y = 0; y < rows; ++y)
        for (index_t x = 0; x < columns; ++x) f(y * columns + x);
}

// Stores `value` into every cell of a rows x columns grid, as a clearing kernel does.
template <class T>
inline void fill(const Cells<T>& grid, index_t rows, index_t columns, T value) {
    for_each_grid_cell(rows, columns, [&](index_t i) { grid[i] = value; });
}

// Runs f(g) for the listed particles g < count, in chunks of consecutive work-groups of four as
// the runtime runs the particle kernels' nd-ranges.
template <class F>
inline void for_each_listed(index_t count, const F& f) {
    const index_t items = (count + 3) & ~index_t{3};
    const bool team = items_worth_a_team(items) && omp_get_max_threads() > 1;
    const index_t threads = team ? omp_get_max_threads() : 1;
    const index_t groups = items / 4;
    const index_t chunk = std::max<index_t>(groups / (threads * 8), 1) * 4;
#pragma omp parallel for schedule(dynamic, chunk) if (team)
    for (index_t g = 0; g < count; ++g) f(g);
}

inline Cells<float> halve(const Cells<float>& src, index_t rows, index_t columns) {
    if (src.size() == 1) return src;  // a one-cell grid is shared as it is
    const index_t r = rows / 2, c = columns / 2;
    Cells<float> dst(static_cast<std::size_t>(r * c));
    for_each_grid_cell(r, c, [&](index_t i) {
        dst[i] = resampling::downsample_magic_value(src.data(), static_cast<int>(rows), static_cast<int>(columns),
                                                    static_cast<int>(i / c), static_cast<int>(i % c));
    });
    return dst;
}

inline void clear_level(Level& level) {
    const index_t rows = level.rows, columns = level.columns;
    const bool with_mask = level.mask.size() == level.cells();  // the one-cell coarsest level included
    for_each_grid_cell(rows, columns, [&](index_t i) {
        level.flow[i] = 0.0f;
        level.erosion[i] = 0.0f;
        level.deposition[i] = 0.0f;
        level.shape_delta[i] = 0.0f;
        level.sums[i] = 0;
        level.weights[i] = 0;
        if (with_mask) {
            level.mask[i] = 0.0f;
            level.mask_next[i] = 0.0f;
        }
    });
}

inline std::unique_ptr<Level> coarser_level(Level& fine) {
    auto level = std::make_unique<Level>();
    level->rows = fine.rows / 2;
    level->columns = fine.columns / 2;
    level->heights = halve(fine.heights, fine.rows, fine.columns);
    level->layer = halve(fine.layer, fine.rows, fine.columns);
    const std::size_t n = level->cells();
    level->flow = Cells<float>(n);
    level->erosion = Cells<float>(n);
    level->deposition = Cells<float>(n);
    level->shape_delta = Cells<float>(n);
    level->detail = Cells<float>(n);
    level->sums = Cells<std::int64_t>(n);
    level->weights = Cells<int>(n);
    level->mask = Cells<float>(n);
    level->mask_next = Cells<float>(n);
    clear_level(*level);
    const int cr = static_cast<int>(level->rows), cc = static_cast<int>(level->columns);
    const float* coarse = level->heights.data();
    for_each_grid_cell(fine.rows, fine.columns, [&](index_t i) {
        fine.detail[i] = resampling::laplacian_detail_value(
            fine.heights[i], resampling::upsample_magic_sum(coarse, cr, cc, static_cast<int>(i / fine.columns),
                                                            static_cast<int>(i % fine.columns)));
    });
    return level;
}

inline void rebuild_finer(const Level& coarse, Level& fine, const Parameters& p) {
    const float c = cell_spacing(p, static_cast<std::size_t>(coarse.columns));
    const int cr = static_cast<int>(coarse.rows), cc = static_cast<int>(coarse.columns);
    for_each_grid_cell(fine.rows, fine.columns, [&](index_t i) {
        const int y = static_cast<int>(i / fine.columns), x = static_cast<int>(i % fine.columns);
        const RebuiltCell cell = rebuild_cell(resampling::upsample_magic(coarse.heights.data(), cr, cc, y, x),
                                              resampling::upsample_magic(coarse.deposition.data(), cr, cc, y, x),
                                              resampling::upsample_magic(coarse.erosion.data(), cr, cc, y, x),
                                              fine.detail[i], c);
        fine.heights[i] = cell.height;
        fine.deposition[i] = cell.deposition;
        fine.erosion[i] = cell.erosion;
    });
}

// The erosion object's state that the level loop reads.
struct Run {
    Parameters params;
    std::vector<sycl::float2> directions;
    float level_depth = 0, level_shift = 0, tan_a = 0, tan_b = 0, tan_c = 0;
    float factor_a = 0, factor_b = 0, factor_c = 0;
    bool has_layer = false;
    bool oneapi_form = deliverable::oneapi;  // the arithmetic of Orvo.oneAPI
    Phases* phases = nullptr;

    void count(std::uint64_t launches, std::uint64_t read_backs = 0) {
        if (phases == nullptr) return;
        phases->launches += launches;
        phases->read_backs += read_backs;
    }

    // One pass: the walk of every listed particle, the rendering of their trails, the per-cell
    // apply. Returns the survivors' count; their slots are in `survivors`.
    unsigned pass(Level& level, const Cells<Particle>& particles, const Cells<unsigned>& indices,
                  const Cells<unsigned>& survivors, unsigned listed) {
        const int w = static_cast<int>(level.columns), h = static_cast<int>(level.rows);
        unsigned survivor_count = 0;
        {
            const PhaseTimer timer(phases, &Phases::flow);
            const View<const float> heights{level.heights.data(), level.rows, level.columns};
            float* visits = level.flow.data();
            const index_t columns = level.columns;
            const sycl::float2* table = directions.data();
            for_each_listed(listed, [&](index_t g) {
                const unsigned s = indices[g];
                Particle p = particles[s];
                const bool goes_on = walk(
                    p, heights, w, h,
                    [&](int row, int column) {
#pragma omp atomic
                        visits[row * columns + column] += 1.0f;
                    },
                    [&](unsigned i) { return table[i]; });
                if (phases != nullptr) {
#pragma omp atomic
                    phases->trail_points += p.trail_length;
                }
                if (goes_on) {
                    unsigned slot;
#pragma omp atomic capture
                    slot = survivor_count++;
                    survivors[slot] = s;
                }
                particles[s] = p;
            });
        }
        {
            const PhaseTimer timer(phases, &Phases::render);
            const float cell = cell_spacing(params, static_cast<std::size_t>(level.columns));
            const RenderSettings settings{cell, 1.0f / cell, tan_a, tan_b, tan_c, factor_a, params};
            std::int64_t* sums = level.sums.data();
            int* weights = level.weights.data();
            const index_t columns = level.columns;
            for_each_listed(listed, [&](index_t g) {
                const unsigned s = indices[g];
                Particle p = particles[s];
                render_trail(p, settings, [&](int row, int column, std::int64_t sum, int weight) {
                    const index_t c = row * columns + column;
#pragma omp atomic
                    sums[c] += sum;
#pragma omp atomic
                    weights[c] += weight;
                });
                particles[s] = p;
            });
        }
        {
            const PhaseTimer timer(phases, &Phases::apply);
            std::int64_t* sums = level.sums.data();
            int* weights = level.weights.data();
            float* heights = level.heights.data();
            float* deposition = level.deposition.data();
            float* erosion = level.erosion.data();
            for_each_grid_cell(level.rows, level.columns, [=](index_t i) {
                apply_change(sums[i], weights[i], heights[i], deposition[i], erosion[i]);
            });
        }
        count(3, 1);
        if (phases != nullptr) ++phases->passes;
        return survivor_count;
    }

    template <bool with_mask>
    void shape(Level& level) {
        const PhaseTimer timer(phases, &Phases::shape);
        const index_t rows = level.rows, columns = level.columns;
        const ShapeSettings settings{cell_spacing(params, static_cast<std::size_t>(columns)), params.shaping_balance,
                                     factor_b, factor_c};
        if constexpr (with_mask) {
            for_each_grid_cell(rows, columns,
                               [&](index_t i) { level.mask[i] = seeded_mask(level.flow[i], level.mask[i]); });
        }
        const float* heights = level.heights.data();
        const float* mask = level.mask.data();
        float* mask_next = level.mask_next.data();
        float* delta = level.shape_delta.data();
        float* eroded = level.erosion.data();
        const auto cell = [=](index_t y, index_t x, index_t ym, index_t yp, index_t xm, index_t xp) ORVO_STENCIL_INLINE {
            const float change = shape_change<with_mask>(heights, with_mask ? mask : nullptr,
                                                         with_mask ? mask_next : nullptr, columns, y, x, ym, yp, xm, xp,
                                                         settings);
            const index_t c = y * columns + x;
            delta[c] = change;
            eroded[c] = eroded[c] + change;
        };
        const auto interior = [=](index_t y, index_t x) ORVO_STENCIL_INLINE { cell(y, x, y - 1, y + 1, x - 1, x + 1); };
        const auto border = [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            cell(y, x, y > 0 ? y - 1 : 0, y + 1 < rows ? y + 1 : y, x > 0 ? x - 1 : 0, x + 1 < columns ? x + 1 : x);
        };
        // Rows spread over a team from 16384 cells, as the stencil launcher's row shape runs them.
#pragma omp parallel for schedule(static) if (worth_a_team(rows * columns))
        for (index_t y = 0; y < rows; ++y) {
            const auto in = interior;
            const auto ring = border;
            stencil::run_row(y, rows, columns, in, ring);
        }
        for_each_grid_cell(rows, columns, [&](index_t i) {
            level.heights[i] += level.shape_delta[i];
            level.shape_delta[i] = 0.0f;
        });
        count(with_mask ? 3 : 2);
    }

    void erode_level(Level& level, int level_index) {
        const LevelWork work = oneapi_form ? level_work<true>(params, level_depth, level_index, level_shift)
                                           : level_work<false>(params, level_depth, level_index, level_shift);
        const int n = work.iterations;
        factor_a = work.factors.a;
        factor_b = work.factors.b;
        factor_c = work.factors.c;
        fill(level.sums, level.rows, level.columns, std::int64_t{0});
        fill(level.weights, level.rows, level.columns, 0);
        count(1);

        const int slots = batch_size(static_cast<std::uint64_t>(level.rows), static_cast<std::uint64_t>(level.columns));
        Cells<Particle> particles(static_cast<std::size_t>(slots));
        Cells<unsigned> indices(static_cast<std::size_t>(slots)), survivors(static_cast<std::size_t>(slots));
        const std::uint32_t seed = params.seed;
        const int w = static_cast<int>(level.columns), h = static_cast<int>(level.rows);
        std::uint32_t spawn_offset = 0;
        for (int i = 0; i < n; ++i) {
            unsigned count_listed = static_cast<unsigned>(slots);
            {
                const PhaseTimer timer(phases, &Phases::spawn);
                if (has_layer) {
                    const View<float> layer{level.layer.data(), level.rows, level.columns};
                    unsigned spawned = 0;
                    for_each_item(slots, [&](index_t id) {
                        const std::uint32_t serial = spawn_offset + static_cast<std::uint32_t>(id);
                        const Particle p = spawned_particle(seed, serial, w, h);
                        if (!spawn_accepted(layer, p.position, spawn_draw(seed, serial), w, h)) return;
                        unsigned slot;
#pragma omp atomic capture
                        slot = spawned++;
                        particles[slot] = p;
                        indices[slot] = slot;
                    });
                    count_listed = spawned;
                    count(1, 2);
                } else {
                    for_each_item(slots, [&](index_t id) {
                        particles[id] = spawned_particle(seed, spawn_offset + static_cast<std::uint32_t>(id), w, h);
                        indices[id] = static_cast<unsigned>(id);
                    });
                    count(1);
                }
                count(0, 1);  // the survivor count set to 0
            }
            if (phases != nullptr) phases->particles += count_listed;
            while (count_listed != 0) {
                count_listed = pass(level, particles, indices, survivors, count_listed);
                std::swap(indices, survivors);
            }
            if (params.shaping_strength > 0.0f) {
                if (has_layer) {
                    shape<true>(level);
                    std::swap(level.mask, level.mask_next);
                } else {
                    shape<false>(level);
                }
            }
            if (phases != nullptr) ++phases->iterations;
            spawn_offset += static_cast<std::uint32_t>(slots);
        }
    }
};

// Cells of `cell` metres, heights in metres, every term of the erosion in use: the settings the
// tests and the benchmark check and measure the export with.
inline Parameters every_term_in_metres(int width, int height, float cell, float iterations) {
    Parameters p{};
    p.width = width;
    p.height = height;
    p.world_size = cell * static_cast<float>(width);
    p.height_scale = 1.0f;
    p.feature_length = 0.2f * p.world_size;
    p.iterations = iterations;
    p.seed = 7;
    p.cut_strength = 0.05f;
    p.shaping_strength = 0.3f;
    p.shaping_balance = 0.6f;
    p.level_offset = 0.5f;
    p.deposit_slope_factor = 1.0f;
    p.deposit_angle = 25.0f;
    p.gentle_fill = 0.5f;
    p.gentle_angle = 5.0f;
    p.slope_fill = 0.5f;
    p.slope_angle = 30.0f;
    p.cut_blend = 0.5f;
    return p;
}

// The whole operation on host grids of width x height cells; a null layer is absent. Writes
// heights, flow, deposition and erosion as the export does, in the arithmetic of Orvo.oneAPI
// when OneApi holds and of Orvo.AdaptiveCpp otherwise.
template <bool OneApi = deliverable::oneapi>
inline void parallel_erosion_simulation(float* heights, const float* layer, float* flow_map, float* deposition_map,
                                        float* erosion_map, const Parameters& record, Phases* phases = nullptr) {
    Run run;
    run.params = record;
    run.oneapi_form = OneApi;
    run.phases = phases;
    run.directions = random_helpers::computed_directions(32);
    random_helpers::shuffle_seeded(run.directions, record.seed);

    const index_t rows = record.height, columns = record.width;
    const std::size_t n = static_cast<std::size_t>(rows * columns);
    Level base;
    base.rows = rows;
    base.columns = columns;
    // The host's arrays are the base level's grids (the layer is only read).
    base.heights = Cells<float>(heights, n);
    base.flow = Cells<float>(flow_map, n);
    base.deposition = Cells<float>(deposition_map, n);
    base.erosion = Cells<float>(erosion_map, n);
    base.layer = layer != nullptr && n != 1 ? Cells<float>(const_cast<float*>(layer), n) : Cells<float>(1);
    const std::size_t mask_cells = base.has_layer() ? n : 1;
    base.mask = Cells<float>(mask_cells);
    base.mask_next = Cells<float>(mask_cells);
    base.mask[0] = base.mask_next[0] = 0.0f;
    base.shape_delta = Cells<float>(n);
    base.detail = Cells<float>(n);
    base.sums = Cells<std::int64_t>(n);
    base.weights = Cells<int>(n);
    clear_level(base);

    Parameters& params = run.params;
    params.feature_length = normalised_feature_length<OneApi>(params);
    params.ignored7 = 0;
    run.tan_a = tangent_of_degrees(params.deposit_angle);
    run.tan_b = tangent_of_degrees(params.gentle_angle);
    run.tan_c = tangent_of_degrees(params.slope_angle);
    run.has_layer = base.has_layer();
    const LevelSchedule schedule = LevelSchedule::from(params);
    run.level_depth = schedule.depth;
    run.level_shift = level_shift_of(params.level_offset);

    const std::vector<LevelPlan> plan =
        plan_levels<OneApi>(schedule, static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(columns));
    std::unique_ptr<resampling::Pyramid<Level>> pyramid;
    {
        const PhaseTimer timer(phases, &Phases::pyramid);
        pyramid = std::make_unique<resampling::Pyramid<Level>>(base, static_cast<int>(plan.size()),
                                                               [&](Level& finer, int) { return coarser_level(finer); });
    }
    run.count(1 + 3 * (plan.size() - 1));  // clears, halvings and details
    pyramid->collapse([&](Level& level, int position) { run.erode_level(level, plan[position].index); },
                      [&](const Level& coarse, Level& finer) {
                          const PhaseTimer timer(phases, &Phases::pyramid);
                          rebuild_finer(coarse, finer, params);
                          run.count(1);
                      });
    for_each_grid_cell(rows, columns, [&](index_t i) { flow_map[i] = std::fmin(flow_map[i] * 0.001f, 1.0f); });
    run.count(1);
}

}  // namespace parallel_erosion::reference
