#!/usr/bin/env bash
# Shade with sun and sky against GRASS GIS r.relief (shaded relief) on the same grids, 1024 and
# 2048 cells square, on the host processor. Needs the Debian package grass-core (pass --install to
# install it with apt-get) and a built tree (BUILD_DIR, default build); not part of CI. r.relief
# runs on one thread, so the library does too; medians of three, the peer with and without its
# raster input and output (bench/common/grass_runs.sh).
#
#   bash bench/lighting/grass_relief.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
bench="$build/bench/lighting/shade_bench"

source bench/lighting/grass_common.sh
grass_ready "$@" || exit 0
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target shade_bench)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 1024 2048; do write_terrain "$work/dem$size.f32" "$size"; done

cat > "$work/relief.sh" <<'SH'
#!/usr/bin/env bash
set -euo pipefail
source "$RUNS"
for size in 1024 2048; do
  r.in.bin -f --quiet input="$WORK/dem$size.f32" output="dem$size" bytes=4 rows=$size cols=$size \
    north=$size south=0 east=$size west=0
  g.region --quiet raster="dem$size"
  peer_report "r.relief ${size}x${size}, 1 thread" "dem$size" \
    r.relief --quiet --overwrite input="dem$size" output="relief$size" altitude=53 azimuth=300
done
SH
chmod +x "$work/relief.sh"
WORK="$work" RUNS="$PWD/bench/common/grass_runs.sh" grass --tmp-location XY --exec "$work/relief.sh" 2>/dev/null

OMP_NUM_THREADS=1 "$bench" --benchmark_filter='BM_Shade/(1024|2048)/' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true | grep -E 'BM_Shade/[0-9]+/real_time_median' | sed 's/$/ (1 thread)/'
