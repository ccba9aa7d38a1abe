#!/usr/bin/env bash
# Installs a build into a temporary prefix, moves the prefix elsewhere and runs the example host
# against the moved copy of the deliverable: the installed libraries must find each other
# wherever they are.
# Usage: scripts/check_install.sh BUILD_DIR [EXAMPLE_HOST]   (default: BUILD_DIR/examples/orvo_example)
set -euo pipefail
build=$(cd "$1" && pwd)
example=${2:-$build/examples/orvo_example}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/moved"

library=$(find "$scratch/moved" -name libOrvo.AdaptiveCpp.so -print -quit)
[ -n "$library" ] || { echo "failed: no libOrvo.AdaptiveCpp.so installed"; exit 1; }
for header in orvo.h orvo/common.h orvo/devices.h; do
  [ -f "$scratch/moved/include/$header" ] || { echo "failed: header $header not installed"; exit 1; }
done
# The runtime library must come from the moved folder, not from the build.
runtime=$(ldd "$library" | awk '/libhostsycl/ {print $3}')
case "$runtime" in
  "$scratch/moved/"*) ;;
  *) echo "failed: the moved deliverable loads the runtime from '$runtime'"; exit 1 ;;
esac

# A corner of the bundled terrain keeps the run short.
output=$("$example" --library "$library" --width 96 --height 64 2>&1) || { echo "$output"; echo "failed: example host"; exit 1; }
echo "$output"
grep -q "^loaded $library" <<<"$output" || { echo "failed: the moved copy was not loaded"; exit 1; }
echo "installed, moved and loaded: $library"
