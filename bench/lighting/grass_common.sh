# Shared by the GRASS GIS comparisons of this folder (sourced, not run).

# Installs the Debian package grass-core when the first argument is --install; then returns 0
# when GRASS GIS can run, else says so and returns 1.
grass_ready() {
  if [ "${1:-}" = "--install" ]; then
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y grass-core
  fi
  if ! command -v grass >/dev/null; then
    echo "GRASS GIS is not installed (pass --install, or apt-get install grass-core); nothing compared."
    return 1
  fi
}

# write_terrain FILE SIZE: the benchmarks' terrain (bench/common/synthetic_terrain.hpp), SIZE cells
# square, as raw little-endian float32 rows.
write_terrain() {
  python3 - "$1" "$2" <<'PY'
import array, math, sys
path, n = sys.argv[1], int(sys.argv[2])
cells = array.array('f', (0.4 * n * math.sin(0.013 * x) * math.cos(0.011 * y) + 3.0 * math.sin(0.21 * (x + y))
                          for y in range(n) for x in range(n)))
with open(path, 'wb') as f:
    cells.tofile(f)
PY
}
