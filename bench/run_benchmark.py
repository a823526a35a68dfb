#!/usr/bin/env python3
"""Times the tool against a durable copy of the same settings file, interleaved round by round,
and reports median ratios, peak memory and a plot of time against file size."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ENCODINGS = ["cp932", "utf-16le"]
# What each run does, in the order a round runs them; the order rotates from round to round so
# that no command always follows the same one.
COMMANDS = ["yes_no", "yes_yes", "durable_copy"]
ANSWERS = {"yes_no": b"y\nn\n", "yes_yes": b"y\ny\n"}


def size_label(size):
    return f"{size // 1_000_000} MB" if size >= 1_000_000 else f"{size // 1_000} KB"


def fsync_path(path):
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def fresh_copy(source, target):
    """The input as a new, fully written file, so that no run pays for the previous one's data."""
    if os.path.exists(target):
        os.unlink(target)
    shutil.copyfile(source, target)
    fsync_path(target)
    fsync_path(os.path.dirname(target))


def timed_run(argv, stdin_bytes, cwd):
    """Wall time in seconds and peak resident memory in bytes of one child process. GNU time
    reports the peak: the rusage of a child forked from this interpreter would include the
    interpreter's own memory before the exec."""
    peak_file = os.path.join(cwd, "peak.txt")
    started = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + argv,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, cwd=cwd)
    if stdin_bytes:
        child.stdin.write(stdin_bytes)
    child.stdin.close()
    returncode = child.wait()
    elapsed = time.perf_counter() - started
    if returncode != 0:
        sys.exit(f"{argv[0]} failed with exit code {returncode}")
    with open(peak_file, encoding="ascii") as peak:
        return elapsed, int(peak.read().split()[-1]) * 1024  # GNU time reports KiB


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True, help="the TavimoMigration executable")
    parser.add_argument("--inputs", required=True, help="folder with <size>.<encoding>.ini files")
    parser.add_argument("--work", required=True, help="folder for the runs (same disk as inputs)")
    parser.add_argument("--sizes", type=int, nargs="+", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--plot", help="PNG to write")
    parser.add_argument("--report", help="Markdown table to write")
    arguments = parser.parse_args()

    # The tool works on Tavimo.ini beside its executable.
    arguments.work = os.path.abspath(arguments.work)
    os.makedirs(arguments.work, exist_ok=True)
    tool = os.path.join(arguments.work, "TavimoMigration")
    shutil.copy2(arguments.tool, tool)
    settings = os.path.join(arguments.work, "Tavimo.ini")
    copy_target = os.path.join(arguments.work, "copy.ini")

    cases = [(size, encoding) for size in arguments.sizes for encoding in ENCODINGS]
    times = {(case, command): [] for case in cases for command in COMMANDS}
    peaks = {(case, command): [] for case in cases for command in COMMANDS}
    for round_index in range(arguments.rounds):
        shift = round_index % len(COMMANDS)
        order = COMMANDS[shift:] + COMMANDS[:shift]
        for case in cases:
            source = os.path.join(arguments.inputs, f"{case[0]}.{case[1]}.ini")
            for command in order:
                fresh_copy(source, settings)
                if os.path.exists(copy_target):
                    os.unlink(copy_target)
                if command == "durable_copy":
                    argv = ["dd", f"if={settings}", f"of={copy_target}", "bs=1M", "conv=fsync",
                            "status=none"]
                    elapsed, peak = timed_run(argv, None, arguments.work)
                else:
                    elapsed, peak = timed_run([tool], ANSWERS[command], arguments.work)
                times[(case, command)].append(elapsed)
                peaks[(case, command)].append(peak)
        print(f"round {round_index + 1}/{arguments.rounds} done", file=sys.stderr)

    rows = []
    for case in cases:
        size = os.path.getsize(os.path.join(arguments.inputs, f"{case[0]}.{case[1]}.ini"))
        copy_times = times[(case, "durable_copy")]
        # Ratios are taken within each round, so that both sides saw the same state of the disk.
        ratio = {command: statistics.median(t / c for t, c in zip(times[(case, command)],
                                                                  copy_times))
                 for command in ("yes_no", "yes_yes")}
        peak = max(max(peaks[(case, command)]) for command in ("yes_no", "yes_yes"))
        rows.append({
            "label": size_label(case[0]), "encoding": case[1], "bytes": size,
            "copy": statistics.median(copy_times),
            "yes_no": statistics.median(times[(case, "yes_no")]),
            "yes_yes": statistics.median(times[(case, "yes_yes")]),
            "ratio_yes_no": ratio["yes_no"], "ratio_yes_yes": ratio["yes_yes"],
            "peak": peak, "peak_ratio": peak / size,
        })

    header = ("| File | Encoding | Bytes | Durable copy | Yes/No | Yes/Yes | Yes/No ÷ copy "
              "| Yes/Yes ÷ copy | Peak memory | Peak ÷ file |")
    lines = [header, "|" + "---|" * 10]
    for row in rows:
        lines.append(
            f"| {row['label']} | {row['encoding']} | {row['bytes']:,} | {row['copy'] * 1e3:.1f} ms "
            f"| {row['yes_no'] * 1e3:.1f} ms | {row['yes_yes'] * 1e3:.1f} ms "
            f"| {row['ratio_yes_no']:.2f}× | {row['ratio_yes_yes']:.2f}× "
            f"| {row['peak'] / 1e6:.1f} MB | {row['peak_ratio']:.2f}× |")
    # Linearity: time per megabyte should stay flat from 1 MB up.
    lines.append("")
    for encoding in ENCODINGS:
        big = [row for row in rows if row["encoding"] == encoding and row["bytes"] >= 1_000_000]
        per_mb = ", ".join(f"{row['label']}: {row['yes_no'] / row['bytes'] * 1e9:.2f} ms/MB"
                           for row in big)
        lines.append(f"Yes/No time per MB, {encoding}: {per_mb}")
    table = "\n".join(lines)
    print(table)
    if arguments.report:
        with open(arguments.report, "w", encoding="utf-8") as report:
            report.write(table + "\n")

    if arguments.plot:
        plot(rows, arguments.plot)
    return 0


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as pyplot

    figure, axes = pyplot.subplots(figsize=(7, 5))
    styles = {"yes_no": ("Yes/No", "o-"), "yes_yes": ("Yes/Yes", "s-"),
              "copy": ("durable copy (dd)", "^--")}
    for encoding, color in zip(ENCODINGS, ["tab:blue", "tab:red"]):
        mine = [row for row in rows if row["encoding"] == encoding]
        for key, (label, style) in styles.items():
            axes.plot([row["bytes"] for row in mine], [row[key] for row in mine], style,
                      color=color, label=f"{label}, {encoding}")
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("file size (bytes)")
    axes.set_ylabel("median wall time (s)")
    axes.set_title("TavimoMigration against a durable copy")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    print(f"Plot written to {path}")


if __name__ == "__main__":
    sys.exit(main())
