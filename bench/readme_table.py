#!/usr/bin/env python3
"""Rewrites the README's table of benchmark figures from bench/run.py's
output (BUILD_DIR/bench.json), between the lines
<!-- bench table begin --> and <!-- bench table end -->.

usage: readme_table.py [BUILD_DIR/bench.json] [README.md]
"""
import json
import os
import sys

BEGIN = "<!-- bench table begin -->"
END = "<!-- bench table end -->"


def number(value, unit):
    if value is None:
        return ""
    if unit == "MiB" or value < 10:
        return f"{value:.1f} {unit}"
    return f"{value:.0f} {unit}"


def table(figures):
    m = figures["machine"]
    lines = [f"Machine: {m['cpus']} CPUs ({m['cpu']}), {m['memory_gib']} GiB of memory, shared with other "
             f"work; {figures['pairs']} rounds after one warm-up round, first click {figures['think_ms']} ms "
             "after the first paint.", ""]
    for benchmark in figures["benchmarks"]:
        run = benchmark.get("machine", m)
        lines += [f"**{benchmark['title']}** (commit `{run['commit']}`, {run['date']}, "
                  f"load average {run['load']} at the start)", "",
                  "| figure | measured | median | baseline | median | ratio | min–max | goal |",
                  "|---|---|---:|---|---:|---:|---|---|"]
        for row in benchmark["rows"]:
            # Small ratios get a third decimal, so that one just over a
            # goal like 0.02 does not print as meeting it.
            places = 3 if row.get("ratio", 1) < 0.1 else 2
            ratio = f"{row['ratio']:.{places}f}" if "ratio" in row else ""
            spread = f"{row['min']:.{places}f}–{row['max']:.{places}f}" if "ratio" in row else ""
            if "diff" in row:
                ratio += f" ({row['diff']:+.1f} MiB)"
            lines.append(f"| {row['text']} | {row['subject']} | {number(row['a'], row['unit'])} | "
                         f"{row.get('baseline', '')} | {number(row.get('b'), row['unit'])} | {ratio} | {spread} | "
                         f"{(row['goal'] or '').removeprefix('goal').lstrip(': ').replace('<=', '≤')} |")
        lines.append("")
        lines += per_count(benchmark.get("table"))
    return "\n".join(lines)


# The classroom's figures at each number of students (run.py's Classroom).
COLUMNS = [("students", "students"), ("steps_per_s", "steps/s"), ("open_p50_ms", "open p50 ms"),
           ("open_p95_ms", "open p95 ms"), ("page_p50_ms", "page p50 ms"), ("page_p95_ms", "page p95 ms"),
           ("test_p50_ms", "test p50 ms"), ("test_p95_ms", "test p95 ms"), ("errors", "errors"), ("lost", "lost"),
           ("doubled", "doubled"), ("unheard", "changes not heard"), ("reach_p50_ms", "change heard p50 ms"),
           ("reach_p95_ms", "change heard p95 ms"), ("server_cpu_ms", "server CPU ms, all students")]


def per_count(table):
    if not table:
        return []
    lines = ["| " + " | ".join(title for _, title in COLUMNS) + " |", "|" + "---:|" * len(COLUMNS)]
    for line in table:
        cells = [f"{line[key]:.0f}" if key in line and (line[key] >= 10 or line[key] == int(line[key]))
                 else (f"{line[key]:.1f}" if key in line else "") for key, _ in COLUMNS]
        lines.append("| " + " | ".join(cells) + " |")
    return lines + [""]


def rewrite(readme, figures):
    with open(readme) as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        sys.exit(f"{readme} has no {BEGIN} ... {END} lines")
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(readme, "w") as f:
        f.write(head + BEGIN + "\n" + table(figures) + END + tail)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build-bench", "bench.json")
    readme = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "README.md")
    with open(source) as f:
        rewrite(readme, json.load(f))
    return 0


if __name__ == "__main__":
    sys.exit(main())
