#!/usr/bin/python3
"""Runs every benchmark program and every side-by-side comparison, then prints one table:
hot path | ours | peer | ratio | goal | met.

Each side runs in fresh processes, interleaved (ours, peer, ours, peer, ...), so that noise on a shared machine
falls on both. In every process the first call is the cold run (memory first touched, plans built); the best of
the later calls is the warm run. Ratios are medians over the rounds, with their spread; the table's ratio is warm
against warm and the cold ratio stands beside it. Files that both sides read are made once, here, and removed.

Usage: /usr/bin/python3 bench/compare.py BUILD_DIR [--rounds N] [--only SUBSTRING]
(Debian's system python3, where python3-numpy and python3-h5py live.)
"""
import argparse
import json
import os
import re
import sqlite3
import statistics
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
PEERS = HERE / "peers.py"
UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


@dataclass
class Case:
    key: str  # the goal's key, and the peer's case name unless peer_bench is set
    label: str
    binary: str  # below BUILD_DIR/bench
    bench: str
    peer: str = ""  # a case of peers.py, "" for none
    peer_bench: str = ""  # or a benchmark of the same program, run as the peer
    peer_label: str = "numpy"
    reps: int = 5  # the peer's calls in one process: the first is cold, the best of the others warm
    file: str = ""  # "hdf5", "engine" or "localdb": made once and read by both sides
    datasets: int = 0  # the local datasets of a "localdb" file, when not the programs' own 100,000
    bytes: int = 0  # for a throughput goal
    # Our side reuses freed large blocks (the array library keeps them) in its later calls, the peer does not:
    # the warm figures are not alike, so the row is judged on its cold figure.
    reuses_memory: bool = False
    unit: str = ""  # "MiB": the program reports MiB as milliseconds (memory rows)


