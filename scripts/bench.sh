#!/usr/bin/env bash
# The ratio set in one command: builds a Release tree, runs each export against its plain loops
# (median of three repetitions, at each thread count), the repeated-call and shared-core
# benchmarks, and the peer comparisons (GRASS GIS) where the peer is installed; writes the
# markdown table bench-results/ratios.md (machine, threads, sizes, load) and the raw JSON beside it,
# and prints the table's check last (plain loops the export beats by 2x or more, failed peers).
# Run it on a quiet machine: the load (uptime) before and after is part of the table.
#
#   bash scripts/bench.sh
#
# Settings (environment): THREAD_COUNTS (default "1 4 <cores>"), REPETITIONS (3), MIN_TIME
# (seconds per repetition, 0.5; 0.01 checks that everything runs), BUILD_DIR (build-bench),
# OUT_DIR (bench-results), NO_PEERS=1 (no peer packages, no peer runs), JOBS (build jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
out=${OUT_DIR:-bench-results}
cores=$(nproc)
thread_counts=${THREAD_COUNTS:-$(printf '%s\n' 1 4 "$cores" | awk '!seen[$0]++' | tr '\n' ' ')}
repetitions=${REPETITIONS:-3}
min_time=${MIN_TIME:-0.5}

bash scripts/setup.sh
[ -n "${NO_PEERS:-}" ] || bash scripts/setup-bench.sh

targets=(thermal_bench shaper_bench erosion_bench flow_bench pit_fill_bench color_transport_bench shade_bench
  sun_light_bench tracing_bench hybrid_bench dune_bench hostsycl_nd_kernel_bench repeated_calls_bench shared_cores_bench
  debris_bench mesh_bench surface_bench point_cloud_bench delaunay_bench filters_bench write_enlarged_terrain)
# A tree of its own, configured once (Release); an existing tree is built as it is configured.
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_EXAMPLES=OFF >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
cmake --build "$build" --target "${targets[@]}" -j "${JOBS:-$cores}"

mkdir -p "$out/json"
rm -f "$out"/json/*.json "$out/peers.txt"
load_before=$(uptime)

# run <threads> <bench path under bench/> <filter>: one JSON file of medians (threads 0: the
# benchmark sets its thread counts itself).
run() {
  local threads=$1 bench=$2 filter=$3
  local name envs=()
  name="$(basename "$bench")-t$threads"
  [ "$threads" = 0 ] || envs=(OMP_NUM_THREADS="$threads")
  echo "== $bench (threads: $threads): $filter"
  # A benchmark that fails leaves no table rows, not a stopped run.
  env "${envs[@]}" "$build/bench/$bench" --benchmark_filter="$filter" \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$min_time" --benchmark_format=json --benchmark_out_format=json \
    --benchmark_out="$out/json/$name.json" >/dev/null ||
    { echo "$bench failed" >&2; rm -f "$out/json/$name.json"; }
}

# Each export against its plain loops (the pairs are listed in scripts/bench_table.py).
for t in $thread_counts; do
  run "$t" thermal/thermal_bench 'BM_(ThermalSimulation|ThermalReferenceLoops|IterationKernels|Triad)/'
  run "$t" thermal/shaper_bench 'BM_ShapingPasses'
  run "$t" erosion/erosion_bench 'BM_(ParallelErosionSimulation|ErosionPlainLoops)/'
  run "$t" flow/flow_bench 'BM_Flow(Simulation|ReferenceLoops)/'
  run "$t" flow/pit_fill_bench 'BM_FillPits'
  run "$t" flow/color_transport_bench 'BM_ColorTransport'
  run "$t" lighting/shade_bench 'BM_(Shade|ShadeReferenceLoops|NormalsKernel|NormalsReferenceLoops)/'
  run "$t" lighting/sun_light_bench 'BM_SunLight'
  run "$t" lighting/tracing_bench 'BM_(Shadows|Occlusion)(Export|ReferenceLoops)/'
  run "$t" lighting/hybrid_bench 'BM_Hybrid'
  run "$t" dunes/dune_bench 'BM_Dune'
  run "$t" hostsycl/hostsycl_nd_kernel_bench 'BM_(StencilPlainOpenMP|StencilNdRangeTile|BarrierOnly)'
  run "$t" debris/debris_bench 'BM_Debris'
  run "$t" mesh/mesh_bench 'BM_(RenderMesh|MeshReferenceLoops)/'
  run "$t" mesh/surface_bench 'BM_(TangentSpace|Triplanar)'
  run "$t" mesh/point_cloud_bench 'BM_(RenderPointCloud|GdalGridLinear)/'
  run "$t" mesh/delaunay_bench 'BM_'
  # OpenCV's medianBlur (float 3 x 3, 5 x 5) runs on one thread: the whole-image call on one
  # thread, row strips on OpenMP threads (one each) on more.
  median_peer=OpenCVMedianBlurStrips
  [ "$t" != 1 ] || median_peer=OpenCVMedianBlur
  run "$t" filters/filters_bench "BM_(MedianFilter|MedianPlainLoops|$median_peer|StampInstancer|StampPlainLoops|Cellular3D|CellularPlainLoops|LibnoiseVoronoi)/"
done
# Second and later calls of every export, on 1 and 4 threads (the thread count is an argument).
run 0 calls/repeated_calls_bench 'BM_Repeated/'
# All cores with a busy process on one of them, against all cores but one and all cores, quiet.
run 0 calls/shared_cores_bench 'BM_SharedCores/'

# Peers, on the same thread counts as the library where the peer has a thread setting (else one).
if [ -z "${NO_PEERS:-}" ] && command -v grass >/dev/null; then
  for script in bench/lighting/grass_relief.sh bench/lighting/grass_horizon.sh bench/lighting/grass_sun.sh; do
    echo "== $script"
    BUILD_DIR="$build" THREADS="$cores" bash "$script" >>"$out/peers.txt" 2>&1 || echo "$script failed" >>"$out/peers.txt"
  done
  for script in bench/flow/grass_fill_dir.sh bench/flow/grass_watershed.sh; do
    echo "== $script"
    bash "$script" "$build" >>"$out/peers.txt" 2>&1 || echo "$script failed" >>"$out/peers.txt"
  done
  echo "== bench/erosion/grass_sim_water.sh"
  MINUTES=2 bash bench/erosion/grass_sim_water.sh "$build" "$cores" >>"$out/peers.txt" 2>&1 ||
    echo "grass_sim_water.sh failed" >>"$out/peers.txt"
fi

load_after=$(uptime)
# The table's check (plain loops the export beats by 2x or more, failed peer scripts, benchmarks
# stopped with an error) is printed last; it warns and does not fail the run.
check=$(python3 scripts/bench_table.py --json "$out/json" --peers "$out/peers.txt" --out "$out/ratios.md" \
  --load-before "$load_before" --load-after "$load_after" --threads "$thread_counts" \
  --repetitions "$repetitions" --build-type "$build_type")
echo "wrote $out/ratios.md"
printf '%s\n' "$check"
