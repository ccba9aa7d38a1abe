#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
# Extra CMake arguments may be given, e.g. scripts/test.sh -DORVO_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build"
# The tests run side by side, each with its own OpenMP team: threads that sleep while they wait,
# rather than spin, leave the processor to the other tests.
OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive} ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
