#!/usr/bin/python3
"""The peers of the side-by-side benchmarks: the same work as our benchmark programs, in numpy and h5py, and
the local page's statements through Python's sqlite3.

Each case builds its inputs (or opens the file the comparison made), then times single calls: the first call in
this fresh process is the cold run, the others are warm. Prints the seconds of every call as a JSON list.

Usage: peers.py CASE REPS [FILE]        (Debian's system python3, where python3-numpy and python3-h5py live)
       peers.py --write-engine-file PATH
       peers.py --write-hdf5-file PATH
       peers.py --plan CASE FILE          (what the query plans of a local page case scan, one line)
"""
import json
import sys
import time

import numpy as np

PRIME = 999983
LINE_POINTS = 10_000_000
MAP_SIDE = 2000
POINT_LIMIT = 4000
HDF5_SIDE = 4000
# The default heat-map colours: positions and ARGB colours of the five stops.
STOP_POSITIONS = np.array([0.0, 0.25, 0.5, 0.75, 1.0])
STOP_COLOURS = np.array([0xFF000004, 0xFF57106E, 0xFFBC3754, 0xFFF98E09, 0xFFFCFFA4], dtype=np.uint32)
INVALID_COLOUR = np.uint32(0xFF000000)
VALUE_BINS = 1000


