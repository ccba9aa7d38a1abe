#!/usr/bin/env bash
# Ray-traced ambient occlusion against GRASS GIS r.horizon on the same 512 x 512 grid, per
# direction: r.horizon finds one horizon angle per cell and direction, the occlusion tracer one
# horizon test (and a cosine) per cell and direction. Not part of CI. Needs a built tree
# (BUILD_DIR, default build) and the Debian package grass-core (pass --install to install it
# with apt-get).
# Prints the time per direction of each side and their ratio.
#
#   bash bench/lighting/grass_horizon.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
bench="$build/bench/lighting/tracing_bench"
size=512
step=90  # r.horizon directions: 0, 90, 180 and 270 degrees

source bench/lighting/grass_common.sh
grass_ready "$@" || exit 0
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target tracing_bench)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
write_terrain "$work/dem.f32" "$size"  # one metre per cell, heights in metres

# r.horizon needs a projected location; one cell is one metre, as in the benchmark.
cat > "$work/horizon.sh" <<SH
set -euo pipefail
r.in.bin -f --quiet input="$work/dem.f32" output=dem bytes=4 order=native rows=$size cols=$size \
  north=$size south=0 east=$size west=0
g.region --quiet raster=dem
start=\$(date +%s.%N)
r.horizon --quiet elevation=dem start=0 end=360 step=$step output=horizon
end=\$(date +%s.%N)
echo "\$start \$end \$(g.list type=raster pattern='horizon*' | wc -l)" > "$work/grass.txt"
SH
grass --tmp-location EPSG:32633 --exec bash "$work/horizon.sh" >/dev/null 2>&1

"$bench" --benchmark_filter="BM_OcclusionExport/$size/" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$work/ours.json"

python3 - "$work/grass.txt" "$work/ours.json" <<'PY'
import json, sys
start, end, maps = open(sys.argv[1]).read().split()
grass_ms = (float(end) - float(start)) * 1000.0 / int(maps)
print(f"r.horizon: {grass_ms:.1f} ms per direction ({maps} directions, one process, includes raster I/O)")
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    ms = b["real_time"] / b["directions"]
    print(f"{b['run_name']}: {ms:.3f} ms per direction (median of 5, {b['directions']:.0f} directions, "
          f"whole Shade call) -> {grass_ms / ms:.0f}x faster")
PY
