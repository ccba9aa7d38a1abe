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
. "$(dirname "$0")/grass_timing.sh"
OMP_NUM_THREADS=1 time_in_grass "$build" "r.watershed -s" \
    'r.watershed -s --quiet --overwrite elevation=dem$size accumulation=accumulation$size' "${sizes[@]}"