def step_for(count):
    """The step of a decimated line: the largest power of two not above count / budget, rounded up."""
    q = -(-count // POINT_LIMIT)
    return 1 if q <= 0 else 1 << (q.bit_length() - 1)


def colour_image(values, lo, hi):
    """ARGB colours through the stops, interpolated exactly per channel; non-finite values are opaque black."""
    positions = lo + STOP_POSITIONS * (hi - lo)
    out = np.zeros(values.shape, dtype=np.uint32)
    for shift in (24, 16, 8, 0):
        channel = ((STOP_COLOURS >> shift) & 0xFF).astype(np.float64) / 255.0
        scaled = np.clip(np.interp(values, positions, channel), 0.0, 1.0) * 255.0 + 0.5
        out |= scaled.astype(np.uint32) << np.uint32(shift)
    out[~np.isfinite(values)] = INVALID_COLOUR
    return out


def cell_edges(v):
    edges = np.empty(len(v) + 1)
    edges[0] = v[0] - (v[1] - v[0]) / 2.0
    edges[1:-1] = (v[:-1] + v[1:]) / 2.0
    edges[-1] = v[-1] + (v[-1] - v[-2]) / 2.0
    return edges


# --- files made once by the comparison and read by both sides ---

def write_engine_file(path):
    """'line' over 't' (10^7 points) and 'map' over 'row' and 'col' (2000 x 2000), with dimension scales."""
    import h5py

    with h5py.File(path, "w") as f:
        i = np.arange(LINE_POINTS, dtype=np.uint64)
        t = f.create_dataset("t", data=1.0 + 1e-3 * i.astype(np.float64))
        line = f.create_dataset("line", data=((i * 7919) % 1000).astype(np.float64) / 1000.0)
        row = f.create_dataset("row", data=np.arange(MAP_SIDE, dtype=np.float64))
        col = f.create_dataset("col", data=np.arange(MAP_SIDE, dtype=np.float64))
        m = f.create_dataset("map", data=(np.arange(MAP_SIDE * MAP_SIDE) % 977).astype(np.float64).reshape(
            MAP_SIDE, MAP_SIDE))
        t.make_scale("t")
        row.make_scale("row")
        col.make_scale("col")
        line.dims[0].attach_scale(t)
        m.dims[0].attach_scale(row)
        m.dims[1].attach_scale(col)


def write_hdf5_file(path):
    import h5py

    i = np.arange(HDF5_SIDE, dtype=np.float64)[:, None]
    j = np.arange(HDF5_SIDE, dtype=np.float64)[None, :]
    values = np.sin(0.001 * i) * np.cos(0.002 * j)
    with h5py.File(path, "w") as f:
        f.create_dataset("whole", data=values)
        f.create_dataset("packed", data=values, chunks=(500, 500), compression="gzip", compression_opts=1)
        # Noise in the low bits, as measurements have: these chunks inflate far slower than smooth ones.
        noisy = values + np.random.default_rng(5).normal(0.0, 1e-3, size=values.shape)
        f.create_dataset("packed_noisy", data=noisy, chunks=(500, 500), compression="gzip", compression_opts=1)


# --- the cases: each returns the call to time ---

def fft_case(n, real):
    rng = np.random.default_rng(1)
    if real:
        x = rng.normal(size=n)
        return lambda: np.fft.rfft(x)
    z = rng.normal(size=n) + 1j * rng.normal(size=n)
    return lambda: np.fft.fft(z)


def nan_matrix():
    rng = np.random.default_rng(2)
    a = rng.uniform(-50, 50, size=(4000, 4000))
    a[rng.uniform(size=a.shape) < 0.01] = np.nan
    return a


def reduction_case(fn, axis):
    a = nan_matrix()
    return lambda: fn(a, axis=axis)


def slice_case():
    a = nan_matrix()
    # A basic slice is a view in numpy; the copy is the work that matches ours.
    return lambda: a[::2, ::3].copy()


def histogram_case():
    h = np.random.default_rng(3).uniform(-50, 50, size=10**7)
    return lambda: np.histogram(h, bins=1000, range=(-40.0, 40.0))


def line_values():
    x = 1.0 + 1e-3 * np.arange(LINE_POINTS, dtype=np.float64)
    y = np.random.default_rng(42).standard_normal(LINE_POINTS)
    return x, y


def decimate_whole_case():
    x, y = line_values()
    step = step_for(LINE_POINTS)
    return lambda: (x[0:LINE_POINTS:step].copy(), y[0:LINE_POINTS:step].copy())


def decimate_zoomed_case():
    x, y = line_values()
    lo, hi = 4_000_000, 5_000_000
    m = (hi - lo) // 5
    start, stop = lo - m, hi + m
    step = step_for(stop - start)
    start -= start % step
    return lambda: (x[start:stop:step].copy(), y[start:stop:step].copy())


def colouring_case():
    values = np.random.default_rng(42).standard_normal(MAP_SIDE * MAP_SIDE)
    lo, hi = np.nanmin(values), np.nanmax(values)
    return lambda: colour_image(values, lo, hi)


def line_plot_case():
    """Line-plot data from arrays in memory, first render: limits of both axes over every point, then the
    decimated line."""
    i = np.arange(LINE_POINTS, dtype=np.uint64)
    x = 1.0 + 1e-3 * i.astype(np.float64)
    y = ((i * 7919) % 1000).astype(np.float64) * 0.001
    step = step_for(LINE_POINTS)

    def run():
        limits = (np.nanmin(x), np.nanmax(x), np.nanmin(y), np.nanmax(y))
        return limits, x[::step].copy(), y[::step].copy()

    return run


def line_rerender_case():
    """The same line rendered again: the limits are known from the first render, only the line is decimated."""
    i = np.arange(LINE_POINTS, dtype=np.uint64)
    x = 1.0 + 1e-3 * i.astype(np.float64)
    y = ((i * 7919) % 1000).astype(np.float64) * 0.001
    step = step_for(LINE_POINTS)
    limits = (np.nanmin(x), np.nanmax(x), np.nanmin(y), np.nanmax(y))
    return lambda: (limits, x[::step].copy(), y[::step].copy())


def state_line_case(path):
    """From a selection to line-plot data: both arrays read from the file, limits, the decimated line."""
    import h5py

    def run():
        with h5py.File(path, "r") as f:
            x = f["t"][()]
            y = f["line"][()]
        step = step_for(len(x))
        limits = (np.nanmin(x), np.nanmax(x), np.nanmin(y), np.nanmax(y))
        return limits, x[::step].copy(), y[::step].copy()

    return run


def state_heat_map_case(path):
    """From a selection to heat-map data: values and both axes read, cell edges and limits, the value
    distribution over 1000 bins, and the ARGB image with the largest y at the top."""
    import h5py

    def run():
        with h5py.File(path, "r") as f:
            z = f["map"][()]
            rows = f["row"][()]
            cols = f["col"][()]
        x_edges, y_edges = cell_edges(cols), cell_edges(rows)
        limits = (np.nanmin(x_edges), np.nanmax(x_edges), np.nanmin(y_edges), np.nanmax(y_edges))
        lo, hi = np.nanmin(z), np.nanmax(z)
        counts, _ = np.histogram(z, bins=VALUE_BINS, range=(lo, hi))
        distribution = counts / counts.max()
        image = colour_image(z, lo, hi)[::-1].copy()
        return limits, distribution, image, x_edges, y_edges

    return run


def hdf5_case(path, name, strided):
    import h5py

    f = h5py.File(path, "r", swmr=True)
    dataset = f[name]
    if strided:
        return lambda: dataset[::4, ::4]
    return lambda: dataset[()]


# The local page of 20 as the dataset list asks for it: one scope and two attribute keys, or one scope and a
# free text (first looked up as an alternative id, then through the full-text index); then the page's scopes,
# files and attributes.
PAGE_SCOPE = 4
ATTRIBUTE_FILTER = (
    "id IN (SELECT ds_attr_link.dataset_id FROM ds_attr_link WHERE ds_attr_link.dataset_attr_id IN (SELECT "
    "dataset_attr.id FROM dataset_attr WHERE dataset_attr.scope_id IN (SELECT id FROM scopes WHERE uuid IN (?)) AND "
    "((dataset_attr.\"key\" = ? AND dataset_attr.value IN (?, ?)) OR (dataset_attr.\"key\" = ? AND "
    "dataset_attr.value IN (?)))) GROUP BY ds_attr_link.dataset_id HAVING COUNT(DISTINCT (SELECT "
    "dataset_attr.\"key\" FROM dataset_attr WHERE dataset_attr.id = ds_attr_link.dataset_attr_id)) >= ?)")


def page_statements(db, scope, free_text):
    """The statements of one page before the gathering ones, with their parameters."""
    in_scope = "SELECT * FROM datasets WHERE scope_id IN (SELECT id FROM scopes WHERE uuid IN (?)) AND "
    tail = " ORDER BY collected DESC LIMIT ? OFFSET ?"
    if free_text:
        return [(in_scope + "alt_uid = ? AND ranking >= ?" + tail, (scope, "scan sw", 0, 20, 0)),
                (in_scope + "id IN (SELECT rowid FROM datasets_fts WHERE datasets_fts MATCH ?) AND ranking >= ?" + tail,
                 (scope, "scan* sw*", 0, 20, 0))]
    return [(in_scope + "ranking >= ? AND " + ATTRIBUTE_FILTER + tail,
             (scope, 0, scope, "probe", "P1", "P2", "operator", "O3", 2, 20, 0))]


def gathering_statements(page):
    ids = [row[0] for row in page]
    scopes = sorted({row[7] for row in page})
    marks = ", ".join("?" * len(ids))
    return [("SELECT * FROM scopes WHERE id IN (" + ", ".join("?" * len(scopes)) + ")", scopes),
            ("SELECT * FROM files WHERE dataset_id IN (" + marks + ") ORDER BY id", ids),
            ("SELECT * FROM ds_attr_link INNER JOIN dataset_attr ON dataset_attr.id = ds_attr_link.dataset_attr_id "
             "WHERE ds_attr_link.dataset_id IN (" + marks + ")", ids)]


def open_local_db(path):
    import sqlite3

    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    scope = db.execute("SELECT uuid FROM scopes WHERE id = ?", (PAGE_SCOPE,)).fetchone()[0]
    return db, scope


def local_page_case(path, free_text):
    db, scope = open_local_db(path)

    def run():
        page = []
        for sql, params in page_statements(db, scope, free_text):
            page = db.execute(sql, params).fetchall()
            if page:
                break
        if len(page) != 20:
            raise RuntimeError("short page")
        gathered = [db.execute(sql, params).fetchall() for sql, params in gathering_statements(page)]
        return page, gathered

    return run


def local_page_plan(path, free_text):
    """The tables and indexes the page's query plans read from end to end (SCAN steps), each once."""
    db, scope = open_local_db(path)
    statements = page_statements(db, scope, free_text)
    page = []
    for sql, params in statements:
        page = db.execute(sql, params).fetchall()
        if page:
            break
    scans = []
    for sql, params in statements + gathering_statements(page):
        for row in db.execute("EXPLAIN QUERY PLAN " + sql, params):
            step = row[3]
            if step.startswith("SCAN ") and "VIRTUAL TABLE" not in step and step not in scans:
                scans.append(step)
    counts = {name: db.execute(f'SELECT COUNT(*) FROM "{name}"').fetchone()[0]
              for name in ("datasets", "files", "ds_attr_link")}
    return "; ".join(f"{s} ({counts[s.split()[1]]:,} rows)" if s.split()[1] in counts else s for s in scans) or \
        "no scan"


CASES = {
    "fft_complex_pow2": lambda _: fft_case(2**20, False),
    "fft_complex_prime": lambda _: fft_case(PRIME, False),
    "rfft_pow2": lambda _: fft_case(2**20, True),
    "rfft_prime": lambda _: fft_case(PRIME, True),
    "nanmean_axis0": lambda _: reduction_case(np.nanmean, 0),
    "nanmean_axis1": lambda _: reduction_case(np.nanmean, 1),
    "nanmax_axis0": lambda _: reduction_case(np.nanmax, 0),
    "nanmax_axis1": lambda _: reduction_case(np.nanmax, 1),
    "slice_with_step": lambda _: slice_case(),
    "histogram": lambda _: histogram_case(),
    "decimate_whole_line": lambda _: decimate_whole_case(),
    "decimate_zoomed_line": lambda _: decimate_zoomed_case(),
    "heat_map_colours": lambda _: colouring_case(),
    "line_plot_first_render": lambda _: line_plot_case(),
    "line_plot_rerender": lambda _: line_rerender_case(),
    "state_to_line": state_line_case,
    "state_to_heat_map": state_heat_map_case,
    "hdf5_read_whole": lambda p: hdf5_case(p, "whole", False),
    "hdf5_read_strided": lambda p: hdf5_case(p, "whole", True),
    "hdf5_read_chunked": lambda p: hdf5_case(p, "packed", False),
    "hdf5_read_chunked_noisy": lambda p: hdf5_case(p, "packed_noisy", False),
    "local_page_free_text": lambda p: local_page_case(p, True),
    "local_page_filters": lambda p: local_page_case(p, False),
}


def main(argv):
    if len(argv) == 3 and argv[1] == "--write-engine-file":
        write_engine_file(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "--write-hdf5-file":
        write_hdf5_file(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "--plan":
        print(local_page_plan(argv[3], argv[2] == "local_page_free_text"))
        return 0
    if len(argv) < 3 or argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    run = CASES[argv[1]](argv[3] if len(argv) > 3 else None)
    seconds = []
    for _ in range(int(argv[2])):
        start = time.perf_counter()
        result = run()
        seconds.append(time.perf_counter() - start)
        del result
    print(json.dumps(seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
