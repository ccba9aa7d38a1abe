#!/usr/bin/env python3
"""Writes the benchmarks' terrain (bench/common/synthetic_terrain.hpp) as raw little-endian
float32 rows, for the scripts that hand it to other programs.

    python3 bench/common/write_synthetic_terrain.py <path> <size>
"""
import array
import math
import sys

path, n = sys.argv[1], int(sys.argv[2])
cells = array.array('f', (0.4 * n * math.sin(0.013 * x) * math.cos(0.011 * y) + 3.0 * math.sin(0.21 * (x + y))
                          for y in range(n) for x in range(n)))
with open(path, 'wb') as f:
    cells.tofile(f)
