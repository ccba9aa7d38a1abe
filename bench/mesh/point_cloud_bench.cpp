// MeshRasterizer_RenderPointCloud on the host processor with a real aerial LiDAR cloud (22,300
// points) fitted into grids of 1024² and 4096² cells, with and without colours, and (when GDAL is
// found) GDAL's linear gridding (GDALGridCreate with GGA_Linear) of the same points onto the same
// grid, with as many threads as the library's OpenMP team. Neither side reads or writes files in
// the timed part. The cloud comes from the data archive of Debian's libcgal-demo
// (scripts/setup-bench.sh); without it the benchmarks report an error and skip.
#include "lidar_cloud.hpp"

#include <orvo/mesh.h>

#include <benchmark/benchmark.h>
#include <omp.h>
#include <sycl/sycl.hpp>

#include <algorithm>
#include <string>
#include <vector>

#ifdef ORVO_BENCH_GDAL
#include <cpl_conv.h>
#include <gdal_alg.h>
#endif

namespace {

const std::vector<lidar_cloud::Point>& cloud() {
#ifdef ORVO_BENCH_LIDAR_PLY
    static const std::vector<lidar_cloud::Point> points = lidar_cloud::read(ORVO_BENCH_LIDAR_PLY);
#else
    static const std::vector<lidar_cloud::Point> points;
#endif
    return points;
}

// The cloud's x and y mapped onto cells 1 to n − 2 of an n × n grid (so that no point is moved
// out as a border point), z unchanged; colours as three grids sampled from the nearest point's
// colour along a coarse pattern.
struct GridCloud {
    std::vector<double> x, y, z;  // in cells
    std::vector<MeshRasterizerCloudPoint> points;
    std::vector<float> red, green, blue;
};

GridCloud fitted(int n) {
    const auto& c = cloud();
    double x0 = c.front().x, x1 = x0, y0 = c.front().y, y1 = y0;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const double scale = (n - 3) / std::max(x1 - x0, y1 - y0);
    GridCloud g;
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    g.red.assign(cells, 0.0f);
    g.green.assign(cells, 0.0f);
    g.blue.assign(cells, 0.0f);
    for (const auto& p : c) {
        const double gx = 1.0 + (p.x - x0) * scale, gy = 1.0 + (p.y - y0) * scale;
        g.x.push_back(gx);
        g.y.push_back(gy);
        g.z.push_back(p.z);
        g.points.push_back({static_cast<float>(gx), static_cast<float>(gy), static_cast<float>(p.z)});
        const std::size_t i = static_cast<std::size_t>(gy) * n + static_cast<std::size_t>(gx);
        g.red[i] = p.red / 255.0f;
        g.green[i] = p.green / 255.0f;
        g.blue[i] = p.blue / 255.0f;
    }
    return g;
}

void BM_RenderPointCloud(benchmark::State& state) {
    if (cloud().empty()) {
        state.SkipWithError("b9_training.ply not found: run scripts/setup-bench.sh and reconfigure");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const bool colours = state.range(1) != 0;
    const GridCloud g = fitted(n);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights(static_cast<std::size_t>(n) * n), ids(heights.size());
    std::vector<float> c1 = g.red, c2 = g.green, c3 = g.blue;
    for (auto _ : state) {
        MeshRasterizerParameters p{};
        p.width = p.height = n;
        p.point_count = static_cast<std::int32_t>(g.points.size());
        const ExportStatus status = MeshRasterizer_RenderPointCloud(
            &queue, g.points.data(), heights.data(), ids.data(), colours ? c1.data() : nullptr,
            colours ? c2.data() : nullptr, colours ? c3.data() : nullptr, &p, nullptr);
        if (status != ORVO_STATUS_OK) state.SkipWithError("MeshRasterizer_RenderPointCloud failed");
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(BM_RenderPointCloud)
    ->ArgsProduct({{1024, 4096}, {0, 1}})
    ->ArgNames({"n", "colours"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef ORVO_BENCH_GDAL
void BM_GdalGridLinear(benchmark::State& state) {
    if (cloud().empty()) {
        state.SkipWithError("b9_training.ply not found: run scripts/setup-bench.sh and reconfigure");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const GridCloud g = fitted(n);
    CPLSetConfigOption("GDAL_NUM_THREADS", std::to_string(omp_get_max_threads()).c_str());
    GDALGridLinearOptions options{};
    options.nSizeOfStructure = sizeof options;
    options.dfRadius = 0.0;  // cells outside every triangle: no data
    options.dfNoDataValue = 0.0;
    std::vector<float> heights(static_cast<std::size_t>(n) * n);
    for (auto _ : state) {
        // Cell centres at (column + 0.5, row + 0.5), as the library's.
        if (GDALGridCreate(GGA_Linear, &options, static_cast<GUInt32>(g.x.size()), g.x.data(), g.y.data(), g.z.data(),
                           0.0, n, 0.0, n, static_cast<GUInt32>(n), static_cast<GUInt32>(n), GDT_Float32,
                           heights.data(), nullptr, nullptr) != CE_None) {
            state.SkipWithError("GDALGridCreate failed");
        }
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(BM_GdalGridLinear)->Arg(1024)->Arg(4096)->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
