#!/usr/bin/env bash
# For context only, never run by CI: the time GRASS GIS r.watershed (Debian package grass-core)
# takes for the flow accumulation of the same enlarged terrain the flow benchmark uses
# (flow_bench). A different algorithm: it routes every cell's flow along one steepest
# direction after a least-cost (priority) search through depressions, on one thread; the
# library traces seeded paths in batches over a pit-filled copy.
#   bench/flow/grass_watershed.sh [--install] <build dir> [size ...]     (default sizes: 1024 2048)
# --install installs grass-core with apt-get first (a large package).
set -euo pipefail
if [ "${1:-}" = "--install" ]; then
    shift
    apt-get install -y grass-core
fi
build=${1:?usage: $0 [--install] <build dir> [size ...]}
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024 2048)
command -v grass >/dev/null || { echo "grass not found (run with --install, or apt-get install grass-core)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in "${sizes[@]}"; do
    "$build/bench/flow/write_enlarged_terrain" "$size" "$work/terrain-$size.f32"
done

# One session in a throw-away XY location: import each grid, set the region to it, and time the
# accumulation alone.
cat > "$work/watershed.sh" <<SCRIPT
set -euo pipefail
for size in ${sizes[*]}; do
    r.in.bin -f --quiet input="$work/terrain-\$size.f32" output=dem\$size bytes=4 order=native \
        north=\$size south=0 east=\$size west=0 rows=\$size cols=\$size
    g.region --quiet raster=dem\$size
    start=\$(date +%s.%N)
    r.watershed -s --quiet elevation=dem\$size accumulation=accumulation\$size
    end=\$(date +%s.%N)
    echo "r.watershed -s \$size x \$size: \$(echo "(\$end - \$start) * 1000" | bc) ms"
done
SCRIPT
OMP_NUM_THREADS=1 grass --tmp-location XY --exec bash "$work/watershed.sh"
