# Sourced by the GRASS comparison scripts of this folder (never run by CI).
# time_in_grass <build dir> <label> <command> <size>...: writes the enlarged terrain of each size
# (write_enlarged_terrain), imports it into a throw-away XY location as the raster dem<size>, sets
# the region to it and times <command> alone (which must pass --overwrite), in which \$size stands
# for the size: the median of three runs, with and without its raster input and output
# (bench/common/grass_runs.sh).
time_in_grass() {
    local build=$1 label=$2 command=$3
    shift 3
    local sizes=("$@")
    command -v grass >/dev/null || { echo "grass not found (apt-get install grass-core)" >&2; return 1; }
    local work
    work=$(mktemp -d)
    for size in "${sizes[@]}"; do
        "$build/bench/flow/write_enlarged_terrain" "$size" "$work/terrain-$size.f32"
    done
    local runs
    runs="$(cd "$(dirname "${BASH_SOURCE[0]}")/../common" && pwd)/grass_runs.sh"
    cat > "$work/session.sh" <<SCRIPT
set -euo pipefail
source "$runs"
for size in ${sizes[*]}; do
    r.in.bin -f --quiet input="$work/terrain-\$size.f32" output=dem\$size bytes=4 order=native \
        north=\$size south=0 east=\$size west=0 rows=\$size cols=\$size
    g.region --quiet raster=dem\$size
    peer_report "$label \$size x \$size, 1 thread" dem\$size eval '$command'
done
SCRIPT
    local status=0
    grass --tmp-location XY --exec bash "$work/session.sh" || status=$?
    rm -rf "$work"
    return $status
}
