#!/usr/bin/env bash
# For context only, never run by CI: the time GRASS GIS r.fill.dir (Debian package grass-core)
# takes for a complete depression fill of the same enlarged terrain the pit-filling benchmark
# uses. A different algorithm: it fills every depression; the library's pit filling raises
# small pits on a pyramid.
#   bench/flow/grass_fill_dir.sh <build dir> [size ...]     (default sizes: 2048 4096)
set -euo pipefail
build=${1:?usage: $0 <build dir> [size ...]}
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2048 4096)
command -v grass >/dev/null || { echo "grass not found (apt-get install grass-core)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in "${sizes[@]}"; do
    "$build/bench/flow/write_enlarged_terrain" "$size" "$work/terrain-$size.f32"
done

# One session in a throw-away XY location: import each grid, set the region to it, fill.
cat > "$work/fill.sh" <<SCRIPT
set -euo pipefail
for size in ${sizes[*]}; do
    r.in.bin -f --quiet input="$work/terrain-\$size.f32" output=dem\$size bytes=4 order=native \
        north=\$size south=0 east=\$size west=0 rows=\$size cols=\$size
    g.region --quiet raster=dem\$size
    start=\$(date +%s.%N)
    r.fill.dir --quiet input=dem\$size output=filled\$size direction=direction\$size
    end=\$(date +%s.%N)
    echo "r.fill.dir \$size x \$size: \$(echo "(\$end - \$start) * 1000" | bc) ms"
done
SCRIPT
grass --tmp-location XY --exec bash "$work/fill.sh"
