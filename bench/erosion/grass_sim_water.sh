#!/usr/bin/env bash
# For context only, never run by CI: GRASS GIS r.sim.water (Debian package grass-core), a
# path-sampling overland flow simulation whose walkers play the part of the library's particles,
# on the same enlarged terrain as the erosion benchmark (bench/erosion/erosion_bench.cpp), with
# as many walkers as the erosion run spawns particles at that size and the same thread count.
# Prints the median of three runs with and without the module's raster input and output, and
# walker steps per second (walkers x time steps over the median wall time) to set against the
# benchmark's trail_points/s.
#   bench/erosion/grass_sim_water.sh [--install] <build dir> [threads] [size ...]
# (defaults: threads = $OMP_NUM_THREADS or 8, sizes 1024 2048). --install first installs
# grass-core with apt-get. Set MINUTES for the simulated time (default 10).
set -euo pipefail
source "$(dirname "$0")/../lighting/grass_common.sh"
grass_ready "$@" || exit 0
[ "${1:-}" != "--install" ] || shift
build=${1:?usage: $0 [--install] <build dir> [threads] [size ...]}
threads=${2:-${OMP_NUM_THREADS:-8}}
shift $(( $# < 2 ? $# : 2 ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024 2048)
minutes=${MINUTES:-10}
command -v python3 >/dev/null || { echo "python3 not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A walkers
for size in "${sizes[@]}"; do
    "$build/bench/flow/write_enlarged_terrain" "$size" "$work/terrain-$size.f32"
    # The particles one erosion run spawns at this size, as the benchmark's breakdown counts them.
    walkers[$size]=$(OMP_NUM_THREADS=$threads "$build/bench/erosion/erosion_bench" \
        --benchmark_filter="BM_ErosionBreakdown/$size/" --benchmark_format=json |
        python3 -c 'import json, sys; print(int(json.load(sys.stdin)["benchmarks"][0]["particles"]))')
done

# The terrain covers the source's extent, 403 cells of 75 m, in metres.
extent=30225
cat > "$work/simulate.sh" <<SCRIPT
set -euo pipefail
source "$(cd "$(dirname "$0")/../common" && pwd)/grass_runs.sh"
for size in ${sizes[*]}; do
    case \$size in $(for s in "${sizes[@]}"; do printf '%s) walkers=%s ;; ' "$s" "${walkers[$s]}"; done) esac
    r.in.bin -f --quiet input="$work/terrain-\$size.f32" output=dem\$size bytes=4 order=native \
        north=$extent south=0 east=$extent west=0 rows=\$size cols=\$size
    g.region --quiet raster=dem\$size
    r.slope.aspect --quiet elevation=dem\$size dx=dx\$size dy=dy\$size
    # The time steps, from one run; then the median of three timed runs and of three raster copies.
    steps=\$(r.sim.water --verbose --overwrite elevation=dem\$size dx=dx\$size dy=dy\$size depth=depth\$size \
        nwalkers=\$walkers niterations=$minutes nprocs=$threads random_seed=1 2>&1 |
        sed -n 's/^Number of iterations = \([0-9]*\).*/\1/p')
    ms=\$(median_ms 3 r.sim.water --quiet --overwrite elevation=dem\$size dx=dx\$size dy=dy\$size \
        depth=depth\$size nwalkers=\$walkers niterations=$minutes nprocs=$threads random_seed=1)
    copy=\$(median_ms 3 r.mapcalc --quiet --overwrite expression="copy_of_dem = dem\$size")
    python3 -c "
size, walkers, steps, ms, copy = \$size, \$walkers, \$steps, \$ms, \$copy
print(f'r.sim.water {size} x {size}, {walkers} walkers, {steps} time steps, $threads threads: '
      f'{ms:.0f} ms with raster input and output (median of 3), about {ms - copy:.0f} ms without '
      f'(a raster copy {copy:.0f} ms), {walkers * steps / (ms / 1000) / 1e6:.2f} M walker steps/s')"
done
SCRIPT
grass --tmp-location XY --exec bash "$work/simulate.sh"
