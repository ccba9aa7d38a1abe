#!/usr/bin/env bash
# Sets up, builds and runs the example host. Arguments go to the example host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build" --target orvo_example Orvo.AdaptiveCpp
mkdir -p out
"$build/examples/orvo_example" --library "$build/lib/libOrvo.AdaptiveCpp.so" --out out "$@"
