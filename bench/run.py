#!/usr/bin/env python3
"""Runs the benchmark pairs and prints their figures.

Each benchmark is a whole process. The runner reads CLOCK_MONOTONIC just
before it starts the process; the process prints "MARK name <ns>" on the same
clock at the moments of interest (first paint, click, page loaded) and
"VALUE name <number>" for what it measures itself. The peak RSS of a single
process is ru_maxrss from wait4(); the web engine's process tree is summed by
the benchmark program itself (see probe.h).

The programs of a benchmark run in turn, A B A B (or A B C D A B C D),
after one warm-up round; per figure the runner prints the median of the
measured side, the median of its baseline, the median of the round-by-round
ratios (each round's figure over the same round's baseline) and their
spread, the smallest and the largest of those ratios. The median of the
ratios is not the ratio of the two medians, so the columns need not divide
exactly.

Every run gets an empty settings folder of its own (XDG_CONFIG_HOME), so
that no run opens the page a run before it stopped at; a side may prepare
it with a command of its own, run before the timed run and not timed. The
figures also go to BUILD_DIR/bench.json, from which --readme
(or bench/readme_table.py) rewrites the README's table.

The server benchmarks (server, server-large, server-web, classroom) start a
PostgreSQL server of their own (initdb in a folder under /tmp, a Unix socket
only, local trust, superuser textbook_admin), publish the courses into it
with `textbook --publish`, and stop and remove it at the end; they fail when
it cannot start.

The import benchmarks (import, package) bring courses made by other
programs in: a generated SCORM package of 2,000 pages imported against unzip
of the same file, and an EPUB book and a CHM opened directly against the same
course already converted.

usage: run.py BUILD_DIR [--pairs N] [--think MS]
              [--only startup,startup-x,second,web,restored,large,search,import,package,server,server-large,server-web,classroom,formulas]
              [--readme [README.md]]
"""
import argparse
import json
import os
import pwd
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zipfile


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
        wall_ms = (time.monotonic_ns() - start) / 1e6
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
    values["wall_ms"] = wall_ms
    if errors.strip() and os.environ.get("BENCH_VERBOSE"):
        sys.stderr.write(errors)
    return marks, values


class Side:
    """A program of a benchmark. `prepare`, if given, runs before each of its
    runs with the same folder and settings, untimed."""

    def __init__(self, label, command, cwd, env, prepare=None):
        self.label, self.command, self.cwd, self.env, self.prepare = label, command, cwd, env, prepare


class Compare:
    """One line of the report: a figure of side `subject` against side
    `baseline`, with a goal text or None; no baseline prints no ratio."""

    def __init__(self, text, subject, baseline=None, goal=None):
        self.text, self.subject, self.baseline, self.goal = text, subject, baseline, goal


class Benchmark:
    """Programs run in turn (A B C A B C ...) and the figures taken from each
    of their runs.

    sides: {key: Side}; figures: list of (name, unit, function(marks, values)
    -> number, [Compare...]). A figure a side does not give (a missing mark)
    is left out for that side.
    """

    def __init__(self, key, title, sides, figures, pairs=None):
        self.key, self.title, self.sides, self.figures = key, title, sides, figures
        self.pairs = pairs  # rounds of its own, for a benchmark of long runs

    def measure(self, pairs):
        pairs = self.pairs or pairs
        results = {key: [] for key in self.sides}
        for index in range(pairs + 1):
            for key, side in self.sides.items():
                with tempfile.TemporaryDirectory(prefix="textbook-config-") as config:
                    env = dict(side.env, XDG_CONFIG_HOME=config)
                    if side.prepare:
                        run(side.prepare, side.cwd, env)
                    marks, values = run(side.command, side.cwd, env)
                if index > 0:  # the first round only warms the caches up
                    figures = {}
                    for name, _, f, _ in self.figures:
                        try:
                            figures[name] = f(marks, values)
                        except KeyError:
                            pass
                    results[key].append(figures)
            print(".", end="", flush=True)
        print()
        return results

    def rows(self, results):
        """The report's lines: medians, the median of the round-by-round
        ratios subject/baseline and their spread."""
        rows = []
        for name, unit, _, compares in self.figures:
            for compare in compares:
                a = [run[name] for run in results[compare.subject]]
                row = {"figure": name, "text": compare.text, "unit": unit, "goal": compare.goal,
                       "subject": self.sides[compare.subject].label, "a": statistics.median(a)}
                if compare.baseline:
                    b = [run[name] for run in results[compare.baseline]]
                    ratios = [x / y for x, y in zip(a, b) if y]
                    row.update(baseline=self.sides[compare.baseline].label, b=statistics.median(b))
                    if ratios:
                        row.update(ratio=statistics.median(ratios), min=min(ratios), max=max(ratios))
                    if unit == "MiB":
                        row["diff"] = statistics.median([x - y for x, y in zip(a, b)])
                rows.append(row)
        return rows

    def report(self, rows):
        print(f"\n{self.title}")
        for key, side in self.sides.items():
            print(f"  {key}: {side.label}")
        print(f"  {'figure':<52}{'median':>10}{'baseline':>10}{'ratio':>8}  {'min-max':<13}goal")
        for row in rows:
            line = f"  {row['text'] + ' (' + row['unit'] + ')':<52}{row['a']:>10.1f}"
            line += f"{row['b']:>10.1f}" if "b" in row else f"{'-':>10}"
            if "ratio" in row:
                line += f"{row['ratio']:>8.2f}  {row['min']:.2f}-{row['max']:.2f}".ljust(23)
            else:
                line += f"{'-':>8}  {'':<13}"
            if "diff" in row:
                line += f"(A-B {row['diff']:+.1f} MiB) "
            if row["goal"]:
                line += row["goal"]
            print(line.rstrip())
        sys.stdout.flush()