CASES = [
    Case("fft_complex_pow2", "FFT complex, 2^20", "arrays/bench_arrays", "BM_FftComplexPow2", "fft_complex_pow2",
         reuses_memory=True),
    Case("fft_complex_prime", "FFT complex, prime 999983", "arrays/bench_arrays", "BM_FftComplexPrime",
         "fft_complex_prime", reuses_memory=True),
    Case("rfft_pow2", "real FFT, 2^20", "arrays/bench_arrays", "BM_RfftPow2", "rfft_pow2", reuses_memory=True),
    Case("rfft_prime", "real FFT, prime 999983", "arrays/bench_arrays", "BM_RfftPrime", "rfft_prime",
         reuses_memory=True),
    Case("nanmean_axis0", "NaN mean 4000^2, axis 0", "arrays/bench_arrays", "BM_NanMeanAxis/0", "nanmean_axis0"),
    Case("nanmean_axis1", "NaN mean 4000^2, axis 1", "arrays/bench_arrays", "BM_NanMeanAxis/1", "nanmean_axis1"),
    Case("nanmax_axis0", "NaN max 4000^2, axis 0", "arrays/bench_arrays", "BM_NanMaxAxis/0", "nanmax_axis0"),
    Case("nanmax_axis1", "NaN max 4000^2, axis 1", "arrays/bench_arrays", "BM_NanMaxAxis/1", "nanmax_axis1"),
    Case("slice_with_step", "strided gather 4000^2 [::2, ::3]", "arrays/bench_arrays", "BM_SliceWithStep",
         "slice_with_step", reuses_memory=True),
    Case("histogram", "histogram 10^7 values, 1000 bins", "arrays/bench_arrays", "BM_Histogram", "histogram"),
    Case("hdf5_read_whole", "HDF5 read 4000^2 whole", "hdf5/bench_hdf5", "BM_ReadWhole", "hdf5_read_whole",
         peer_label="h5py", file="hdf5", bytes=4000 * 4000 * 8, reuses_memory=True),
    Case("hdf5_read_strided", "HDF5 read 4000^2 [::4, ::4]", "hdf5/bench_hdf5", "BM_ReadStrided",
         "hdf5_read_strided", peer_label="h5py", file="hdf5"),
    Case("hdf5_read_chunked", "HDF5 read chunked + deflate, smooth", "hdf5/bench_hdf5", "BM_ReadChunkedCompressed",
         "hdf5_read_chunked", peer_label="h5py", file="hdf5", reuses_memory=True),
    Case("hdf5_read_chunked_noisy", "HDF5 read chunked + deflate, noisy", "hdf5/bench_hdf5",
         "BM_ReadChunkedCompressedNoisy", "hdf5_read_chunked_noisy", peer_label="h5py", file="hdf5",
         reuses_memory=True),
    Case("decimate_whole_line", "line decimation 10^7, whole", "bench_plotengine", "BM_SubSampleWholeLine/0",
         "decimate_whole_line", reps=50),
    Case("decimate_whole_line_huge_pages", "  same, inputs in huge pages", "bench_plotengine",
         "BM_SubSampleWholeLine/1", "decimate_whole_line", reps=50),
    Case("decimate_zoomed_line", "line decimation 10^7, zoomed", "bench_plotengine", "BM_SubSampleZoomedLine/0",
         "decimate_zoomed_line", reps=50),
    Case("decimate_zoomed_line_huge_pages", "  same, inputs in huge pages", "bench_plotengine",
         "BM_SubSampleZoomedLine/1", "decimate_zoomed_line", reps=50),
    Case("heat_map_colours", "heat-map colouring 2000^2", "bench_plotengine", "BM_HeatMapColours",
         "heat_map_colours"),
    Case("line_plot_first_render", "line plot data 10^7, first render", "bench_plotengine",
         "BM_LinePlotDataFirstRender", "line_plot_first_render"),
    Case("line_plot_rerender", "line plot data 10^7, re-render", "bench_plotengine", "BM_LinePlotData",
         "line_plot_rerender", reps=20),
    Case("state_to_line", "plot state -> line data, 10^7", "bench_plot_engine", "BM_StateToPlotData_Line1e7",
         "state_to_line", peer_label="h5py+numpy", file="engine"),
    Case("state_to_heat_map", "plot state -> heat map, 2000^2", "bench_plot_engine",
         "BM_StateToPlotData_HeatMap2000", "state_to_heat_map", peer_label="h5py+numpy", file="engine"),
    Case("fts_page", "local page of 20, free text", "bench_localdb", "BM_FreeTextPage_Dao",
         peer_bench="BM_FreeTextPage_Sqlite", peer_label="sqlite3", file="localdb"),
    Case("filter_page", "local page of 20, filters", "bench_localdb", "BM_FilterPage_Dao",
         peer_bench="BM_FilterPage_Sqlite", peer_label="sqlite3", file="localdb"),
    Case("browser_page", "browser: local page, offset 0", "bench_browser", "BM_LocalPage_Manager/0",
         peer_bench="BM_LocalPage_Sqlite/0", peer_label="sqlite3", file="localdb"),
    Case("browser_page_offset", "browser: local page, offset 2000", "bench_browser", "BM_LocalPage_Manager/2000",
         peer_bench="BM_LocalPage_Sqlite/2000", peer_label="sqlite3", file="localdb"),
]
# The local page at three sizes of the local mirror, against the same statements through Python's sqlite3; the
# rows print what the query plans must read from end to end.
for _n, _size in ((10_000, "10^4"), (100_000, "10^5"), (1_000_000, "10^6")):
    CASES += [
        Case(f"local_page_free_text_1e{_size[-1]}", f"local page of 20, free text, {_size}", "bench_browser",
             "BM_LocalPageFreeText_Manager", "local_page_free_text", peer_label="sqlite3 py", file="localdb",
             datasets=_n),
        Case(f"local_page_filters_1e{_size[-1]}", f"local page of 20, filters, {_size}", "bench_browser",
             "BM_LocalPage_Manager/0", "local_page_filters", peer_label="sqlite3 py", file="localdb", datasets=_n)]
