#!/usr/bin/python3
"""Runs bench_plotengine and the same work in numpy, and prints the time ratios (ours / numpy).

Usage: compare_numpy.py [path/to/bench_plotengine]
"""
import json
import subprocess
import sys
import timeit
from pathlib import Path

import numpy as np

LINE_POINTS = 10_000_000
MAP_SIDE = 2000
POINT_LIMIT = 4000


def step_for(count):
    q = -(-count // POINT_LIMIT)
    return 1 if q == 0 else 1 << (q.bit_length() - 1)


def best_seconds(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number


def numpy_timings():
    rng = np.random.default_rng(42)
    x = 1.0 + 1e-3 * np.arange(LINE_POINTS, dtype=np.float64)
    y = rng.standard_normal(LINE_POINTS)

    # Whole line: the strided slice, copied out as the plot data holds its own values.
    step = step_for(LINE_POINTS)

    def whole():
        return x[0:LINE_POINTS:step].copy(), y[0:LINE_POINTS:step].copy()

    # Zoom onto a tenth of the line, with the 20 % margin.
    lo, hi = 4_000_000, 5_000_000
    m = (hi - lo) // 5
    start, stop = lo - m, hi + m
    zstep = step_for(stop - start)
    start -= start % zstep

    def zoomed():
        return x[start:stop:zstep].copy(), y[start:stop:zstep].copy()

    # Colour lookup of a 2000 x 2000 map through five stops, linear per channel, packed as ARGB.
    values = rng.standard_normal(MAP_SIDE * MAP_SIDE)
    vmin, vmax = np.nanmin(values), np.nanmax(values)
    positions = vmin + np.array([0.0, 0.25, 0.5, 0.75, 1.0]) * (vmax - vmin)
    stops = np.array([0xFF000004, 0xFF57106E, 0xFFBC3754, 0xFFF98E09, 0xFFFCFFA4], dtype=np.uint32)
    channels = [((stops >> s) & 0xFF).astype(np.float64) / 255.0 for s in (24, 16, 8, 0)]

    def colours():
        out = np.zeros(values.shape, dtype=np.uint32)
        for shift, ch in zip((24, 16, 8, 0), channels):
            out |= (np.rint(np.interp(values, positions, ch) * 255.0).astype(np.uint32) << shift)
        out[~np.isfinite(values)] = 0xFF000000
        return out

    # The whole line-plot conversion: limits over every point, then the strided copy.
    def line_plot():
        limits = (np.nanmin(x), np.nanmax(x), np.nanmin(y), np.nanmax(y))
        return limits, whole()

    whole_t = best_seconds(whole, 2000)
    zoomed_t = best_seconds(zoomed, 2000)
    return {
        "BM_SubSampleWholeLine/0": whole_t,
        "BM_SubSampleWholeLine/1": whole_t,
        "BM_SubSampleZoomedLine/0": zoomed_t,
        "BM_SubSampleZoomedLine/1": zoomed_t,
        "BM_HeatMapColours": best_seconds(colours, 3),
        "BM_LinePlotData": best_seconds(line_plot, 5),
    }


def ours(binary):
    out = subprocess.run([str(binary), "--benchmark_format=json", "--benchmark_filter=SubSample|Colours|LinePlotData"],
                         check=True, capture_output=True, text=True).stdout
    units = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return {b["name"]: b["real_time"] * units[b["time_unit"]] for b in json.loads(out)["benchmarks"]}


def main():
    default = Path(__file__).resolve().parents[2] / "build" / "bench" / "bench_plotengine"
    binary = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    mine = ours(binary)
    theirs = numpy_timings()
    print("(/0: our inputs in ordinary pages, /1: in huge pages as numpy allocates its large arrays)")
    print(f"{'benchmark':28} {'ours':>12} {'numpy':>12} {'ratio':>8}")
    for name, t in theirs.items():
        m = mine.get(name)
        if m is None:
            continue
        print(f"{name:28} {m * 1e3:10.3f}ms {t * 1e3:10.3f}ms {m / t:8.2f}")


if __name__ == "__main__":
    main()