class PgServer:
    """A throwaway PostgreSQL server: a cluster made by initdb in a folder
    under /tmp, listening on a Unix socket there only (its port number names
    the socket), local trust, the superuser textbook_admin. Run as root, the
    server runs as the user postgres, since it refuses root."""

    superuser = "textbook_admin"

    def __init__(self):
        root = "/usr/lib/postgresql"
        versions = sorted((entry for entry in (os.listdir(root) if os.path.isdir(root) else [])
                           if os.path.exists(os.path.join(root, entry, "bin", "postgres"))),
                          key=lambda entry: [int(part) for part in entry.split(".") if part.isdigit()])
        if not versions:
            raise RuntimeError("no PostgreSQL server installed (/usr/lib/postgresql/*/bin/postgres; package postgresql)")
        self.bin = os.path.join(root, versions[-1], "bin")
        self.as_user = {}
        self.dir = tempfile.mkdtemp(prefix="textbook-bench-pg-", dir="/tmp")
        if os.geteuid() == 0:
            try:
                user = pwd.getpwnam("postgres")
            except KeyError:
                raise RuntimeError("running as root, and there is no user postgres to run the server as")
            os.chown(self.dir, user.pw_uid, user.pw_gid)
            self.as_user = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
        self.env = {key: value for key, value in os.environ.items() if not key.startswith("PG")}
        self.port = self.free_port()
        self.log = os.path.join(self.dir, "server.log")
        data = os.path.join(self.dir, "data")
        self.tool(["initdb", f"--pgdata={data}", f"--username={self.superuser}", "--auth-local=trust",
                   "--auth-host=reject", "--encoding=UTF8", "--no-locale", "--no-sync"])
        # A classroom of 100 students and more, each with a connection.
        self.tool(["pg_ctl", "-D", data, "-l", self.log, "-w", "-t", "60", "-o",
                   f"-k {self.dir} -p {self.port} -c listen_addresses='' -c max_connections=250", "start"])

    def tool(self, command, check=True):
        result = subprocess.run([os.path.join(self.bin, command[0])] + command[1:], cwd=self.dir, env=self.env,
                                capture_output=True, text=True, timeout=180, **self.as_user)
        if check and result.returncode != 0:
            raise RuntimeError(f"PostgreSQL server for the benchmarks: {command[0]} failed:\n{result.stdout}{result.stderr}"
                               f"{self.log_tail()}")
        return result

    def log_tail(self):
        try:
            with open(self.log) as f:
                return "".join(f.readlines()[-20:])
        except OSError:
            return ""

    def free_port(self):
        first = 20000 + os.getpid() % 20000
        for i in range(20000):
            port = 20000 + (first - 20000 + i) % 20000
            if not any(os.path.exists(os.path.join(folder, f".s.PGSQL.{port}")) for folder in ("/tmp", "/var/run/postgresql")):
                return port
        raise RuntimeError("PostgreSQL server for the benchmarks: no free port number")

    def uri(self, user, database):
        quote = lambda text: urllib.parse.quote(text, safe="")
        return f"postgresql://{quote(user)}@/{quote(database)}?host={quote(self.dir)}&port={self.port}"

    def sql(self, statement, database="postgres"):
        result = subprocess.run([os.path.join(self.bin, "psql"), "-h", self.dir, "-p", str(self.port), "-U", self.superuser, "-d", database,
                                 "-v", "ON_ERROR_STOP=1", "-Atc", statement],
                                env=self.env, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise RuntimeError(f"psql: {statement}: {result.stderr}")
        return result.stdout

    def stop(self):
        self.tool(["pg_ctl", "-D", os.path.join(self.dir, "data"), "-m", "fast", "-w", "stop"], check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


class Classroom(Benchmark):
    """The classroom benchmark: besides its rows, a table of every figure at
    each number of students (medians of the rounds)."""

    columns = [("steps_per_s", "steps/s"), ("open_p50_ms", "open p50"), ("open_p95_ms", "open p95"),
               ("page_p50_ms", "page p50"), ("page_p95_ms", "page p95"), ("test_p50_ms", "test p50"),
               ("test_p95_ms", "test p95"), ("errors", "errors"), ("lost", "lost"), ("doubled", "doubled"),
               ("changes", "changes"), ("unheard", "unheard"), ("reach_p50_ms", "reach p50"),
               ("reach_p95_ms", "reach p95"), ("server_cpu_ms", "server CPU ms")]

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        # Every value kept from each run, for the table; no line of their own.
        self.figures = self.figures + [(column, "", ms(column), []) for column, _ in [("students", "")] + self.columns]

    def rows(self, results):
        self.table = []
        for key, runs in results.items():
            line = {"students": int(runs[0]["students"])}
            for column, _ in self.columns:
                values = [run[column] for run in runs if column in run]
                if values:
                    line[column] = statistics.median(values)
            self.table.append(line)
        return super().rows(results)

    def report(self, rows):
        super().report(rows)
        print(f"\n  {'students':>9}" + "".join(f"{title:>14}" for _, title in self.columns))
        for line in self.table:
            print(f"  {line['students']:>9}" + "".join(f"{line.get(column, float('nan')):>14.1f}" for column, _ in self.columns))
        sys.stdout.flush()


def machine():
    """What the figures were measured on."""
    def first(path, key):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(key):
                        return line.split(":", 1)[1].strip()
        except OSError:
            pass
        return "unknown"
    try:
        commit = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        commit = "unknown"
    memory_kib = first("/proc/meminfo", "MemTotal").split()[0]
    return {"cpus": os.cpu_count(), "cpu": first("/proc/cpuinfo", "model name"),
            "memory_gib": round(int(memory_kib) / 1024 / 1024, 1) if memory_kib.isdigit() else None,
            "load": round(os.getloadavg()[0], 2), "commit": commit,
            "date": time.strftime("%Y-%m-%d")}


def mark_since(start, end):
    return lambda marks, values: marks[end] - (marks[start] if start else 0.0)


def mib(key):
    return lambda marks, values: values[key] / 1024.0


def ms(key):
    return lambda marks, values: values[key]

server_rows = ("server", "server-large", "server-web", "classroom")


def server_benchmarks(pg, build, work, sample_dir, large_dir, base, offscreen, one_cpu, think, chosen):
    """The server's rows: the sample course and the large catalogue published
    into databases of `pg` (those the `chosen` rows read), read by a student's
    login role."""
    bench = os.path.join(os.path.abspath(build), "bench")
    textbook = os.path.join(bench, "bench_textbook")
    classroom = os.path.join(bench, "bench_classroom")
    # Each published from a folder with its pages, as a teacher publishes.
    for database, folder, rows in (("course_sample", sample_dir, ("server", "server-web")),
                                   ("course_large", large_dir, ("server-large",)), ("course_class", sample_dir, ("classroom",))):
        if not any(name in chosen for name in rows):
            continue
        published = os.path.join(work, "publish-" + database)
        os.makedirs(published)
        shutil.copy(os.path.join(folder, "db.mdb"), os.path.join(published, "db.mdb"))
        os.symlink(os.path.join(bench, "html"), os.path.join(published, "html"))
        pg.sql(f"CREATE DATABASE {database}")
        run([os.path.join(os.path.abspath(build), "textbook"), "--publish", published, pg.uri(pg.superuser, database)],
            work, offscreen, timeout=900)
    pg.sql("CREATE ROLE bench_reader LOGIN IN ROLE textbook_student")
    sample = pg.uri("bench_reader", "course_sample")
    large = pg.uri("bench_reader", "course_large")

    def cache(name, env):
        return dict(env, XDG_CACHE_HOME=os.path.join(work, "cache-" + name))

    # A cold side's cache is emptied before each of its runs; a warm side's
    # is filled by its first run (the warm-up round) and kept.
    def emptied(name):
        return ["rm", "-rf", os.path.join(work, "cache-" + name)]

    folder_label = "textbook, sample course folder (SQLite)"
    students = (1, 10, 50, 100)
    return {
        "server": Benchmark(
            "server", "Sample course on a local PostgreSQL server (offscreen, program on one CPU)",
            {"F": Side(folder_label, one_cpu + [textbook, "startup"], sample_dir, offscreen),
             "W": Side("textbook, the same course on the server, cache warm", one_cpu + [textbook, sample, "startup"],
                       work, cache("startup-warm", offscreen)),
             "C": Side("textbook, the same course on the server, cache empty", one_cpu + [textbook, sample, "startup"],
                       work, cache("startup-cold", offscreen), prepare=emptied("startup-cold"))},
            [("first paint", "ms", mark_since(None, "paint"),
              [Compare("start-up to first paint, server, cache warm", "W", "F", "goal <= 1.2"),
               Compare("start-up to first paint, server, cache empty", "C", "F")]),
             ("rss", "MiB", mib("rss_kib"),
              [Compare("peak RSS at first paint, server, cache warm", "W", "F")])]),
        "server-large": Benchmark(
            "server-large", "Large catalogue on a local PostgreSQL server (offscreen, program on one CPU)",
            {"S": Side("textbook, 100,000 entries per category on the server, cache warm",
                       one_cpu + [textbook, large, "large"], work, cache("large", offscreen)),
             "Q": Side("textbook, 100,000 entries per category, course folder (SQLite)",
                       one_cpu + [textbook, "large"], large_dir, offscreen)},
            [("first paint", "ms", mark_since(None, "paint"),
              [Compare("start-up, 100,000 entries per category, server vs folder", "S", "Q", "goal <= 1.5")]),
             ("rss", "MiB", mib("rss_kib"),
              [Compare("peak RSS at first paint, server vs folder", "S", "Q")]),
             ("click last", "ms", ms("click_last_ms"),
              [Compare("scroll to the end, click the last row", "S", "Q")]),
             ("step", "ms", ms("step_1000_ms"),
              [Compare("1,000 row moves down the list", "S", "Q")])]),
        "server-web": Benchmark(
            "server-web", f"First page of a lecture, course on a local PostgreSQL server (Xvfb; click {think} ms after the first paint)",
            {"F": Side(folder_label, [textbook, "web", think], sample_dir, base),
             "C": Side("textbook, server, cache empty at start", [textbook, sample, "web", think], work,
                       cache("web-cold", base), prepare=emptied("web-cold")),
             "W": Side("textbook, server, cache warm", [textbook, sample, "web", think], work, cache("web-warm", base))},
            [("page1", "ms", mark_since("click1", "page1"),
              [Compare("first page, click to loaded, server, cache empty", "C", "F", "goal <= 1.5"),
               Compare("first page, click to loaded, server, cache warm", "W", "F", "goal <= 1.05")]),
             ("paint", "ms", mark_since(None, "paint"),
              [Compare("start-up to first paint, server, cache empty", "C", "F"),
               Compare("start-up to first paint, server, cache warm", "W", "F")])]),
        "classroom": Classroom(
            "classroom", "A classroom on one course on a local PostgreSQL server: each student opens the course, "
                         "reads 20 pages from the server, finishes a test; a teacher adds an entry every second",
            {f"C{n}": Side(f"{n} student{'s' if n > 1 else ''} at once", [classroom, pg.dir, str(pg.port), "course_class", str(n)],
                           work, offscreen) for n in students},
            [("steps/s", "steps/s", ms("steps_per_s"),
              [Compare(f"throughput, {n} students vs 1", f"C{n}", "C1") for n in students[1:]]),
             ("open p95", "ms", ms("open_p95_ms"),
              [Compare(f"open the course, p95, {n} students vs 1", f"C{n}", "C1") for n in students[1:]]),
             ("page p95", "ms", ms("page_p95_ms"),
              [Compare(f"one page from the server, p95, {n} students vs 1", f"C{n}", "C1") for n in students[1:]]),
             ("test p95", "ms", ms("test_p95_ms"),
              [Compare(f"result of a test stored, p95, {n} students vs 1", f"C{n}", "C1") for n in students[1:]]),
             ("reach p95", "ms", ms("reach_p95_ms"),
              [Compare(f"teacher's change heard, p95, {n} students vs 1", f"C{n}", "C1",
                       "goal <= 2000 ms" if n == 100 else None) for n in students[1:]]),
             ("open p50", "ms", ms("open_p50_ms"), [Compare("open the course, p50, 100 students vs 1", "C100", "C1")]),
             ("page p50", "ms", ms("page_p50_ms"), [Compare("one page, p50, 100 students vs 1", "C100", "C1")]),
             ("test p50", "ms", ms("test_p50_ms"), [Compare("result stored, p50, 100 students vs 1", "C100", "C1")]),
             ("reach p50", "ms", ms("reach_p50_ms"), [Compare("teacher's change heard, p50, 100 students vs 1", "C100", "C1")]),
             ("cpu", "ms", lambda marks, values: values["server_cpu_ms"] / values["students"],
              [Compare("server CPU per student (its server process), 100 students vs 1", "C100", "C1")]),
             ("errors", "count", ms("errors"), [Compare("errors, 100 students", "C100", None, "goal 0")]),
             ("lost", "count", ms("lost"), [Compare("results lost, 100 students", "C100", None, "goal 0")]),
             ("doubled", "count", ms("doubled"), [Compare("results doubled, 100 students", "C100", None, "goal 0")]),
             ("unheard", "count", ms("unheard"), [Compare("teacher's changes not heard within 4 s, 100 students", "C100", None, "goal 0")])],
            pairs=2),
    }


fixture_packages = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "fixtures", "packages")


def package_courses(work):
    """The packages the package benchmark opens, each with the folder its
    converted course is kept in."""
    return [(os.path.join(fixture_packages, name), os.path.join(work, "converted-" + name))
            for name in ("accessible_epub_3.epub", "example.chm")]


def import_benchmarks(build, work, base, offscreen, one_cpu):
    """Courses made by other programs: a SCORM package imported, and EPUB
    and CHM files opened directly."""
    bench = os.path.join(os.path.abspath(build), "bench")
    textbook = os.path.join(bench, "bench_textbook")
    package = os.path.join(bench, "import", "package.zip")
    imported, unzipped = os.path.join(work, "imported"), os.path.join(work, "unzipped")
    (epub, epub_course), (chm, chm_course) = package_courses(work)

    def cache(name):
        return dict(base, XDG_CACHE_HOME=os.path.join(work, "cache-" + name))

    def emptied(name):
        return ["rm", "-rf", os.path.join(work, "cache-" + name)]

    def opened(label, file, converted, name):
        return {f"{name}1": Side(f"textbook {label}, opened directly, cache empty", [textbook, file, "web", "0"], work,
                                 cache(name + "-first"), prepare=emptied(name + "-first")),
                f"{name}2": Side(f"textbook {label}, opened directly, converted copy in the cache",
                                 [textbook, file, "web", "0"], work, cache(name + "-after")),
                f"{name}F": Side(f"textbook, the same course already converted, as a folder", [textbook, converted, "web", "0"],
                                 work, cache(name + "-folder"))}

    page1 = mark_since(None, "page1")
    return {
        "import": Benchmark(
            "import", "Import of a SCORM 1.2 package of 2,000 pages (about 100 MB of pages; offscreen, one CPU; 3 rounds)",
            {"I": Side("textbook --import package.zip into a new course folder", one_cpu + [
                os.path.join(os.path.abspath(build), "textbook"), "--import", package, imported], work, offscreen,
                prepare=["rm", "-rf", imported]),
             "U": Side("unzip -q of the same file into the same folder", one_cpu + ["unzip", "-q", package, "-d", unzipped],
                       work, offscreen, prepare=["rm", "-rf", unzipped])},
            [("wall", "ms", ms("wall_ms"), [Compare("import, whole process, vs unzip", "I", "U", "goal <= 1.5")])],
            pairs=3),
        "package": Benchmark(
            "package", "A book or help file opened directly: start-up to its first page loaded (Xvfb)",
            dict(**opened("EPUB (accessible_epub_3.epub, 4 MB)", epub, epub_course, "E"),
                 **opened("CHM (example.chm)", chm, chm_course, "C")),
            [("page1 from start", "ms", page1,
              [Compare("EPUB opened directly, first time, vs converted", "E1", "EF", "goal <= 2.0"),
               Compare("EPUB opened directly, after, vs converted", "E2", "EF", "goal <= 1.1"),
               Compare("CHM opened directly, first time, vs converted", "C1", "CF", "goal <= 2.0"),
               Compare("CHM opened directly, after, vs converted", "C2", "CF", "goal <= 1.1")])],
            pairs=5),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--think", type=int, default=1500,
                        help="milliseconds between the first paint and the first click")
    parser.add_argument("--only", default="startup,startup-x,second,web,restored,large,search,import,package,server,server-large,server-web,classroom,formulas,notes")
    parser.add_argument("--readme", nargs="?", const=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "README.md"),
                        help="rewrite the README's table from the figures (the project's README when no file is given)")
    args = parser.parse_args()

    bench = os.path.join(os.path.abspath(args.build), "bench")
    work = tempfile.mkdtemp(prefix="textbook-bench-")
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    sample_dir = os.path.join(work, "sample")
    large_dir = os.path.join(work, "large")
    search_dir = os.path.join(work, "search")
    for folder, database in ((sample_dir, os.path.join(args.build, "sample", "db.mdb")),
                             (large_dir, os.path.join(bench, "large", "db.mdb")),
                             (search_dir, os.path.join(bench, "search", "db.mdb"))):
        os.makedirs(folder)
        # A run of some rows (--only) may not have built every course.
        if os.path.exists(database):
            shutil.copy(database, os.path.join(folder, "db.mdb"))

    base = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    base.pop("QT_QPA_PLATFORM", None)
    # Without DISPLAY, or the offscreen platform would load GLX and its
    # libraries.
    offscreen = {key: value for key, value in base.items() if key not in ("DISPLAY", "XAUTHORITY")}
    offscreen["QT_QPA_PLATFORM"] = "offscreen"
    think = str(args.think)
    textbook = os.path.join(bench, "bench_textbook")
    bare = os.path.join(bench, "bench_bare")
    bareweb = os.path.join(bench, "bench_bareweb")
    # The single-window benchmarks run on one CPU. Free to use both, their
    # times swing between two speeds of this shared machine from run to run
    # (ratios from 0.9 to 1.9 in one run); on one CPU they hold steady. The
    # web engine's processes need both.
    one_cpu = ["taskset", "-c", str(os.cpu_count() - 1)]
    bare_label = "bare QMainWindow + menu bar + 3-row QTableView"
    restored_page = "lectures/lecture1.html"

    def startup(key, title, env):
        return Benchmark(key, title, {
            "A": Side("textbook, sample course", one_cpu + [textbook, "startup"], sample_dir, env),
            "B": Side(bare_label, one_cpu + [bare], work, env)},
            [("first paint", "ms", mark_since(None, "paint"),
              [Compare("start-up to first paint", "A", "B", "goal <= 1.15")]),
             ("rss", "MiB", mib("rss_kib"),
              [Compare("peak RSS at first paint", "A", "B", "goal <= 1.2")])])

    # The search benchmarks' course: its pages and queries stay where the
    # build made them; each index is made in the work folder.
    search_html = os.path.join(bench, "search", "html")
    search_queries = os.path.join(bench, "search", "queries.txt")
    search_db = os.path.join(search_dir, "db.mdb")
    searcher = os.path.join(bench, "bench_search")
    search_cache = dict(offscreen, XDG_CACHE_HOME=os.path.join(work, "cache"))

    benchmarks = {
        "startup": startup("startup", "Start-up to the main window's first paint (sample course, offscreen, one CPU)", offscreen),
        "startup-x": startup("startup-x", "Start-up to the main window's first paint (sample course, Xvfb, one CPU)", base),
        "second": Benchmark(
            "second", "Memory up to one second after the first paint (Xvfb, process tree)",
            {"A": Side("textbook, sample course", [textbook, "second"], sample_dir, base),
             "B": Side(bare_label, [bare, "second"], work, base),
             "P": Side("bare QWebEngineView showing the first lecture, to 1 s after it loaded", [bareweb, "page"], work, base),
             "L": Side("textbook, its warm-up 1 s after the first paint", [textbook, "second", "1000"], sample_dir, base)},
            [("tree rss", "MiB", mib("tree_rss_kib"),
              [Compare("peak RSS up to 1 s after first paint, vs a web view showing a page", "A", "P", "goal <= 1.0"),
               Compare("peak RSS up to 1 s after first paint, vs bare widgets", "A", "B"),
               Compare("the same, warm-up 1 s after paint, vs a web view showing a page", "L", "P")])]),
        "web": Benchmark(
            "web", f"Pages in the browser pane (Xvfb; first click {think} ms after the first paint)",
            {"T": Side("textbook: click on the lecture's cell", [textbook, "web", think], sample_dir, base),
             "C": Side("bare QWebEngineView made at the click (cold), drawn in software", [bareweb, think], work, base),
             "W": Side("bare QWebEngineView warmed up at the first paint", [bareweb, think, "0"], work, base),
             "I": Side("bare QWebEngineView warmed up 1 s after the first paint", [bareweb, think, "1000"], work, base),
             "L": Side("textbook, its warm-up 1 s after the first paint", [textbook, "web", think, "1000"], sample_dir, base)},
            [("busy", "ms", ms("busy_ms"),
              [Compare("window busy, first paint to warm-up end", "T", "W")]),
             ("longest", "ms", ms("longest_busy_ms"),
              [Compare("longest single freeze in it", "T", "W", "goal <= 50 ms")]),
             ("warm", "ms", mark_since("paint", "warmed"),
              [Compare("warm-up end after first paint", "T", "W")]),
             ("page1", "ms", mark_since("click1", "page1"),
              [Compare("first page, click to loaded, vs cold engine", "T", "C", "goal <= 0.4"),
               Compare("first page, click to loaded, vs warmed engine", "T", "W"),
               Compare("first page, engine warmed 1 s after paint, vs at paint", "I", "W"),
               Compare("first page, textbook warmed 1 s after paint, vs at paint", "L", "T")]),
             ("page2", "ms", mark_since("click2", "page2"),
              [Compare("second page, click to loaded", "T", "W", "goal <= 1.1")]),
             ("tree", "MiB", mib("tree_rss_kib"),
              [Compare("peak RSS of the process tree, pages open", "T", "C")])]),
        "restored": Benchmark(
            "restored", "The page the last run stopped at (Xvfb; sample course)",
            {"R": Side("textbook, started at lectures/lecture1.html", [textbook, "restored", restored_page], sample_dir, base,
                       prepare=[textbook, "remember", restored_page]),
             "Z": Side("textbook, nothing kept: the lecture's cell clicked at the first paint", [textbook, "web", "0"],
                       sample_dir, base)},
            [("paint", "ms", mark_since(None, "paint"),
              [Compare("start-up to first paint", "R", "Z")]),
             ("page1 from start", "ms", mark_since(None, "page1"),
              [Compare("first page, start-up to loaded", "R", "Z", "goal <= 1.2")])]),
        "large": Benchmark(
            "large", "Large catalogue (offscreen, one CPU)",
            {"A": Side("textbook, 100,000 entries per category", one_cpu + [textbook, "large"], large_dir, offscreen),
             "B": Side("textbook, sample course (5 lectures)", one_cpu + [textbook, "large"], sample_dir, offscreen)},
            [("first paint", "ms", mark_since(None, "paint"),
              [Compare("start-up, 100,000 entries per category", "A", "B", "goal <= 1.5")]),
             ("rss", "MiB", mib("rss_kib"),
              [Compare("peak RSS at first paint, 100,000 entries", "A", "B", "goal: A-B <= 100 MiB")]),
             ("maxrss", "MiB", mib("maxrss_kib"),
              [Compare("peak RSS, whole run, 100,000 entries", "A", "B")]),
             ("click last", "ms", ms("click_last_ms"),
              [Compare("scroll to the end, click the last row", "A", "B")]),
             ("step", "ms", ms("step_1000_ms"),
              [Compare("1,000 row moves down the list", "A", "B")]),
             ("step5", "ms", ms("step_first5_ms"),
              [Compare("1,000 row moves among rows 1-5", "A", "B", "goal ~ 1")])]),
        "search": Benchmark(
            "search", "Course search (2,000 generated pages of Russian, about 100 MB; offscreen, one CPU; 3 rounds)",
            {"X": Side("textbook: full index build", one_cpu + [searcher, "build", search_db, search_html,
                                                                 os.path.join(work, "index-built")], search_dir, offscreen),
             "O": Side("omindex (xapian-omega), Russian stemming and spelling", one_cpu + [
                 "omindex", "--overwrite", "-S", "-s", "russian", "--db", os.path.join(work, "index-omega"),
                 "--url", "/", search_html], search_dir, offscreen),
             "K": Side("textbook: index re-checked, nothing changed", one_cpu + [
                 searcher, "recheck", search_db, search_html, os.path.join(work, "index-kept")], search_dir, offscreen),
             "Q": Side("textbook: last key typed in the search field to the results list drawn",
                       one_cpu + [textbook, "search", search_queries, search_html], search_dir, search_cache,
                       prepare=[textbook, "index", search_html]),
             "G": Side("grep -ril WORD over the pages", one_cpu + [searcher, "grep", search_queries, search_html],
                       search_dir, offscreen)},
            [("wall", "ms", ms("wall_ms"),
              [Compare("index build, whole process", "X", "O", "goal <= 1.0")]),
             ("index", "ms", lambda marks, values: values["recheck_ms"] if "recheck_ms" in values else values["build_ms"],
              [Compare("re-check at start vs a full build", "K", "X", "goal <= 0.05")]),
             ("query", "ms", ms("query_ms"),
              [Compare("query, median of 50 (1-3 words)", "Q", "G", "goal <= 0.02, and <= 30 ms")])],
            pairs=3),
    }
    benchmarks.update(import_benchmarks(args.build, work, base, offscreen, one_cpu))
    chosen = [name.strip() for name in args.only.split(",") if name.strip()]
    if "formulas" in chosen:
        benchmarks["formulas"] = formula_benchmark(bench, work, sample_dir, textbook, think, base)
    if "notes" in chosen:
        benchmarks["notes"] = notes_benchmark(bench, work, sample_dir, textbook, think, base, offscreen, one_cpu)
    if "package" in chosen:
        # The courses the packages become, converted once, untimed.
        for package, folder in package_courses(work):
            run([os.path.join(os.path.abspath(args.build), "textbook"), "--import", package, folder], work, offscreen, timeout=600)
    server = None
    try:
        if any(name in chosen for name in server_rows):
            print("starting a PostgreSQL server and publishing the courses", flush=True)
            server = PgServer()
            benchmarks.update(server_benchmarks(server, args.build, work, sample_dir, large_dir, base, offscreen,
                                                one_cpu, think, chosen))
    except (RuntimeError, subprocess.SubprocessError) as error:
        print(f"the server benchmarks failed: {error}")
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
        return 1
    try:
        return measure_all(args, benchmarks, chosen, work)
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