CASES += [
    Case("signed_download", "signed-link download, 1 GiB on loopback", "bench_client", "BM_SignedDownload",
         peer_bench="BM_SignedDownload_Curl", peer_label="curl", bytes=1 << 30),
    Case("signed_upload", "signed-link upload, 1 GiB", "bench_client", "BM_SignedUpload",
         peer_bench="BM_SignedUpload_Curl", peer_label="curl", bytes=1 << 30),
    # Every start is a fresh process (cold); warm is the best of the later starts.
    Case("startup_first_window", "start-up to first window", "bench_startup", "BM_StartupFirstWindow",
         peer_bench="BM_StartupFirstWindow_MinimalQt", peer_label="Qt window", reps=3),
    Case("startup_memory", "resident memory 3 s after start", "bench_startup", "BM_StartupMemory",
         peer_bench="BM_StartupMemory_MinimalQt", peer_label="Qt window", reps=3, unit="MiB"),
]

LABELS = {"BM_LiveFlushToPlotData": ("live_flush_to_plot_data", "live file: flush -> plot data"),
          "BM_HeatMapFirstPaint/0": ("heat_map_first_paint", "heat map 2000^2: first paint"),
          "BM_HeatMapFirstPaint/1": ("heat_map_first_paint_irregular", "heat map 2000^2, irregular: first paint"),
          "BM_HeatMapPanFrame/0": ("heat_map_pan_frame", "heat map 2000^2: pan frame"),
          "BM_HeatMapPanFrame/1": ("heat_map_pan_frame_irregular", "heat map 2000^2, irregular: pan frame"),
          "BM_LinePaint": ("line_paint", "line of 8000 points, markers: paint"),
          "BM_LinePanStep": ("line_pan_step", "line of 8000 points, markers: pan step"),
          "BM_GalleryFirstScreen/50": ("gallery_first_screen_50", "image gallery, 50 photos: first screen"),
          "BM_GalleryFirstScreen/2000": ("gallery_first_screen_2000", "image gallery, 2000 photos: first screen"),
          "BM_JsonOpenStall/50": ("json_open_stall", "JSON 50 MB: longest main-thread stall while opening"),
          "BM_TextOpenStall": ("text_open_stall", "text 20 MB: longest main-thread stall while opening"),
          "BM_CodeOpenStall": ("code_open_stall", "code 20 MB, 500 lines: longest stall while colouring"),
          "BM_MarkdownOpenStall": ("markdown_open_stall", "Markdown 1 MB: longest main-thread stall while opening"),
          "BM_ImageOpenStall": ("image_open_stall", "PNG 6000x4000: longest main-thread stall while opening"),
          "BM_OpenRecommendedPlots/200": ("explorer_open_200", "200 recommended plots: longest stall while opening"),
          "BM_DatasetListScrollStall/10000": ("dataset_list_scroll_10000",
                                              "dataset list, 10^4 rows: longest stall while scrolling"),
          "BM_PdfOpenStall/100000_pages": ("pdf_open_stall_100000_pages",
                                           "PDF 100,000 pages: longest stall while opening"),
          "BM_PdfOpenStall/huge_page": ("pdf_open_stall_huge_page", "PDF, one huge page: longest stall while opening")}


def file_kind(case):
    """The key of the file a case reads: a local mirror of another size than the programs' own is one of its own."""
    if case.file == "localdb" and case.datasets not in (0, 100_000):
        return f"localdb-{case.datasets}"
    return case.file


def localdb_env(env, files, kind):
    """The environment of a program reading the local mirror `kind`."""
    out = dict(env, SONDRIX_BENCH_LOCALDB_FILE=files[kind])
    if kind != "localdb":
        out["SONDRIX_BENCH_LOCALDB_DATASETS"] = kind.split("-")[1]
    return out


def bench_env(build, files):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env["SONDRIX_BENCH_HDF5_FILE"] = files["hdf5"]
    env["SONDRIX_BENCH_ENGINE_FILE"] = files["engine"]
    env["SONDRIX_BENCH_LOCALDB_FILE"] = files["localdb"]
    writer = build / "tests" / "hdf5" / "hdf5_swmr_writer"
    if writer.exists():
        env["SONDRIX_SWMR_WRITER"] = str(writer)
    return env


TIMEOUT = 1800  # seconds for one program run: a hung program becomes an error row, not a hung table


