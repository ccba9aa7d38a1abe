// The level loop of a Laplacian pyramid, written once for every pyramid-based operation.
//
// An operation keeps its own level class (its grids, its halving and detail, its rebuild) and
// hands the loop three steps:
//
//   make_coarser(finer, position) -> std::unique_ptr<Level>   the next coarser level of `finer`
//   work(level, position)                                     the operation's work on one level
//   rebuild(coarse, finer)                                    rewrites `finer` from a worked level
//
// Positions count from the base level (0) to the coarsest (depth − 1). An operation whose level
// indices count from the coarsest level instead takes k = (depth − 1) − position, or, when its
// indices follow the number of levels it asked for rather than the number built, k = (requested
// − 1) − position.
//
// `Pyramid` builds the levels downward at once, holding the coarser ones itself (the base level
// belongs to the caller). `collapse` then works upward: on each coarser level from the coarsest,
// work, rebuild its finer level from it and drop it; last, work on the base level. An optional
// fourth step, go_on() -> bool, asked before each coarser level, ends the walk early: the
// remaining coarser levels are dropped without rebuilding, and the last work runs on the level
// where the walk stopped (the one rebuilt last, or the coarsest when it stopped at once). An operation that keeps
// rebuilding once the host has cancelled leaves go_on out and skips its work instead; one that
// works only on some levels (the coarsest, or all but the base) tests the position in `work`.
//
// `pyramid_depth` is the one depth rule: the levels asked for, at least the base level, and no
// more than the grid holds while every level keeps at least `smallest` cells in each direction.
//
// Example (the plain shape of an operation's driver):
//
//   const int depth = resampling::pyramid_depth(requested, rows, columns, 1);
//   resampling::Pyramid<LaplacianLevel> pyramid(base, depth, [&](LaplacianLevel& finer, int) {
//       return finer.create_subsequent_level(parameters);
//   });
//   pyramid.collapse(
//       [&](LaplacianLevel& level, int position) { simulate(level, (depth - 1) - position); },
//       [&](LaplacianLevel& coarse, LaplacianLevel&) { coarse.reconstruct_previous_level(parameters); });
//
// Levels are made and dropped in this order only; an exception from any step leaves with the
// levels built so far released.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

namespace resampling {

// Levels a pyramid over a rows x columns base holds: `requested`, at least 1, at most 1 plus the
// number of halvings (integer halves) after which both extents are still at least `smallest`.
// With `smallest` 1 every level keeps a cell in each direction, so a detail or rebuild kernel
// always has a coarser cell to read.
inline int pyramid_depth(int requested, std::int64_t rows, std::int64_t columns, std::int64_t smallest) {
    int depth = 1;
    while (depth < requested && rows / 2 >= smallest && columns / 2 >= smallest) {
        rows /= 2;
        columns /= 2;
        ++depth;
    }
    return depth;
}

template <class Level>
class Pyramid {
public:
    // Builds the levels at positions 1 to depth − 1 below `base` (none when depth ≤ 1), each from
    // the one before it: make_coarser(finer, position) returns the new level. An optional
    // go_on() -> bool, asked before each level is made (between the kernels of the build, where
    // an operation asks its host whether to stop), ends the build early: the pyramid then holds
    // the levels made so far, and collapse works on them alone.
    template <class MakeCoarser>
    Pyramid(Level& base, int depth, MakeCoarser&& make_coarser)
        : Pyramid(base, depth, std::forward<MakeCoarser>(make_coarser), [] { return true; }) {}
    template <class MakeCoarser, class GoOn>
    Pyramid(Level& base, int depth, MakeCoarser&& make_coarser, GoOn&& go_on) : base_(base) {
        for (int position = 1; position < depth && go_on(); ++position)
            coarser_.push_back(make_coarser(level(position - 1), position));
    }

    Pyramid(const Pyramid&) = delete;
    Pyramid& operator=(const Pyramid&) = delete;

    // The number of levels that exist now, the base level included.
    int levels() const { return static_cast<int>(coarser_.size()) + 1; }
    Level& level(int position) { return position == 0 ? base_ : *coarser_[static_cast<std::size_t>(position - 1)]; }
    Level& coarsest() { return level(levels() - 1); }

    // Works the pyramid from the coarsest level to the base level (see the header comment).
    template <class Work, class Rebuild>
    void collapse(Work&& work, Rebuild&& rebuild) {
        collapse(std::forward<Work>(work), std::forward<Rebuild>(rebuild), [] { return true; });
    }
    template <class Work, class Rebuild, class GoOn>
    void collapse(Work&& work, Rebuild&& rebuild, GoOn&& go_on) {
        int position = levels() - 1;
        while (position > 0 && go_on()) {
            Level& coarse = *coarser_.back();
            work(coarse, position);
            rebuild(coarse, level(position - 1));
            coarser_.pop_back();
            --position;
        }
        work(level(position), position);
    }

private:
    Level& base_;
    std::deque<std::unique_ptr<Level>> coarser_;  // position 1 first, the coarsest last
};

}  // namespace resampling
