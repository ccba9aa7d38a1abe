#!/usr/bin/env bash
# Installs the Debian packages of the peer benchmarks under bench/, when they are missing. The
# test suite does not need them (scripts/setup.sh). One package list per line, with its comment.
set -euo pipefail
packages=(
  libcgal-demo  # bench/mesh: the Stanford bunny and the aerial LiDAR cloud from the demos' data archive
  libcgal-dev   # bench/mesh: CGAL's Delaunay_triangulation_2, and the optional comparison test in tests/mesh
  libgdal-dev   # bench/mesh: GDAL's linear gridding (GDALGridCreate with GGA_Linear)
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