def run(cmd, env):
    """Runs one program; its own output (logs, console tables) is kept only for an error text."""
    try:
        done = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as e:
        raise RuntimeError(f"{Path(str(cmd[0])).name} timed out after {e.timeout:g} s") from e
    if done.returncode != 0:
        tail = (done.stderr.strip() or done.stdout.strip())[-400:]
        raise RuntimeError(f"{' '.join(map(str, cmd))} exited with {done.returncode}: {tail}")
    return done.stdout


def ours_seconds(binary, name, reps, env):
    """Seconds of each of `reps` single calls of one benchmark in a fresh process. The results come from the
    file the program writes for them (--benchmark_out), never from a stream the product also prints on."""
    with tempfile.TemporaryDirectory(prefix="sondrix-bench-out-") as tmp:
        out_file = Path(tmp) / "results.json"
        cmd = [str(binary), f"--benchmark_filter=^{name}(/real_time|/manual_time)?$",
               f"--benchmark_out={out_file}", "--benchmark_out_format=json",
               f"--benchmark_repetitions={reps}", "--benchmark_min_time=1e-9"]
        run(cmd, env)
        if not out_file.exists():
            raise RuntimeError(f"{binary.name} wrote no results for {name}")
        runs = json.loads(out_file.read_text())["benchmarks"]
    out = []
    for b in runs:
        if b.get("error_occurred"):
            raise RuntimeError(b.get("error_message", "benchmark failed"))
        if b.get("run_type", "iteration") == "iteration":
            out.append(b["real_time"] * UNITS[b["time_unit"]])
    if not out:
        raise RuntimeError(f"no result for {name}")
    return out


def peer_seconds(case, reps, files):
    cmd = [sys.executable, str(PEERS), case.peer, str(reps)]
    if case.file:
        cmd.append(files[file_kind(case)])
    return json.loads(run(cmd, dict(os.environ)))


@dataclass
class Result:
    ours_cold: list = field(default_factory=list)
    ours_warm: list = field(default_factory=list)
    peer_cold: list = field(default_factory=list)
    peer_warm: list = field(default_factory=list)
    error: str = ""


def split(seconds):
    """The first call of a process is cold, the best of the later calls warm: the same on both sides."""
    return seconds[0], min(seconds[1:]) if len(seconds) > 1 else seconds[0]


def ours_cold_warm(binary, name, reps, env):
    return split(ours_seconds(binary, name, reps, env))


def measure(case, build, rounds, env, files):
    res = Result()
    binary = build / "bench" / case.binary
    if case.file == "localdb":
        env = localdb_env(env, files, file_kind(case))
    try:
        for _ in range(rounds):
            cold, warm = ours_cold_warm(binary, case.bench, case.reps, env)
            res.ours_cold.append(cold)
            res.ours_warm.append(warm)
            if case.peer_bench:
                cold, warm = ours_cold_warm(binary, case.peer_bench, case.reps, env)
            else:
                cold, warm = split(peer_seconds(case, case.reps, files))
            res.peer_cold.append(cold)
            res.peer_warm.append(warm)
    except Exception as e:  # one failing program is one error row; the table goes on
        res.error = str(e) or type(e).__name__
    return res


def ms(seconds, unit=""):
    if seconds is None:
        return "-"
    if unit == "MiB":
        return f"{seconds * 1e3:.0f} MiB"
    v = seconds * 1e3
    return f"{v:.3g} ms" if v >= 0.01 else f"{v * 1e3:.3g} us"


def ratios(ours, peer):
    return [o / p for o, p in zip(ours, peer) if p > 0]


def med(values):
    return statistics.median(values) if values else None