# The page that says when its formulas are drawn (bench_textbook formulas):
# its title becomes "drawn" once `drawn` (a script expression) holds.
def drawn_script(drawn):
    return ("<script>function drawn(){return %s}"
            "function check(o){if(drawn()){document.title='drawn';if(o)o.disconnect();}}"
            "new MutationObserver(function(m,o){check(o)}).observe(document.documentElement,{childList:true,subtree:true});"
            "</script>" % drawn)


# Drawn as the reader sees it: every paragraph in the window holds its
# formula (the ones further down are drawn afterwards, while the reader
# reads).
visible_drawn = ("Array.prototype.every.call(document.querySelectorAll('p'),function(p){var r=p.getBoundingClientRect();"
                 "return r.top>=innerHeight||r.bottom<=0||p.querySelector('.katex')})"
                 "&&!!document.querySelector('p .katex')")


# The sample course with its first lecture replaced by `page`.
def formula_course(bench, work, sample_dir, name, page):
    folder = os.path.join(work, name)
    shutil.copytree(os.path.join(bench, "html"), os.path.join(folder, "html"))
    shutil.copy(os.path.join(sample_dir, "db.mdb"), os.path.join(folder, "db.mdb"))
    with open(os.path.join(folder, "html", "lectures", "lecture1.html"), "w", encoding="utf-8") as f:
        f.write(page)
    return folder


