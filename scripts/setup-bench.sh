#!/usr/bin/env bash
# Installs the peer libraries that the comparison benchmarks build against, when they are missing.
# The tests never need them: scripts/setup.sh stays the project's own list.
set -euo pipefail
package_lists=(
  "libcgal-dev"   # CGAL's Delaunay_triangulation_2 (bench/mesh)
  "libgdal-dev"   # GDAL's linear gridding, GDALGridCreate with GGA_Linear (bench/mesh)
  "libcgal-demo"  # the data archive of the mesh and point-cloud benchmarks (bunny, aerial LiDAR cloud)
)
missing=()
for line in "${package_lists[@]}"; do
  for p in $line; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