def judge(goal, res, bytes_, reuses_memory=False):
    """(goal text, met text, ratio text) for one row. A row whose warm figures are not alike (our side reuses
    memory) is judged on its cold ratio alone."""
    warm = ratios(res.ours_warm, res.peer_warm)
    cold = ratios(res.ours_cold, res.peer_cold)
    ratio = "-"
    if warm:
        ratio = f"{med(warm):.2f} [{min(warm):.2f}-{max(warm):.2f}] cold {med(cold):.2f}"
    if not goal:
        return "-", "", ratio
    if "min_gbps" in goal:
        seconds = med(res.ours_cold if reuses_memory else res.ours_warm)
        gbps = bytes_ / seconds / 1e9
        return f">= {goal['min_gbps']:g} GB/s" + (" cold" if reuses_memory else ""), \
            "yes" if gbps >= goal["min_gbps"] else "NO", f"{gbps:.2f} GB/s; {ratio}"
    if "max_ms" in goal:
        t = med(res.ours_warm) * 1e3
        return f"< {goal['max_ms']:g} ms", "yes" if t < goal["max_ms"] else "NO", ratio
    if reuses_memory:
        limit = goal.get("cold", goal["ratio"])
        return f"cold <= {limit:g}", "yes" if med(cold) <= limit else "NO", ratio
    text = f"<= {goal['ratio']:g}"
    met = med(warm) <= goal["ratio"]
    if "cold" in goal:
        text += f", cold <= {goal['cold']:g}"
        met = met and med(cold) <= goal["cold"]
    return text, "yes" if met else "NO", ratio


