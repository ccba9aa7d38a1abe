#!/usr/bin/env python3
"""Writes the markdown table of scripts/bench.sh from Google Benchmark JSON files (medians)."""
import argparse
import glob
import json
import os
import platform
import re
import sys
import time

# (operation, benchmark file, library benchmark, plain-loop benchmark, pair by the first argument
# only[, the thread counts of the pair's rows: ONE_THREAD or MORE_THREADS; all when left out])
ONE_THREAD, MORE_THREADS = "one", "more"
PAIRS = [
    ("ThermalSimulation", "thermal_bench", "BM_ThermalSimulation", "BM_ThermalReferenceLoops", False),
    ("ThermalShaper_Process passes", "shaper_bench", "BM_ShapingPassesDevice", "BM_ShapingPassesPlainOpenMP", False),
    ("ParallelErosionSimulation", "erosion_bench", "BM_ParallelErosionSimulation", "BM_ErosionPlainLoops", False),
    ("FlowSimulation", "flow_bench", "BM_FlowSimulation", "BM_FlowReferenceLoops", False),
    ("pit filling", "pit_fill_bench", "BM_FillPitsKernels", "BM_FillPitsReferenceLoops", False),
    ("ColorTransportSimulation", "color_transport_bench", "BM_ColorTransportSimulation",
     "BM_ColorTransportReferenceLoops", False),
    ("Shade (sun and sky)", "shade_bench", "BM_Shade", "BM_ShadeReferenceLoops", False),
    ("Shade normals pass", "shade_bench", "BM_NormalsKernel", "BM_NormalsReferenceLoops", False),
    ("SunLightIntegral", "sun_light_bench", "BM_SunLightExport", "BM_SunLightReferenceLoops", False),
    ("Shade shadows", "tracing_bench", "BM_ShadowsExport", "BM_ShadowsReferenceLoops", False),
    ("Shade occlusion", "tracing_bench", "BM_OcclusionExport", "BM_OcclusionReferenceLoops", False),
    ("Shade hybrid occlusion", "hybrid_bench", "BM_HybridExport", "BM_HybridReferenceLoops", False),
    ("DuneSimulation", "dune_bench", "BM_DuneSimulation", "BM_DuneReferenceLoops", False),
    ("nd-range tile stencil (barrier)", "hostsycl_nd_kernel_bench", "BM_StencilNdRangeTile", "BM_StencilPlainOpenMP", True),
    ("barrier only", "hostsycl_nd_kernel_bench", "BM_BarrierOnly", "BM_BarrierOnlyWithoutBarrier", False),
    ("DebrisSimulation", "debris_bench", "BM_DebrisSimulation", "BM_DebrisReferenceLoops", False),
    ("MeshRasterizer_RenderMesh", "mesh_bench", "BM_RenderMesh", "BM_MeshReferenceLoops", False),
    ("MeshRasterizer_ComputeTangentSpaceNormals", "surface_bench", "BM_TangentSpaceNormals",
     "BM_TangentSpacePlainLoops", False),
    ("MeshRasterizer_RenderMeshWithTriplanarDisplacement", "surface_bench", "BM_TriplanarDisplacement",
     "BM_TriplanarPlainLoops", False),
    ("MedianFilter (size/radius)", "filters_bench", "BM_MedianFilter", "BM_MedianPlainLoops", False),
    ("StampInstancer_Populate", "filters_bench", "BM_StampInstancer", "BM_StampPlainLoops", False),
    ("Cellular3D_Render (scale/generator)", "filters_bench", "BM_Cellular3D", "BM_CellularPlainLoops", False),
    # Peers in the benchmark binaries (when their packages are installed): the last column is
    # library / peer.
    # OpenCV's float medianBlur of these sizes runs on one thread: the whole-image call is the peer
    # of the one-thread rows, the same call on row strips (a strip per OpenMP thread) of the others.
    ("peer: MedianFilter / OpenCV medianBlur (size/radius; 3 x 3, 5 x 5)", "filters_bench", "BM_MedianFilter",
     "BM_OpenCVMedianBlur", False, ONE_THREAD),
    ("peer: MedianFilter / OpenCV medianBlur on row strips (size/radius; 3 x 3, 5 x 5)", "filters_bench",
     "BM_MedianFilter", "BM_OpenCVMedianBlurStrips", False, MORE_THREADS),
    ("peer: Cellular3D_Render / libnoise Voronoi", "filters_bench", "BM_Cellular3D", "BM_LibnoiseVoronoi", True),
    ("peer: Delaunay triangulation (points) / CGAL Delaunay_triangulation_2", "delaunay_bench",
     "BM_DelaunayTriangulation", "BM_CgalDelaunayTriangulation2", False),
    ("peer: MeshRasterizer_RenderPointCloud / GDAL linear gridding", "point_cloud_bench", "BM_RenderPointCloud",
     "BM_GdalGridLinear", True),
]

