#!/usr/bin/env bash
# Peer libraries of the benchmarks (never needed by the build or the tests): installs the Debian
# packages below, one list a line. A benchmark whose peer is missing is left out of the build.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# OpenCV medianBlur, the median filter's peer (bench/filters).
apt-get install -y -qq libopencv-imgproc-dev
# libnoise Voronoi, the cellular rendition's peer (bench/filters).
apt-get install -y -qq libnoise-dev