def list_benchmarks(binary, env):
    """The benchmarks of a Google Benchmark program, and the output of a program that is none (it ignores the
    flag, runs and prints its own table)."""
    try:
        done = subprocess.run([str(binary), "--benchmark_list_tests=true"], env=env, capture_output=True, text=True,
                              timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return [], f"{binary.name} timed out"
    names = [line.strip() for line in done.stdout.splitlines() if line.startswith("BM_")]
    return names, "" if names else done.stdout + done.stderr


def base_name(name):
    for suffix in ("/real_time", "/manual_time"):
        if name.endswith(suffix):
            return name[:-len(suffix)]
    return name


def short_name(name):
    """The name without the library's suffixes (fixed iteration counts), for labels and goals."""
    return re.sub(r"/iterations:\d+", "", name)


def results_check(build):
    """Our FFT and histogram results against numpy's (not timed)."""
    sys.path.insert(0, str(HERE / "arrays"))
    import numpy_results

    return numpy_results.check(build / "bench" / "arrays" / "vexa_numpy_check")


def local_page_plan(case, files):
    """What the query plans of a local page row read from end to end; "" when it cannot be told."""
    done = subprocess.run([sys.executable, str(PEERS), "--plan", case.peer, files[file_kind(case)]],
                          capture_output=True, text=True, timeout=TIMEOUT)
    return done.stdout.strip() if done.returncode == 0 else ""


def prepare(kind, build, env, files):
    """Makes a file both sides read; returns the error text, or "" when it was made."""
    try:
        if kind.startswith("localdb"):
            # The program fills the database on its first start and reuses it later.
            ours_seconds(build / "bench" / "bench_localdb", "BM_FilterPage_Sqlite", 1, localdb_env(env, files, kind))
            # Fold the write-ahead log into the file, so that a plain copy of it holds every dataset.
            db = sqlite3.connect(files[kind])
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            db.close()
        else:
            run([sys.executable, str(PEERS), f"--write-{kind}-file", files[kind]], dict(os.environ))
    except Exception as e:  # the rows reading this file report it
        return str(e) or type(e).__name__
    return ""


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build", type=Path)
    ap.add_argument("--rounds", type=int, default=int(os.environ.get("SONDRIX_BENCH_ROUNDS", "3")))
    ap.add_argument("--only", default="", help="run only the rows whose label or key contains this")
    args = ap.parse_args()
    build = args.build.resolve()
    goals = json.loads((HERE / "goals.json").read_text())

    import numpy
    import h5py

    print(f"peers: numpy {numpy.__version__}, h5py {h5py.__version__}, python {sys.version.split()[0]}; "
          f"{args.rounds} interleaved rounds; warm = best later call in a process, cold = its first call")
    rows = []
    own = []  # programs that print their own table
    with tempfile.TemporaryDirectory(prefix="sondrix-bench-") as tmp:
        files = {"hdf5": os.path.join(tmp, "read.h5"), "engine": os.path.join(tmp, "engine.h5"),
                 "localdb": os.path.join(tmp, "sql", "corvane_db.sql")}
        env = bench_env(build, files)
        wanted = [c for c in CASES if args.only in c.key or args.only in c.label]
        for case in wanted:
            kind = file_kind(case)
            if kind.startswith("localdb-"):
                files[kind] = os.path.join(tmp, kind, "corvane_db.sql")
        kinds = {file_kind(c) for c in wanted}
        plans = []  # (label, what its plans scan) of the local page rows
        broken = {kind: prepare(kind, build, env, files) for kind in sorted(kinds - {""})}
        covered = {}
        for case in CASES:
            covered.setdefault(case.binary, set()).update({case.bench, case.peer_bench})
        for case in wanted:
            print(f"  {case.label.strip()} ...", file=sys.stderr, flush=True)
            if broken.get(file_kind(case)):
                res = Result(error=f"its {case.file} file could not be made: {broken[file_kind(case)]}")
            else:
                res = measure(case, build, args.rounds, env, files)
                if case.peer.startswith("local_page_"):
                    plans.append((case.label, local_page_plan(case, files)))
            label = case.label + (" *" if case.reuses_memory else "")
            rows.append((label, case.peer_label, res, goals.get(case.key), case.bytes, case.reuses_memory, case.unit))

        # Every other benchmark of every program: ours alone, cold and warm.
        for binary in sorted(p for p in (build / "bench").rglob("bench_*") if p.is_file() and os.access(p, os.X_OK)):
            rel = str(binary.relative_to(build / "bench"))
            if args.only and args.only not in rel:
                continue
            names, printed = list_benchmarks(binary, env)
            if printed:
                own.append((rel, printed))
            for name in names:
                base = base_name(name)
                if base in covered.get(rel, set()):
                    continue
                key, label = LABELS.get(short_name(base),
                                        (short_name(base), f"{Path(rel).name}: {short_name(base)[3:]}"))
                if args.only not in key and args.only not in label:
                    continue
                print(f"  {label} ...", file=sys.stderr, flush=True)
                res = Result()
                try:
                    cold, warm = ours_cold_warm(binary, base, 5, env)
                    res.ours_cold, res.ours_warm = [cold], [warm]
                except Exception as e:  # reported in its row
                    res.error = str(e) or type(e).__name__
                rows.append((label, "", res, goals.get(key), 0, False, ""))

    header = f"{'hot path':36} {'ours warm':>10} {'ours cold':>10} {'peer':>10} {'peer warm':>10} " \
             f"{'peer cold':>10}  {'ratio warm [spread] / cold':34} {'goal':22} met"
    print(header)
    print("-" * len(header))
    missed = []
    for label, peer, res, goal, bytes_, reuses, unit in rows:
        if res.error:
            print(f"{label:36} error: {res.error[:150]}")
            missed.append(label)
            continue
        goal_text, met, ratio = judge(goal, res, bytes_, reuses)
        if met == "NO":
            missed.append(label.strip())
        print(f"{label:36} {ms(med(res.ours_warm), unit):>10} {ms(med(res.ours_cold), unit):>10} {peer or '-':>10} "
              f"{ms(med(res.peer_warm), unit):>10} {ms(med(res.peer_cold), unit):>10}  {ratio:34} {goal_text:22} {met}")
    if any(r[5] for r in rows):
        print("* our side reuses freed large blocks in its later calls (the peer does not): judged on cold")
    if plans:
        print("Local page rows: our side keeps a dataset -> file rows index in memory from one page to the next "
              "(read again once the file changed), the peer finds the files by a scan on every page; cold is "
              "the first page of a process on both sides.")
        print("What the local page's statements, as the peer runs them, read from end to end (the shared schema has "
              "no index for it; our side skips the files scan once its index is read):")
        for label, plan in plans:
            print(f"  {label}: {plan or 'unknown'}")
    for rel, printed in own:
        print(f"\n{rel} (its own table):\n{printed.rstrip()}")
    if missed:
        print("missed or failed: " + "; ".join(missed))
    try:
        failures = results_check(build) if not args.only else []
    except Exception as e:  # the table above stands
        print(f"results check against numpy failed to run: {e}")
        return 1
    if failures:
        print("results differing from numpy: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