def formula_benchmark(bench, work, sample_dir, textbook, think, base):
    tex = "".join(f"<p>Формула {i}: \\(\\sum_{{k=1}}^{{{i}}} k^2 = \\frac{{{i}({i}+1)(2\\cdot {i}+1)}}{{6}}\\)</p>"
                  for i in range(500))
    tex_page = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>500 формул</title>"
                + drawn_script(visible_drawn) + "</head><body>" + tex + "</body></html>")
    with zipfile.ZipFile(os.path.join(fixture_packages, "linear-algebra.epub")) as epub:
        chapter = epub.read("EPUB/xhtml/fcla-xml-2.30li9.xhtml").decode("utf-8")
    chapter = chapter.replace("</head>", drawn_script("document.querySelectorAll('.mjx-chtml').length>=%d" % chapter.count("<math ")) + "</head>", 1)
    tex_course = formula_course(bench, work, sample_dir, "formulas-tex", tex_page)
    math_course = formula_course(bench, work, sample_dir, "formulas-math", chapter)
    off = dict(base, TEXTBOOK_FORMULAS="0")
    return Benchmark(
        "formulas", f"Formulas in the browser pane (Xvfb; first click {think} ms after the first paint)",
        {"F": Side("textbook: 500 TeX formulas, click to those in the window drawn", [textbook, tex_course, "formulas", think], work, base),
         "N": Side("the same page, formulas off (TEXTBOOK_FORMULAS=0), click to loaded",
                   [textbook, tex_course, "formulas", think], work, off),
         "D": Side("textbook: sample course, first lecture (no formulas), with the detector", [textbook, "web", think],
                   sample_dir, base),
         "O": Side("the same, formulas off", [textbook, "web", think], sample_dir, off),
         "M": Side("textbook: linear-algebra.epub chapter (77 MathML formulas), click to drawn",
                   [textbook, math_course, "formulas", think], work, base),
         "P": Side("the same chapter, formulas off, click to loaded", [textbook, math_course, "formulas", think], work, off)},
        [("page1", "ms", mark_since("click1", "page1"),
          [Compare("500 formulas, click to those in the window drawn, vs the page without drawing", "F", "N", "goal <= 1.5"),
           Compare("page without formulas, click to loaded, detector vs off", "D", "O", "goal <= 1.02"),
           Compare("MathML chapter, click to drawn, vs MathJax off", "M", "P")])])


