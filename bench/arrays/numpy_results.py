"""Checks our FFT and histogram results against numpy's, through the vexa_numpy_check program."""
import os
import subprocess
import tempfile

import numpy as np

PRIME = 999983


def check(program):
    rng = np.random.default_rng(3)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.bin"), os.path.join(tmp, "out.bin")
        for n in (2**20, PRIME, 1000, 4097):
            z = rng.normal(size=n) + 1j * rng.normal(size=n)
            z.astype(np.complex128).tofile(src)
            subprocess.run([str(program), "fft", src, dst], check=True)
            ours = np.fromfile(dst, dtype=np.complex128)
            ref = np.fft.fft(z)
            err = np.max(np.abs(ours - ref)) / np.max(np.abs(ref))
            print(f"fft    n={n:8d}  largest error / largest magnitude = {err:.2e}")
            if err > 1e-12:
                failures.append(f"fft {n}")
            x = rng.normal(size=n)
            x.tofile(src)
            subprocess.run([str(program), "rfft", src, dst], check=True)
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
            subprocess.run([str(program), "hist", src, dst, str(nbins), repr(lo), repr(hi)], check=True)
            ours = np.fromfile(dst, dtype=np.float64)
            ref = np.histogram(x, bins=nbins, range=(lo, hi))[0].astype(np.float64)
            same = np.array_equal(ours, ref)
            print(f"hist   bins={nbins:5d} range=({lo}, {hi})  identical counts: {same}")
            if not same:
                failures.append(f"hist {nbins}")
    return failures
