#!/usr/bin/env bash
# Installs the Debian packages of the peer benchmarks under bench/ unless all are there. The test
# suite does not need them (scripts/setup.sh). One package list per line, with its comment.
set -euo pipefail
packages=(
  libcgal-demo  # bench/mesh and the mesh example: the Stanford bunny and the aerial LiDAR cloud (data archive)
  libcgal-dev   # bench/mesh: CGAL's Delaunay_triangulation_2, and the optional comparison test in tests/mesh
  libgdal-dev   # bench/mesh: GDAL's linear gridding (GDALGridCreate with GGA_Linear)
)
installed=$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2> /dev/null | grep -c '^install ok installed$' || true)
if [ "$installed" -ne "${#packages[@]}" ]; then
  echo "Installing: ${packages[*]}"
  run_as_root=()
  [ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
  "${run_as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
fi
