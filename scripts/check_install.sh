#!/usr/bin/env bash
# Installs a build into a temporary prefix, moves the prefix elsewhere and runs the example host
# against the moved copy of each deliverable (Orvo.AdaptiveCpp and Orvo.oneAPI): the installed
# libraries must find their runtime library wherever they are, and both must export the same names.
# Usage: scripts/check_install.sh BUILD_DIR [EXAMPLE_HOST [DELIVERABLES]]
#   EXAMPLE_HOST defaults to BUILD_DIR/examples/orvo_example; DELIVERABLES is "both" (the default) or
#   "AdaptiveCpp" for a build without the second deliverable (ORVO_BUILD_ONEAPI=OFF).
set -euo pipefail
build=$(cd "$1" && pwd)
example=${2:-$build/examples/orvo_example}
deliverables=${3:-both}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/moved"

for header in orvo.h orvo/common.h orvo/devices.h; do
  [ -f "$scratch/moved/include/$header" ] || { echo "failed: header $header not installed"; exit 1; }
done

exports() { nm -D --defined-only "$1" | awk '{print $3}' | sort; }
first_exports=

# check DELIVERABLE RUNTIME: the moved deliverable loads the moved runtime and runs the example.
check() {
  local library runtime output
  library=$(find "$scratch/moved" -name "lib$1.so" -print -quit)
  [ -n "$library" ] || { echo "failed: no lib$1.so installed"; exit 1; }
  # The runtime library must come from the moved folder, not from the build.
  runtime=$(ldd "$library" | awk -v name="$2" '$1 == name {print $3}')
  case "$runtime" in
    "$scratch/moved/"*) ;;
    *) echo "failed: the moved $1 loads $2 from '$runtime'"; exit 1 ;;
  esac
  if [ -z "$first_exports" ]; then
    first_exports=$(exports "$library")
  elif [ "$(exports "$library")" != "$first_exports" ]; then
    echo "failed: $1 exports other names than the first deliverable"; exit 1
  fi
  # A corner of the bundled terrain keeps the run short.
  output=$("$example" --library "$library" --width 96 --height 64 2>&1) || { echo "$output"; echo "failed: example host with $1"; exit 1; }
  echo "$output"
  grep -q "^loaded $library" <<<"$output" || { echo "failed: the moved copy of $1 was not loaded"; exit 1; }
  echo "installed, moved and loaded: $library"
}

check Orvo.AdaptiveCpp libhostsycl.so.1
[ "$deliverables" = AdaptiveCpp ] || check Orvo.oneAPI libhostsycl_oneapi.so.1
