// The point-cloud triangulation at 100 k and 1 M uniform random points, and (when CGAL is found)
// CGAL's Delaunay_triangulation_2 inserting the same points as one range, in the same run.
#include "mesh/delaunay_triangulation.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#ifdef ORVO_BENCH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

// One shared cache of 2n coordinates, rebuilt only when n changes; the fixed seed gives both
// triangulators the same points on every run, and a rebuild may reallocate, so the returned
// reference holds only until the next call with another n.
const std::vector<double>& random_coordinates(std::size_t n) {
    static std::vector<double> cache;
    static std::size_t cached = 0;
    if (cached != n) {
        std::mt19937_64 engine(20261213);
        std::uniform_real_distribution<double> u(0.0, 4096.0);
        // Interleaved x, y pairs: 2n doubles, each uniform in [0, 4096).
        cache.resize(2 * n);
        for (double& v : cache) v = u(engine);
        cached = n;
    }
    return cache;
}

void BM_DelaunayTriangulation(benchmark::State& state) {
    const auto& coordinates = random_coordinates(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Construction, including its allocations, is what is timed; a new object is built on each
        // iteration.
        DelaunayTriangulation d(coordinates);
        benchmark::DoNotOptimize(d.triangles.data());
    }
    // One item per input point, so rates read as points per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DelaunayTriangulation)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef ORVO_BENCH_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Triangulation = CGAL::Delaunay_triangulation_2<Kernel>;

void BM_CgalDelaunayTriangulation2(benchmark::State& state) {
    const auto& coordinates = random_coordinates(static_cast<std::size_t>(state.range(0)));
    std::vector<Kernel::Point_2> points;
    points.reserve(coordinates.size() / 2);
    // The pairs become CGAL points once, outside timing; the i + 1 bound keeps a trailing odd
    // value from being read.
    for (std::size_t i = 0; i + 1 < coordinates.size(); i += 2) points.emplace_back(coordinates[i], coordinates[i + 1]);
    for (auto _ : state) {
        Triangulation t;
        // One range insertion, whose time includes the library's own handling of the whole point
        // set.
        t.insert(points.begin(), points.end());
        benchmark::DoNotOptimize(t.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CgalDelaunayTriangulation2)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
