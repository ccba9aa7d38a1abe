#!/usr/bin/env bash
# Sets up, builds and runs the example host. Arguments go to the example host, except
#   --library AdaptiveCpp|oneAPI|FILE   the deliverable to load (default: AdaptiveCpp), by name
#                                       (build/lib/libOrvo.<name>.so) or as a file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
library=AdaptiveCpp
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --library) [ $# -ge 2 ] || { echo "--library needs AdaptiveCpp, oneAPI or a file" >&2; exit 2; }
               library=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
case "$library" in
  AdaptiveCpp|oneAPI) target=Orvo.$library; file=$build/lib/libOrvo.$library.so ;;
  *) target=; file=$library ;;
esac

bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build" --target orvo_example $target
mkdir -p out
"$build/examples/orvo_example" --library "$file" --out out "${args[@]}"