# What each peer computes differently from the library's side of its rows.
PEER_NOTES = [
    "OpenCV medianBlur: the plain median (the middle sorted sample) of the square 3 x 3 or 5 x 5 box; "
    "MedianFilter takes the circular window of offsets with dx² + dy² <= r² + 2 (radius 1: the same 3 x 3 "
    "box; radius 2: 21 samples, the 5 x 5 box without its corners) and returns the mean of its three "
    "middle sorted samples, times 0.333333. Both repeat the edge cells (OpenCV's BORDER_REPLICATE). "
    "OpenCV runs these float sizes on one thread: the one-thread rows time the whole-image call; the "
    "row-strip rows time one strip per thread (OpenMP, OpenCV on one thread each), each strip read with "
    "`radius` rows of the image above and below it and its rows copied into the result, checked bit for "
    "bit against the whole-image call before the timing. Radii 4 and 8 have no peer.",
    "libnoise Voronoi: one value per pixel, the random value of the cell whose seed point lies nearest "
    "(x, y, height), GetValue once per pixel in an OpenMP loop on the row's threads; Cellular3D_Render "
    "searches each pixel's surface: the top of the highest occupied cell among the 3 x 3 candidate columns "
    "around it, cut by the planes between its feature point and its neighbours' (moved by the gap), and "
    "writes that height and the cell's value. The libnoise time does not depend on the generator argument "
    "(paired by the scale alone).",
    "CGAL Delaunay_triangulation_2: inserts the points as one range (spatial sort, incremental insertion) "
    "into its face and vertex structure with neighbour links, with exact predicates (Epick kernel); the "
    "library's sweep-hull triangulation writes triangle, half-edge and hull arrays with plain double "
    "predicates. Both run on one thread whatever the threads column says.",
    "GDAL linear gridding (GDALGridCreate, GGA_Linear): triangulates the points itself and interpolates "
    "each cell centre linearly in the triangle holding it, cells outside every triangle set to 0, with "
    "GDAL_NUM_THREADS set to the row's thread count; MeshRasterizer_RenderPointCloud triangulates and draws "
    "the triangles with plain stores (points at the border moved well outside, so the triangles reaching "
    "them are clipped at the grid's edge) and also writes every covered cell's triangle id; the colours:1 "
    "rows add the colour grids, which GDAL has no counterpart for (its time is paired by n alone).",
]

# A library / plain-loop ratio at or below this: the export beats its own plain loops by 2x or
# more, so the plain loops are not a fair account of the work.
UNFAIR_PLAIN_RATIO = 0.5

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def split_name(run_name):
    parts = [p for p in run_name.split("/") if p not in ("real_time", "process_time") and not p.startswith("min_time")]
    return parts[0], "/".join(parts[1:])


def numeric_key(name):
    """Sorts arguments by their numbers (256 before 1024)."""
    return [int(p) if p.isdigit() else 0 for p in re.split(r"[/:]", name)]


def load(directory):
    """{(file, threads): {run_name: median entry}}, one context, and the runs that stopped with an
    error inside a benchmark binary (SkipWithError) or whose file cannot be read, for the check."""
    runs, context, failed = {}, None, set()
    for path in sorted(glob.glob(os.path.join(directory, "*.json"))):
        name = os.path.basename(path)
        m = re.match(r"(.*)-t(\d+)\.json$", name)
        if not m:
            continue
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:  # a benchmark that failed or was stopped mid-run
            print(f"skipped {path}: {e}", file=sys.stderr)
            failed.add(f"{name}: not readable")
            continue
        context = context or data.get("context")
        entries = []
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):  # no figure: listed by the check instead
                failed.add(f"{name}: {b.get('run_name', b.get('name'))}: {b.get('error_message', 'error')}")
            else:
                entries.append(b)
        medians = {b["run_name"]: b for b in entries if b.get("aggregate_name") == "median"}
        if not medians:  # a single repetition has no aggregates
            medians = {b["run_name"]: b for b in entries if b.get("run_type") == "iteration"}
        runs[(m.group(1), int(m.group(2)))] = medians
    return runs, context, sorted(failed)


