#!/usr/bin/env python3
"""Runs the benchmark pairs and prints their figures.

Each benchmark is a whole process. The runner reads CLOCK_MONOTONIC just
before it starts the process; the process prints "MARK name <ns>" on the same
clock at the moments of interest (first paint, click, page loaded) and
"VALUE name <number>" for what it measures itself. The peak RSS of a single
process is ru_maxrss from wait4(); the web engine's process tree is summed by
the benchmark program itself (see probe.h).

The two programs of a pair run alternately, A B A B, after one warm-up pair;
per figure the runner prints the median of A, the median of B and the median
of the pair-by-pair ratios A/B.

usage: run.py BUILD_DIR [--pairs N] [--think MS] [--only startup,web,large]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(command, cwd, env, timeout=180):
    with tempfile.TemporaryFile(mode="w+") as out, tempfile.TemporaryFile(mode="w+") as err:
        start = time.monotonic_ns()
        process = subprocess.Popen(command, cwd=cwd, env=env, stdout=out, stderr=err)
        # Reaped here, not by Popen, to get the child's own rusage.
        deadline = time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                process.kill()
                os.wait4(process.pid, 0)
                raise RuntimeError(f"{' '.join(command)} timed out")
            time.sleep(0.005)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        text, errors = out.read(), err.read()
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited with {process.returncode}\n{errors[-3000:]}")
    marks, values = {}, {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[0] == "MARK":
            marks[fields[1]] = (int(fields[2]) - start) / 1e6
        elif len(fields) == 3 and fields[0] == "VALUE":
            values[fields[1]] = float(fields[2])
    values["maxrss_kib"] = float(usage.ru_maxrss)
    if errors.strip() and os.environ.get("BENCH_VERBOSE"):
        sys.stderr.write(errors)
    return marks, values


class Side:
    def __init__(self, label, command, cwd, env):
        self.label, self.command, self.cwd, self.env = label, command, cwd, env


class Benchmark:
    """A pair of programs and the figures taken from each of their runs.

    figures: list of (name, unit, function(marks, values) -> number, goal)
    where goal is a text shown beside the ratio, or None; a goal starting
    with "no ratio" prints no ratio.
    """

    def __init__(self, name, a, b, figures):
        self.name, self.a, self.b, self.figures = name, a, b, figures

    def measure(self, pairs):
        results = {"A": [], "B": []}
        for index in range(pairs + 1):
            for key, side in (("A", self.a), ("B", self.b)):
                marks, values = run(side.command, side.cwd, side.env)
                if index > 0:  # the first pair only warms the caches up
                    results[key].append({name: f(marks, values) for name, _, f, _ in self.figures})
            print(".", end="", flush=True)
        print()
        return results

    def report(self, results):
        print(f"\n{self.name}\n  A: {self.a.label}\n  B: {self.b.label}")
        print(f"  {'figure':<34}{'median A':>12}{'median B':>12}{'median A/B':>12}  goal")
        for name, unit, _, goal in self.figures:
            a = [run[name] for run in results["A"]]
            b = [run[name] for run in results["B"]]
            ratios = [x / y for x, y in zip(a, b) if y] if not (goal or "").startswith("no ratio") else []
            line = f"  {name + ' (' + unit + ')':<34}{statistics.median(a):>12.1f}{statistics.median(b):>12.1f}"
            line += f"{statistics.median(ratios):>12.3f}" if ratios else f"{'-':>12}"
            if unit == "MiB":
                diffs = [x - y for x, y in zip(a, b)]
                line += f"  (A-B {statistics.median(diffs):+.1f} MiB)"
            if goal:
                line += f"  {goal}"
            print(line)
        sys.stdout.flush()


def mark_since(start, end):
    return lambda marks, values: marks[end] - (marks[start] if start else 0.0)


def mib(key):
    return lambda marks, values: values[key] / 1024.0


def ms(key):
    return lambda marks, values: values[key]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--think", type=int, default=1500,
                        help="milliseconds between the first paint and the first click")
    parser.add_argument("--only", default="startup,web,large")
    args = parser.parse_args()

    bench = os.path.join(os.path.abspath(args.build), "bench")
    work = tempfile.mkdtemp(prefix="textbook-bench-")
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    sample_dir = os.path.join(work, "sample")
    large_dir = os.path.join(work, "large")
    for folder, database in ((sample_dir, os.path.join(args.build, "sample", "db.mdb")),
                             (large_dir, os.path.join(bench, "large", "db.mdb"))):
        os.makedirs(folder)
        shutil.copy(database, os.path.join(folder, "db.mdb"))

    base = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    base.pop("QT_QPA_PLATFORM", None)
    # Without DISPLAY, or the offscreen platform would load GLX and its
    # libraries.
    offscreen = {key: value for key, value in base.items() if key not in ("DISPLAY", "XAUTHORITY")}
    offscreen["QT_QPA_PLATFORM"] = "offscreen"
    think = str(args.think)
    textbook = os.path.join(bench, "bench_textbook")
    # The single-window benchmarks run on one CPU. Free to use both, their
    # times swing between two speeds of this shared machine from run to run
    # (ratios from 0.9 to 1.9 in one run); on one CPU they hold steady. The
    # web engine's processes need both.
    one_cpu = ["taskset", "-c", str(os.cpu_count() - 1)]

    benchmarks = {
        "startup": Benchmark(
            "Start-up to the main window's first paint (sample course, offscreen, one CPU)",
            Side("textbook, sample course", one_cpu + [textbook, "startup"], sample_dir, offscreen),
            Side("bare QMainWindow + menu bar + 3-row QTableView", one_cpu + [os.path.join(bench, "bench_bare")], work, offscreen),
            [("first paint", "ms", mark_since(None, "paint"), "goal <= 1.15"),
             ("peak RSS at first paint", "MiB", mib("rss_kib"), "goal <= 1.2")]),
        "web": Benchmark(
            f"Pages in the browser pane (X display; first click {think} ms after the first paint)",
            Side("textbook: click on the lecture's cell", [textbook, "web", think], sample_dir, base),
            Side("bare QWebEngineView created at the click", [os.path.join(bench, "bench_bareweb"), think], work, base),
            [("first paint", "ms", mark_since(None, "paint"), None),
             ("busy right after the first paint", "ms", mark_since("paint", "responsive"), "no ratio: the warm-up"),
             ("first page, click to loaded", "ms", mark_since("click1", "page1"), "goal <= 0.5"),
             ("second page, click to loaded", "ms", mark_since("click2", "page2"), "goal <= 1.1"),
             ("peak RSS, process tree", "MiB", mib("tree_rss_kib"), None)]),
        "large": Benchmark(
            "Large catalogue (offscreen, one CPU)",
            Side("textbook, 100,000 entries per category", one_cpu + [textbook, "large"], large_dir, offscreen),
            Side("textbook, sample course (5 lectures)", one_cpu + [textbook, "large"], sample_dir, offscreen),
            [("first paint", "ms", mark_since(None, "paint"), "goal <= 1.5"),
             ("peak RSS at first paint", "MiB", mib("rss_kib"), "goal: A-B <= 100 MiB"),
             ("peak RSS, whole run", "MiB", mib("maxrss_kib"), None),
             ("scroll to the end, click last row", "ms", ms("click_last_ms"), None),
             ("1,000 row moves down the list", "ms", ms("step_1000_ms"), None),
             ("1,000 row moves among rows 1-5", "ms", ms("step_first5_ms"), "goal ~ 1")]),
    }
    chosen = [name.strip() for name in args.only.split(",") if name.strip()]
    if "web" in chosen and not base.get("DISPLAY"):
        sys.exit("the web engine benchmark needs a display; run under xvfb-run (bench.sh does)")
    print(f"{args.pairs} pairs after one warm-up pair, A B A B; {os.cpu_count()} CPUs, "
          f"load average {os.getloadavg()[0]:.2f}")
    failed = False
    for name in chosen:
        benchmark = benchmarks[name]
        print(f"{name}: ", end="", flush=True)
        try:
            benchmark.report(benchmark.measure(args.pairs))
        except RuntimeError as error:
            print(f"\n{name} failed: {error}")
            failed = True
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