# A page of 200 paragraphs, each with words a highlight quotes.
def highlights_page(drawn):
    body = "".join(f"<p>Абзац {i}: текст для выделения номер {i} с запасом слов вокруг, чтобы абзац был как в лекции.</p>"
                   for i in range(200))
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>200 выделений</title>"
            + drawn_script(drawn) + "</head><body><h1>200 выделений</h1>" + body + "</body></html>")


def notes_benchmark(bench, work, sample_dir, textbook, think, base, offscreen, one_cpu):
    # Each course its own folder, so each has notes of its own (they are
    # kept by the course's path); all in one data folder.
    data = os.path.join(work, "notes-data")
    marked = formula_course(bench, work, sample_dir, "notes-marked",
                            highlights_page("document.querySelectorAll('mark.textbook-highlight').length>=200"))
    plain = formula_course(bench, work, sample_dir, "notes-plain", highlights_page("true"))
    many = os.path.join(work, "notes-many")
    os.makedirs(many)
    shutil.copy(os.path.join(sample_dir, "db.mdb"), os.path.join(many, "db.mdb"))
    env = dict(base, XDG_DATA_HOME=data)
    quiet = dict(offscreen, XDG_DATA_HOME=data)
    run([textbook, "notes", "200", "lectures/lecture1.html"], marked, quiet)
    run([textbook, "notes", "10000", "lectures/lecture2.html"], many, quiet, timeout=600)
    return Benchmark(
        "notes", f"The student's own notes (first click {think} ms after the first paint; start-up offscreen, one CPU)",
        {"H": Side("textbook: a page with 200 highlights, click to all drawn", [textbook, marked, "formulas", think], work, env),
         "N": Side("the same page without highlights, click to loaded", [textbook, plain, "formulas", think], work, env),
         "S": Side("textbook: sample course with 10,000 notes", one_cpu + [textbook, "startup"], many, quiet),
         "E": Side("the same course without notes", one_cpu + [textbook, "startup"], sample_dir, quiet)},
        [("page1", "ms", mark_since("click1", "page1"),
          [Compare("a page with 200 highlights, click to drawn, vs the page without", "H", "N", "goal <= 1.1")]),
         ("first paint", "ms", mark_since(None, "paint"),
          [Compare("start-up to first paint, 10,000 notes vs none", "S", "E", "goal <= 1.05")])])