def ms(entry):
    return entry["real_time"] * UNIT_MS[entry.get("time_unit", "ns")]


def machine_lines(context, args):
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    ctx = context or {}
    return [
        f"- Date: {time.strftime('%Y-%m-%d %H:%M %Z')}",
        f"- Machine: {model or platform.processor()}, {ctx.get('num_cpus', os.cpu_count())} logical processors, "
        f"{platform.system()} {platform.release()}",
        f"- Build: {args.build_type or 'unknown'}",
        f"- Threads (OMP_NUM_THREADS): {args.threads.strip()}; repetitions: {args.repetitions}, the median is shown",
        f"- Load before: `{args.load_before.strip()}`",
        f"- Load after: `{args.load_after.strip()}`",
    ]


def ratio_table(runs):
    """The table's lines, and the plain-loop rows (not the peers') at or below UNFAIR_PLAIN_RATIO."""
    lines = ["| operation | arguments | threads | library (ms) | plain loops (ms) | library / plain |",
             "|---|---|---:|---:|---:|---:|"]
    unfair = []
    for op, file, lib, plain, first_arg, *only in PAIRS:
        peer = op.startswith("peer:")
        for (f, threads), medians in sorted(runs.items()):
            if f != file or (only and (only[0] == ONE_THREAD) != (threads == 1)):
                continue
            plains = {}
            for name, e in medians.items():
                fn, a = split_name(name)
                if fn == plain:
                    plains[a] = e
            for name, e in sorted(medians.items(), key=lambda kv: numeric_key(kv[0])):
                fn, a = split_name(name)
                if fn != lib:
                    continue
                key = a.split("/")[0] if first_arg else a
                p = plains.get(key)
                if p is None and not a:
                    p = plains.get("")
                # A peer that ran but has no counterpart of these arguments (the median's radii 4
                # and 8) gives no row; one that did not run at all shows its rows empty.
                if p is None and peer and plains:
                    continue
                row = f"| {op} | {a or '-'} | {threads} | {ms(e):.3f} | "
                row += f"{ms(p):.3f} | {ms(e) / ms(p):.2f} |" if p else "- | - |"
                lines.append(row)
                if p and not peer and ms(e) / ms(p) <= UNFAIR_PLAIN_RATIO:
                    unfair.append(f"{op} {a or '-'} on {threads} thread{'s' if threads != 1 else ''}: "
                                  f"{ms(e):.3f} ms against {ms(p):.3f} ms, {ms(e) / ms(p):.2f}")
    return lines, unfair


def failed_peer_scripts(peers_text):
    """The peer scripts scripts/bench.sh marked as failed ("<script> failed")."""
    return [m.group(1) for m in re.finditer(r"^(\S+\.sh) failed$", peers_text, re.M)]


def check_lines(unfair, failed_scripts, failed_runs):
    """The check after the ratio table; the same lines scripts/bench.sh prints at its end."""
    lines = []
    if unfair:
        lines.append(f"- WARNING: library / plain at or below {UNFAIR_PLAIN_RATIO} (the export beats its own "
                     "plain loops by 2x or more: the plain loops are not a fair account of the work):")
        lines += [f"  - {u}" for u in unfair]
    if failed_scripts:
        lines.append("- WARNING: peer scripts failed (see the peers section): " + ", ".join(failed_scripts))
    if failed_runs:
        lines.append("- WARNING: benchmarks stopped with an error:")
        lines += [f"  - {r}" for r in failed_runs]
    if not lines:
        lines.append(f"- No plain-loop row at or below {UNFAIR_PLAIN_RATIO}, no peer script failed, no benchmark "
                     "stopped with an error.")
    return lines


