#!/usr/bin/env python3
"""How far the plug-ins stand from their limits, measured in alternating runs:

  reverb      the engine against its two comb chains alone (reverb_bench)
  filters     Polytap's ten filtered voices against twelve bare filter chains (polytap_bench)
  blocks      Polytap's cost per frame in blocks of 64 ... 8192 frames against 512 (fxhost bench --vs-block)
  instances   32 Polytap instances run in turn against one (fxhost bench --instances)
  win32       each plug-in's 32-bit Windows DLL under Wine against its Linux x86_64 library
              (separate processes one after the other: each the fastest of its runs)
  tail        the cost of the silent minute after the noise against the noise (fxhost bench --tail)

  limits.py [--build DIR] [--win32 DIR] [--reference DIR [--reference-win32 DIR]] [--passes N] [--only ROW ...]

With --reference (a build of the code before a change), every row is measured for
both builds; where a row compares with a probe that only the new build has, the
reference's figure is the new build's times the reference's time over the new
one's, both in one fxhost process. Prints Markdown; each figure is the median of
the passes with their range.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from peers import polytap_ten_voices, spread  # noqa: E402

ROWS = ["reverb", "filters", "blocks", "instances", "win32", "tail"]
# Each with the seconds of audio that make a run of some 20 to 50 ms.
PLUGINS = [("Vandrelizer", ["--program", "3"], 1200), ("VandrelEQ", ["--program", "3"], 100),
           ("reverb", ["--program", "0"], 60), ("chorus", ["--program", "0"], 100),
           ("Polytap", polytap_ten_voices(True), 20)]
RATIO = re.compile(r"^median time A/B: ([\d.]+)")
# The fastest run of a process: the two processes of a pair cannot alternate run by run.
FASTEST = re.compile(r"^median A: \d+ frames/s, real-time factor [\d.]+ \(runs [\d.]+ to ([\d.]+)\)")
COST = re.compile(r"^median cost per instance / one: ([\d.]+)")
TAIL = re.compile(r"^median tail/loud ([AB]): ([\d.]+)")


def run(command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError(" ".join(command) + ": " + result.stderr.strip()[-400:])
    return result.stdout


def found(pattern, text, group=1):
    for line in text.splitlines():
        m = pattern.match(line)
        if m:
            return float(m.group(group))
    raise RuntimeError("no %s in:\n%s" % (pattern.pattern, text))


def fxhost(build):
    return os.path.join(build, "bin", "fxhost")


def library(build, name):
    return os.path.join(build, "plugins", name + ".so")


def versus(build, reference, name, options, seconds=3, runs=9):
    """Time of the build's plug-in over the reference's, alternating in one process."""
    vs = [o.replace("--", "--vs-", 1) if o.startswith("--") else o for o in options]
    out = run([fxhost(build), "bench", library(build, name)] + options + ["--vs", library(reference, name)] + vs +
              ["--seconds", str(seconds), "--runs", str(runs), "--warm-up", "1"])
    return found(RATIO, out)


def benchmark_ratio(program, numerator, denominator, repetitions=5):
    out = run([program, "--benchmark_filter=^(%s|%s)$" % (numerator, denominator),
               "--benchmark_repetitions=%d" % repetitions, "--benchmark_enable_random_interleaving=true",
               "--benchmark_format=json"])
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            times.setdefault(b["run_name"], []).append(1.0 / b["items_per_second"])
    return statistics.median(times[numerator]) / statistics.median(times[denominator])


def probe_row(args, program, numerator, denominator, name, options):
    ours, before = [], []
    for _ in range(args.passes):
        ratio = benchmark_ratio(os.path.join(args.build, program), numerator, denominator)
        ours.append(ratio)
        if args.reference:
            before.append(ratio / versus(args.build, args.reference, name, options))
    return ours, before


def row_reverb(args):
    ours, before = probe_row(args, "reverb/reverb_bench", "reverbReplacing", "combChains", "reverb",
                             ["--program", "0"])
    return [("reverb, time per frame over the two comb chains alone", before, ours)]


def row_filters(args):
    ours, before = probe_row(args, "polytap/polytap_bench", "tenVoicesFiltered", "filterLanes", "Polytap",
                             polytap_ten_voices(True))
    return [("Polytap, ten filtered voices over twelve bare filter chains", before, ours)]


def row_blocks(args):
    rows = []
    options = polytap_ten_voices(True)
    vs = [o.replace("--", "--vs-", 1) if o.startswith("--") else o for o in options]
    for frames in (64, 2048, 4096, 8192):
        figures = {}
        for _ in range(args.passes):
            for tag, build in (("ours", args.build), ("before", args.reference)):
                if not build:
                    continue
                out = run([fxhost(args.build), "bench", library(build, "Polytap")] + options +
                          ["--block", str(frames), "--vs", library(build, "Polytap")] + vs +
                          ["--vs-block", "512", "--seconds", "3", "--runs", "7", "--warm-up", "1"])
                figures.setdefault(tag, []).append(found(RATIO, out))
        rows.append(("Polytap filtered, cost per frame in %d-frame blocks over 512" % frames,
                     figures.get("before", []), figures["ours"]))
    return rows


def row_instances(args):
    rows = []
    for label, options in (("ten filtered voices", polytap_ten_voices(True)), ("program 1", ["--program", "1"])):
        figures = {}
        for _ in range(args.passes):
            for tag, build in (("ours", args.build), ("before", args.reference)):
                if build:
                    out = run([fxhost(args.build), "bench", library(build, "Polytap")] + options +
                              ["--instances", "32", "--seconds", "2", "--runs", "5", "--warm-up", "1"])
                    figures.setdefault(tag, []).append(found(COST, out))
        rows.append(("Polytap %s, 32 instances in turn: cost per instance over one" % label,
                     figures.get("before", []), figures["ours"]))
    return rows


def row_win32(args):
    env = dict(os.environ, WINEDEBUG="-all")
    rows = []
    for name, options, seconds in PLUGINS:
        if args.plugins and name not in args.plugins:
            continue
        figures = {}
        for _ in range(args.passes):
            for tag, build, windows in (("ours", args.build, args.win32),
                                        ("before", args.reference, args.reference_win32)):
                if not build or not windows:
                    continue
                common = options + ["--seconds", str(seconds), "--runs", "9"]
                native = found(FASTEST, run([fxhost(args.build), "bench", library(build, name)] + common))
                dll = os.path.join(windows, "plugins", name + ".dll")
                wine = found(FASTEST, run(["wine", os.path.join(args.win32, "bin", "fxhost.exe"), "bench", dll] +
                                          common, env))
                figures.setdefault(tag, []).append(native / wine)
        rows.append(("%s: 32-bit DLL's time over Linux x86_64's" % name, figures.get("before", []),
                     figures.get("ours", [])))
    return rows


def row_tail(args):
    rows = []
    for program in (0, 4):
        figures = {}
        for _ in range(args.passes):
            command = [fxhost(args.build), "bench", library(args.build, "chorus"), "--program", str(program),
                       "--seconds", "5", "--runs", "9", "--warm-up", "1", "--tail", "60"]
            if args.reference:
                command += ["--vs", library(args.reference, "chorus"), "--vs-program", str(program)]
            out = run(command)
            figures.setdefault("ours", []).append(found(TAIL, out, 2))
            if args.reference:
                tails = [float(m.group(2)) for m in map(TAIL.match, out.splitlines()) if m]
                figures.setdefault("before", []).append(tails[1])
        rows.append(("chorus program %d, a minute of silence after the noise: cost per frame over the noise's"
                     % program, figures.get("before", []), figures["ours"]))
    return rows


def table(args):
    lines = ["| what | %s%s |" % ("before | " if args.reference else "", "now"),
             "|---|%s---|" % ("---|" if args.reference else "")]
    for row in args.only:
        if row == "win32" and not args.win32:
            continue
        for label, before, ours in globals()["row_" + row](args):
            cells = ([spread(before, 3) if before else ""] if args.reference else []) + \
                [spread(ours, 3) if ours else ""]
            lines.append("| %s | %s |" % (label, " | ".join(cells)))
    return lines


def arguments(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-perf"))
    parser.add_argument("--win32", default=None, help="the 32-bit Windows build of the same code")
    parser.add_argument("--reference", default=None, help="a Linux build of the code before a change")
    parser.add_argument("--reference-win32", default=None, dest="reference_win32")
    parser.add_argument("--passes", type=int, default=3)
    parser.add_argument("--only", nargs="*", choices=ROWS, default=ROWS)
    parser.add_argument("--plugins", nargs="*", default=None, help="win32: only these plug-ins")
    args = parser.parse_args(argv)
    for key in ("build", "win32", "reference", "reference_win32"):
        if getattr(args, key):
            setattr(args, key, os.path.abspath(getattr(args, key)))
    return args


def main():
    print("\n".join(table(arguments())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
