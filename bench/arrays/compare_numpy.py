#!/usr/bin/python3
"""Runs bench_arrays and the same work in numpy in one go, prints both times and their ratio per case,
and checks our FFT and histogram results against numpy's.

usage: /usr/bin/python3 bench/arrays/compare_numpy.py <build>/bench/arrays
(Debian's system python3, which python3-numpy installs into.)"""
import json
import os
import subprocess
import sys
import tempfile
import timeit

import numpy as np

PRIME = 999983


def numpy_cases():
    rng = np.random.default_rng(1)
    z = rng.normal(size=2**20) + 1j * rng.normal(size=2**20)
    zp = rng.normal(size=PRIME) + 1j * rng.normal(size=PRIME)
    r = rng.normal(size=2**20)
    rp = rng.normal(size=PRIME)
    a = rng.uniform(-50, 50, size=(4000, 4000))
    a[rng.uniform(size=a.shape) < 0.01] = np.nan
    h = rng.uniform(-50, 50, size=10**7)
    # name in bench_arrays -> (numpy work, goal: largest allowed ratio ours / numpy)
    return {
        "BM_FftComplexPow2": (lambda: np.fft.fft(z), 1.5),
        "BM_FftComplexPrime": (lambda: np.fft.fft(zp), 1.5),
        "BM_RfftPow2": (lambda: np.fft.rfft(r), 1.5),
        "BM_RfftPrime": (lambda: np.fft.rfft(rp), 1.5),
        "BM_NanMeanAxis/0": (lambda: np.nanmean(a, axis=0), 1.0),
        "BM_NanMeanAxis/1": (lambda: np.nanmean(a, axis=1), 1.0),
        "BM_NanMaxAxis/0": (lambda: np.nanmax(a, axis=0), 1.0),
        "BM_NanMaxAxis/1": (lambda: np.nanmax(a, axis=1), 1.0),
        # numpy's basic slice is a view; the copy is the work that matches ours.
        "BM_SliceWithStep": (lambda: a[::2, ::3].copy(), 1.0),
        "BM_Histogram": (lambda: np.histogram(h, bins=1000, range=(-40.0, 40.0)), 1.0),
    }


def numpy_ms(fn):
    fn()
    return min(timeit.repeat(fn, number=1, repeat=7)) * 1e3


def ours_ms(bench, name):
    out = subprocess.run([bench, "--benchmark_filter=^" + name + "/real_time$", "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            return b["real_time"]
    raise RuntimeError("no result for " + name)


def check_results(check):
    rng = np.random.default_rng(3)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.bin"), os.path.join(tmp, "out.bin")
        for n in (2**20, PRIME, 1000, 4097):
            z = rng.normal(size=n) + 1j * rng.normal(size=n)
            z.astype(np.complex128).tofile(src)
            subprocess.run([check, "fft", src, dst], check=True)
            ours = np.fromfile(dst, dtype=np.complex128)
            ref = np.fft.fft(z)
            err = np.max(np.abs(ours - ref)) / np.max(np.abs(ref))
            print(f"fft    n={n:8d}  largest error / largest magnitude = {err:.2e}")
            if err > 1e-12:
                failures.append(f"fft {n}")
            x = rng.normal(size=n)
            x.tofile(src)
            subprocess.run([check, "rfft", src, dst], check=True)
            ours = np.fromfile(dst, dtype=np.complex128)
            ref = np.fft.rfft(x)
            err = np.max(np.abs(ours - ref)) / np.max(np.abs(ref))
            print(f"rfft   n={n:8d}  largest error / largest magnitude = {err:.2e}")
            if err > 1e-12:
                failures.append(f"rfft {n}")
        for nbins, lo, hi in ((1000, -40.0, 40.0), (7, -1.3, 2.9), (10, 0.0, 1.0), (3, 0.1, 0.7)):
            x = np.concatenate([rng.uniform(-50, 50, size=10**6), np.arange(-20, 41) * 0.1,
                                np.linspace(lo, hi, nbins + 1), [np.nan, np.inf, -np.inf]])
            x.tofile(src)
            subprocess.run([check, "hist", src, dst, str(nbins), repr(lo), repr(hi)], check=True)
            ours = np.fromfile(dst, dtype=np.float64)
            ref = np.histogram(x, bins=nbins, range=(lo, hi))[0].astype(np.float64)
            same = np.array_equal(ours, ref)
            print(f"hist   bins={nbins:5d} range=({lo}, {hi})  identical counts: {same}")
            if not same:
                failures.append(f"hist {nbins}")
    return failures


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/bench/arrays"
    bench = os.path.join(folder, "bench_arrays")
    check = os.path.join(folder, "vexa_numpy_check")
    print(f"numpy {np.__version__}")
    print(f"{'case':24s} {'ours ms':>10s} {'numpy ms':>10s} {'ratio':>7s} {'goal':>6s}")
    missed = []
    for name, (fn, goal) in numpy_cases().items():
        ours = ours_ms(bench, name)
        theirs = numpy_ms(fn)
        ratio = ours / theirs
        flag = "" if ratio <= goal else "  MISSED"
        if flag:
            missed.append(name)
        print(f"{name:24s} {ours:10.2f} {theirs:10.2f} {ratio:7.2f} {goal:6.2f}{flag}")
    failures = check_results(check)
    if missed:
        print("ratios missed: " + ", ".join(missed))
    if failures:
        print("results differing from numpy: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
