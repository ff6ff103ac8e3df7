#!/usr/bin/python3
"""Runs bench_plot_engine and the same reads with h5py, reduced with numpy, and prints the ratios (ours / h5py).

The comparison reads the file the benchmark wrote: the same selection read whole from the file, then the
limits and the sub-sampled line (line plot) or the limits and value distribution (heat map).

Usage: compare_engine_h5py.py [path/to/bench_plot_engine]
"""
import json
import subprocess
import sys
import tempfile
import timeit
from pathlib import Path

import h5py
import numpy as np

LINE_POINTS = 10_000_000
MAP_SIDE = 2000
POINT_LIMIT = 4000


def best_seconds(fn, number=1):
    return min(timeit.repeat(fn, number=number, repeat=3)) / number


def write_file(path):
    with h5py.File(path, "w") as f:
        i = np.arange(LINE_POINTS, dtype=np.uint64)
        f["t"] = 1.0 + 1e-3 * i.astype(np.float64)
        f["line"] = ((i * 7919) % 1000).astype(np.float64) / 1000.0
        f["map"] = (np.arange(MAP_SIDE * MAP_SIDE) % 977).astype(np.float64).reshape(MAP_SIDE, MAP_SIDE)
        f["row"] = np.arange(MAP_SIDE, dtype=np.float64)
        f["col"] = np.arange(MAP_SIDE, dtype=np.float64)


def h5py_timings(path):
    def line():
        with h5py.File(path, "r") as f:
            t = f["t"][:]
            y = f["line"][:]
        step = max(1, len(t) // POINT_LIMIT)
        return np.nanmin(y), np.nanmax(y), t[::step].copy(), y[::step].copy(), t.tolist()

    def heat_map():
        with h5py.File(path, "r") as f:
            z = f["map"][:]
            f["row"][:]
            f["col"][:]
        lo, hi = np.nanmin(z), np.nanmax(z)
        return np.histogram(z, bins=50, range=(lo, hi))

    return {"BM_StateToPlotData_Line1e7": best_seconds(line), "BM_StateToPlotData_HeatMap2000": best_seconds(heat_map)}


def main():
    bench = Path(sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench_plot_engine")
    # Best of three, as for h5py. The first repetition also shows the cold case: fresh memory the process
    # never had (on some machines, and in VMs, that costs more than the work).
    out = subprocess.run([str(bench), "--benchmark_filter=StateToPlotData", "--benchmark_format=json",
                          "--benchmark_repetitions=3"], check=True, capture_output=True, text=True).stdout
    ours = {}
    cold = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"].split("/")[0]
        seconds = b["real_time"] / 1e3
        cold.setdefault(name, seconds)
        ours[name] = min(ours.get(name, seconds), seconds)
    with tempfile.TemporaryDirectory() as d:
        path = Path(d) / "compare.h5"
        write_file(path)
        theirs = h5py_timings(path)
    for name, seconds in theirs.items():
        print(f"{name}: ours {ours[name] * 1e3:.1f} ms (first run {cold[name] * 1e3:.1f} ms), "
              f"h5py+numpy {seconds * 1e3:.1f} ms, ratio {ours[name] / seconds:.2f}")


if __name__ == "__main__":
    main()
