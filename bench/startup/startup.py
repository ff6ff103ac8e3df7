#!/usr/bin/env python3
"""Start-up to the first window and resident memory at 3 s: Sondrix beside a minimal Qt 6 window.

Every launch is a fresh process (cold); rounds alternate which program goes first. Both programs get the
same preloaded marker (bench_startup_marker), which writes the monotonic clock once the first window has
been exposed and painted; the time is measured from just before the launch. Memory is read from /proc at
3 s after the launch: the resident set of the program and of its whole process tree (the web engine's helper
processes are children). Sondrix runs with a home folder of its own, made for this run and removed after it,
started once before the measured rounds so that every measured start is an ordinary (not a first) start.

The minimal window takes the screen's available size as ours does; "minimal_default_size" is the same program
at Qt's default size (without a window manager it stays there), for reference.

Prints one JSON object: medians over the rounds per program, the ratios ours / minimal, the goals and every
single launch. Needs an X server: an Xvfb of its own unless --display is given.

  bench/startup/startup.py --build BUILD_DIR [--rounds N] [--display :D] [--other LABEL=PROGRAM ...]
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GOAL_FIRST_WINDOW = 1.5
GOAL_RSS = 2.0
MEMORY_AT_S = 3.0
TIMEOUT_S = 30.0


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def descendants(pid):
    children = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                children += [int(c) for c in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        return []
    result = list(children)
    for child in children:
        result += descendants(child)
    return result


def stop(process):
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def launch(command, env, work):
    marker = os.path.join(work, "marker")
    if os.path.exists(marker):
        os.remove(marker)
    env = dict(env, STARTUP_MARKER_FILE=marker)
    start = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        first_window_ns = None
        while time.monotonic_ns() - start < TIMEOUT_S * 1e9:
            if os.path.exists(marker):
                with open(marker) as f:
                    first_window_ns = int(f.read().strip()) - start
                break
            if process.poll() is not None:
                raise RuntimeError(f"{command[0]} ended with {process.returncode} before its first window")
            time.sleep(0.0005)
        if first_window_ns is None:
            raise RuntimeError(f"{command[0]} showed no window within {TIMEOUT_S} s")
        time.sleep(max(0.0, start / 1e9 + MEMORY_AT_S - time.monotonic_ns() / 1e9))
        own = rss_kib(process.pid)
        tree = own + sum(rss_kib(child) for child in descendants(process.pid))
        return {"first_window_ms": first_window_ns / 1e6, "rss_mib": own / 1024, "tree_rss_mib": tree / 1024}
    finally:
        stop(process)


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten",
                             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def median(runs, key):
    return statistics.median(run[key] for run in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--display", help="an X display to use instead of an Xvfb of our own")
    parser.add_argument("--other", action="append", default=[], metavar="LABEL=PROGRAM",
                        help="another build of the program to measure alongside (e.g. before a change)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    marker_lib = os.path.join(build, "bench", "startup", "libbench_startup_marker.so")
    programs = {
        "minimal": [os.path.join(build, "bench", "startup", "bench_startup_minimal_window")],
        "minimal_default_size": [os.path.join(build, "bench", "startup", "bench_startup_minimal_window"),
                                 "--default-size"],
        "sondrix": [os.path.join(build, "src", "app", "sondrix")],
    }
    for other in args.other:
        label, _, program = other.partition("=")
        programs[label] = [os.path.abspath(program)]
    for path in [marker_lib] + [command[0] for command in programs.values()]:
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build bench_startup_minimal_window bench_startup_marker sondrix")

    xvfb = None
    display = args.display
    if display is None:
        xvfb, display = start_xvfb()
    work = tempfile.mkdtemp(prefix="sondrix-startup-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", LD_PRELOAD=marker_lib, HOME=home,
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=work)
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        for name in programs:
            if name.startswith("minimal"):
                continue
            launch(programs[name], env, work)  # a first start makes the stores
        runs = {name: [] for name in programs}
        for round_index in range(args.rounds):
            order = list(programs) if round_index % 2 == 0 else list(reversed(programs))
            for name in order:
                runs[name].append(launch(programs[name], env, work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()

    keys = ["first_window_ms", "rss_mib", "tree_rss_mib"]
    result = {name: {key: round(median(runs[name], key), 1) for key in keys} for name in programs}
    # Judged against the window of our size; the default-size window is shown for reference.
    def ratios(name):
        return {key: round(result[name][key] / result["minimal"][key], 2) for key in keys}

    ratio = ratios("sondrix")
    result.update({
        "rounds": args.rounds,
        "ratio": ratio,
        "goal": {"first_window_ms": GOAL_FIRST_WINDOW, "rss_mib": GOAL_RSS},
        "met": {"first_window_ms": ratio["first_window_ms"] <= GOAL_FIRST_WINDOW,
                "rss_mib": ratio["rss_mib"] <= GOAL_RSS},
        "other_ratios": {label: ratios(label) for label in programs if label not in ("sondrix", "minimal",
                                                                                       "minimal_default_size")},
        "runs": runs,
    })
    print(json.dumps(result))


if __name__ == "__main__":
    main()
