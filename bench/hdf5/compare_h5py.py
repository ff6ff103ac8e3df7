#!/usr/bin/python3
"""Runs bench_hdf5 and the same reads through h5py on the same file, and prints each ratio.

Usage: /usr/bin/python3 bench/hdf5/compare_h5py.py <build folder>
Debian's system python3 is the one python3-h5py and python3-numpy install into.
"""
import json
import statistics
import os
import subprocess
import sys
import tempfile
import timeit

import h5py
import numpy as np

N = 4000


def write_file(path):
    i = np.arange(N, dtype=np.float64)[:, None]
    j = np.arange(N, dtype=np.float64)[None, :]
    values = np.sin(0.001 * i) * np.cos(0.002 * j)
    with h5py.File(path, "w") as f:
        f.create_dataset("whole", data=values)
        f.create_dataset("packed", data=values, chunks=(500, 500), compression="gzip", compression_opts=1)


def h5py_ms(path, read, repeat=7):
    with h5py.File(path, "r", swmr=True) as f:
        read(f)  # warm the page cache like the benchmark's first iteration
        times = timeit.repeat(lambda: read(f), number=1, repeat=repeat)
    # The median, like the benchmark's aggregate it is compared with.
    return statistics.median(times) * 1000.0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    binary = os.path.join(build, "bench", "hdf5", "bench_hdf5")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.h5")
        write_file(path)
        env = dict(os.environ, SONDRIX_BENCH_HDF5_FILE=path)
        out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=3",
                              "--benchmark_report_aggregates_only=true"],
                             env=env, check=True, capture_output=True, text=True).stdout
        ours = {}
        for b in json.loads(out)["benchmarks"]:
            if b.get("aggregate_name") == "median":
                ours[b["run_name"]] = b["real_time"]
        theirs = {
            "BM_ReadWhole": h5py_ms(path, lambda f: f["whole"][()]),
            "BM_ReadStrided": h5py_ms(path, lambda f: f["whole"][::4, ::4]),
            "BM_ReadChunkedCompressed": h5py_ms(path, lambda f: f["packed"][()]),
        }
    print(f"{'benchmark':28s} {'sondrix ms':>11s} {'h5py ms':>9s} {'ratio':>7s}")
    for name, h5py_time in theirs.items():
        mine = ours[name]
        print(f"{name:28s} {mine:11.2f} {h5py_time:9.2f} {mine / h5py_time:7.2f}")


if __name__ == "__main__":
    main()
