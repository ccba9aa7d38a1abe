#!/usr/bin/env bash
# Installs the Debian packages of the peer benchmarks (programs and libraries the operations are
# compared with), when they are missing. Not needed by the tests: scripts/setup.sh installs what
# the build and the test suite need. Run by scripts/bench.sh.
set -euo pipefail
# One package list a line, with what it is for.
peers=(
  grass-core bc  # GRASS GIS modules (r.relief, r.horizon, r.sun, r.fill.dir, r.watershed, r.sim.water); bc for the scripts' sums
  libcgal-demo   # bench/mesh and the mesh example: the Stanford bunny and the aerial LiDAR cloud (its data archive)
  libcgal-dev    # bench/mesh: CGAL's Delaunay_triangulation_2, and the optional comparison test in tests/mesh
  libgdal-dev    # bench/mesh: GDAL's linear gridding (GDALGridCreate with GGA_Linear)
  libopencv-imgproc-dev  # bench/filters: OpenCV medianBlur, the median filter's peer
  libnoise-dev   # bench/filters: libnoise's Voronoi module, the cellular rendition's peer
)
bash "$(dirname "$0")/install-missing.sh" "${peers[@]}"
