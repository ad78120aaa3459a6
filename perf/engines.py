#!/usr/bin/env python3
"""Runs the Google Benchmark programs of every engine R times (separate
processes, a while apart on a shared machine), each with N repetitions, and
prints a Markdown table: per benchmark the median real-time factor (frames per
second / 44100) over all repetitions, their range, and the median time per
frame.

  engines.py [--build DIR] [--rounds R] [--repetitions N] [--cpu N]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

PROGRAMS = ["clipper/clipper_bench", "equaliser/equaliser_bench", "reverb/reverb_bench", "chorus/chorus_bench",
            "polytap/voices/polytap_voices_bench", "polytap/polytap_bench"]


def run(program, repetitions, cpu):
    command = [program, "--benchmark_repetitions=%d" % repetitions, "--benchmark_format=json"]
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(" ".join(command) + ": " + result.stderr.strip())
    return [b for b in json.loads(result.stdout)["benchmarks"] if b.get("run_type") == "iteration"]


def table(build, rounds=3, repetitions=5, cpu=None):
    lines = ["| benchmark | real-time factor, median (range) | time per frame, median |", "|---|---|---|"]
    for relative in PROGRAMS:
        program = os.path.join(build, relative)
        if not os.path.exists(program):
            continue
        results = {}
        for _ in range(rounds):
            for b in run(program, repetitions, cpu):
                results.setdefault(b["run_name"], []).append(b)
        for name, runs in results.items():
            if any("error_occurred" in b for b in runs):
                continue
            # items are frames
            factors = [b["items_per_second"] / 44100.0 for b in runs]
            frame_ns = [1e9 / b["items_per_second"] for b in runs]
            lines.append("| `%s %s` | %.0f (%.0f–%.0f) | %.2f ns |" % (
                os.path.basename(relative), name, statistics.median(factors), min(factors), max(factors),
                statistics.median(frame_ns)))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                       "build-perf"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=None)
    args = parser.parse_args()
    print("\n".join(table(os.path.abspath(args.build), args.rounds, args.repetitions, args.cpu)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
