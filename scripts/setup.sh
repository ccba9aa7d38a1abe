#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
set -euo pipefail
packages=(g++ cmake ninja-build libboost-context-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  clang libomp-dev)
bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"
