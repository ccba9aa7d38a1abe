#!/usr/bin/env bash
# Ray-traced ambient occlusion against GRASS GIS r.horizon on the same 512 x 512 grid, per
# direction: r.horizon finds one horizon angle per cell and direction, the occlusion tracer one
# horizon test (and a cosine) per cell and direction. Not part of CI. Needs a built tree
# (BUILD_DIR, default build) and the Debian package grass-core (pass --install to install it
# with apt-get).
# r.horizon runs on one thread, so the tracer does too. Prints the time per direction of each side
# (medians of three; the peer with and without its raster input and output) and their ratio.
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
source "$PWD/bench/common/grass_runs.sh"
r.in.bin -f --quiet input="$work/dem.f32" output=dem bytes=4 order=native rows=$size cols=$size \
  north=$size south=0 east=$size west=0
g.region --quiet raster=dem
median_ms 3 r.horizon --quiet --overwrite elevation=dem start=0 end=360 step=$step output=horizon > "$work/with.txt"
median_ms 3 r.mapcalc --quiet --overwrite expression="copy_of_dem = dem" > "$work/copy.txt"
g.list type=raster pattern='horizon*' | wc -l > "$work/maps.txt"
SH
grass --tmp-location EPSG:32633 --exec bash "$work/horizon.sh" >/dev/null 2>&1

OMP_NUM_THREADS=1 "$bench" --benchmark_filter="BM_OcclusionExport/$size/" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$work/ours.json"

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
read = lambda name: float(open(os.path.join(work, name)).read())
maps = int(read("maps.txt"))
with_io, copy = read("with.txt"), read("copy.txt")
without_io = max(with_io - maps * copy, 0.0)
print(f"r.horizon: {with_io / maps:.1f} ms per direction with raster input and output, about "
      f"{without_io / maps:.1f} ms without ({maps} directions, one thread, median of 3; a raster copy "
      f"{copy:.1f} ms)")
for b in json.load(open(os.path.join(work, "ours.json")))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    ms = b["real_time"] / b["directions"]
    print(f"{b['run_name']}: {ms:.3f} ms per direction (one thread, median of 3, {b['directions']:.0f} "
          f"directions, whole Shade call) -> {without_io / maps / ms:.0f}x faster than r.horizon without its I/O")
PY
