# Timing helpers for the GRASS GIS peer comparisons, sourced inside a GRASS session (never run by
# CI). A module reads its input raster and writes its output raster; the library's benchmarks
# work on grids in memory. So each peer figure is given with its raster input and output, and
# without them: less the time of a raster copy of the same size (one raster read, one written).

# median_ms <runs> <command...>: runs the command <runs> times; prints the median wall time in ms.
median_ms() {
  local runs=$1
  shift
  local times=() start end
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    times+=("$(echo "($end - $start) * 1000" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# peer_report <label> <input raster> <command...>: the median of three runs of the command (which
# must pass --overwrite), and of three copies of the input raster; prints both and the difference.
peer_report() {
  local label=$1 map=$2
  shift 2
  local with copy
  with=$(median_ms 3 "$@")
  copy=$(median_ms 3 r.mapcalc --quiet --overwrite expression="copy_of_$map = $map")
  printf '%s: %.1f ms with raster input and output (median of 3); a raster copy of the same size %.1f ms; about %.1f ms without\n' \
    "$label" "$with" "$copy" "$(echo "$with - $copy" | bc -l)"
}