def bandwidth_table(runs):
    lines = ["| grid side | threads | one-level call (GB/s) | triad (GB/s) | fraction of the triad |", "|---:|---:|---:|---:|---:|"]
    for (f, threads), medians in sorted(runs.items()):
        if f != "thermal_bench":
            continue
        kernels = {split_name(n)[1]: e for n, e in medians.items() if split_name(n)[0] == "BM_IterationKernels"}
        triads = {split_name(n)[1]: e for n, e in medians.items() if split_name(n)[0] == "BM_Triad"}
        for side, e in sorted(kernels.items(), key=lambda kv: numeric_key(kv[0])):
            t = triads.get(side)
            if not t or "bytes_per_second" not in e:
                continue
            k, r = e["bytes_per_second"] / 1e9, t["bytes_per_second"] / 1e9
            lines.append(f"| {side} | {threads} | {k:.1f} | {r:.1f} | {k / r:.2f} |")
    return lines


def repeated_table(runs):
    medians = runs.get(("repeated_calls_bench", 0), {})
    table = {}
    for name, e in medians.items():
        m = re.match(r"BM_Repeated/([^/]+)/size:(\d+)/threads:(\d+)", name)
        if m:
            table.setdefault((m.group(1), int(m.group(2))), {})[int(m.group(3))] = ms(e)
    lines = ["| export | size | 1 thread (ms) | 4 threads (ms) | 4 / 1 |", "|---|---:|---:|---:|---:|"]
    for (export, size), t in sorted(table.items()):
        one, four = t.get(1), t.get(4)
        ratio = f"{four / one:.2f}" if one and four else "-"
        lines.append(f"| {export} | {size} | {one or 0:.3f} | {four or 0:.3f} | {ratio} |")
    return lines


def shared_table(runs):
    medians = runs.get(("shared_cores_bench", 0), {})
    table = {}
    for name, e in medians.items():
        m = re.match(r"BM_SharedCores/([^/]+)/(\d+)/threads:(\d+)/(busy|quiet)", name)
        if m:
            table.setdefault((m.group(1), int(m.group(2))), {})[(int(m.group(3)), m.group(4))] = ms(e)
    lines = ["| export | size | all but one, quiet (ms) | all, quiet (ms) | all, one core busy (ms) | busy / all but one |",
             "|---|---:|---:|---:|---:|---:|"]
    for (export, size), t in sorted(table.items()):
        full = max(n for n, _ in t)
        fewer, quiet, busy = t.get((full - 1, "quiet")), t.get((full, "quiet")), t.get((full, "busy"))
        ratio = f"{busy / fewer:.2f}" if busy and fewer else "-"
        cell = lambda v: f"{v:.1f}" if v else "-"
        lines.append(f"| {export} | {size} | {cell(fewer)} | {cell(quiet)} | {cell(busy)} | {ratio} |")
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--json", required=True)
    ap.add_argument("--peers")
    ap.add_argument("--out", required=True)
    ap.add_argument("--load-before", default="")
    ap.add_argument("--load-after", default="")
    ap.add_argument("--threads", default="")
    ap.add_argument("--repetitions", default="3")
    ap.add_argument("--build-type", default="")
    args = ap.parse_args()
    runs, context, failed_runs = load(args.json)
    peers = ""
    if args.peers and os.path.exists(args.peers):
        with open(args.peers) as f:
            peers = f.read().strip()
    table, unfair = ratio_table(runs)
    check = check_lines(unfair, failed_peer_scripts(peers), failed_runs)
    out = ["# Performance figures", "", "Written by `bash scripts/bench.sh`; the raw Google Benchmark JSON is in `json/`.", ""]
    out += machine_lines(context, args)
    out += ["", "## Each export against its plain loops", "",
            "Wall time per call; the plain loops are the same work as plain OpenMP loops on the same threads.", ""]
    out += table
    out += ["", "What the peers compute differently:", ""]
    out += [f"- {note}" for note in PEER_NOTES]
    out += ["", "## Check", ""]
    out += check
    out += ["", "## Thermal weathering: memory bandwidth of a one-level call against a triad", ""]
    out += bandwidth_table(runs)
    out += ["", "## Second and later calls of every export", "",
            "The first call is not timed; inputs are restored between calls outside the timing.", ""]
    out += repeated_table(runs)
    out += ["", "## Cores shared with a busy process", "",
            "The benchmark starts its own busy process pinned to the last core for the busy runs.", ""]
    out += shared_table(runs)
    if peers:
        out += ["", "## Peers (GRASS GIS)", "", "```", peers, "```"]
    with open(args.out, "w") as f:
        f.write("\n".join(out) + "\n")
    # For scripts/bench.sh to print at its end.
    print("\n".join(["Check of " + args.out + ":"] + check))


if __name__ == "__main__":
    main()
