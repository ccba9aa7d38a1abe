#!/usr/bin/env bash
# SunLightIntegral for one day against GRASS GIS r.sun (daily beam irradiation with terrain
# shadows, time step 0.05 h) on the same grids, 512 and 1024 cells square, on the host processor,
# both on THREADS threads (default: all cores). Needs the Debian package grass-core (pass
# --install to install it with apt-get) and a built tree (BUILD_DIR, default build); not part of
# CI. Prints the wall time of each (medians of three; r.sun with and without its raster input and
# output).
#
#   bash bench/lighting/grass_sun.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
bench="$build/bench/lighting/sun_light_bench"
threads=${THREADS:-$(nproc)}

source bench/lighting/grass_common.sh
grass_ready "$@" || exit 0
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target sun_light_bench)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 512 1024; do write_terrain "$work/dem$size.f32" "$size"; done  # one metre per cell, heights in metres

# Day 172 (the summer solstice) at latitude 45 north, as the benchmark's one-day case: r.sun takes
# the latitude from the location's projection (UTM zone 17 north, the grid placed at 45 degrees)
# and needs slope and aspect maps.
cat > "$work/sun.sh" <<'SH'
#!/usr/bin/env bash
set -euo pipefail
source "$RUNS"
for size in 512 1024; do
  r.in.bin -f --quiet input="$WORK/dem$size.f32" output="dem$size" bytes=4 rows=$size cols=$size \
    north=$((4983000 + size)) south=4983000 east=$((500000 + size)) west=500000
  g.region --quiet raster="dem$size"
  r.slope.aspect --quiet --overwrite elevation="dem$size" slope="slope$size" aspect="aspect$size"
  peer_report "r.sun ${size}x${size}, one day, $THREADS threads" "dem$size" \
    r.sun --quiet --overwrite elevation="dem$size" slope="slope$size" aspect="aspect$size" \
    day=172 step=0.05 nprocs="$THREADS" beam_rad="beam$size"
done
SH
# Started through bash, as the other comparisons' sessions are: --exec runs what it is given as a
# program.
if ! WORK="$work" THREADS="$threads" RUNS="$PWD/bench/common/grass_runs.sh" \
  grass --tmp-location EPSG:32617 --exec bash "$work/sun.sh" 2>"$work/grass.log"; then
  cat "$work/grass.log"
  exit 1
fi

OMP_NUM_THREADS=$threads "$bench" --benchmark_filter='BM_SunLightExport/[0-9]+/1/' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true | grep -E 'BM_SunLightExport/[0-9]+/1/real_time_median' |
  sed "s/\$/ ($threads threads)/"
