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
. "$(dirname "$0")/grass_timing.sh"
time_in_grass "$build" r.fill.dir \
    'r.fill.dir --quiet --overwrite input=dem$size output=filled$size direction=direction$size' "${sizes[@]}"