def measure_all(args, benchmarks, chosen, work):
    if any(name in chosen for name in ("web", "restored", "second", "startup-x", "server-web", "package", "formulas", "notes")) and not os.environ.get("DISPLAY"):
        sys.exit("the X display benchmarks need a display; run under xvfb-run (bench.sh does)")
    output = os.path.join(os.path.abspath(args.build), "bench.json")
    figures = {"machine": machine(), "pairs": args.pairs, "think_ms": args.think, "benchmarks": []}
    # A run of some benchmarks (--only) keeps the others' last figures.
    try:
        with open(output) as f:
            last = json.load(f)
        earlier = {entry["key"]: dict(entry, machine=entry.get("machine", last["machine"])) for entry in last["benchmarks"]}
    except (OSError, ValueError, KeyError):
        earlier = {}
    print(f"{args.pairs} rounds after one warm-up round; {figures['machine']['cpus']} CPUs "
          f"({figures['machine']['cpu']}), load average {figures['machine']['load']:.2f}, HEAD {figures['machine']['commit']}")
    failed = False
    for name in chosen:
        benchmark = benchmarks[name]
        print(f"{name}: ", end="", flush=True)
        try:
            rows = benchmark.rows(benchmark.measure(args.pairs))
        except RuntimeError as error:
            print(f"\n{name} failed: {error}")
            failed = True
            continue
        benchmark.report(rows)
        earlier[name] = {"key": name, "title": benchmark.title, "rows": rows, "machine": figures["machine"]}
        if getattr(benchmark, "table", None):
            earlier[name]["table"] = benchmark.table
    order = list(benchmarks) + [name for name in server_rows if name not in benchmarks]
    figures["benchmarks"] = [earlier[name] for name in order if name in earlier]
    with open(output, "w") as f:
        json.dump(figures, f, indent=1, ensure_ascii=False)
    print(f"\nfigures written to {output}")
    if args.readme and not failed:
        import readme_table
        readme_table.rewrite(args.readme, figures)
        print(f"table rewritten in {args.readme}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
