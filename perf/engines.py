#!/usr/bin/env python3
"""Runs the Google Benchmark programs of every engine R times (separate
processes, a while apart on a shared machine), each with N repetitions, and
prints a Markdown table: per benchmark the median real-time factor (frames per
second / 44100) over all repetitions, their range, and the median time per
block of 512 frames.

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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                       "build-perf"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=None)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    print("| benchmark | real-time factor, median (range) | time per 512 frames, median |")
    print("|---|---|---|")
    for relative in PROGRAMS:
        program = os.path.join(build, relative)
        if not os.path.exists(program):
            continue
        results = {}
        for _ in range(args.rounds):
            for b in run(program, args.repetitions, args.cpu):
                results.setdefault(b["run_name"], []).append(b)
        for name, runs in results.items():
            if any("error_occurred" in b for b in runs):
                continue
            # items are frames: one block of 512 per iteration
            factors = [b["items_per_second"] / 44100.0 for b in runs]
            block_ns = [b["real_time"] * {"ns": 1.0, "us": 1e3, "ms": 1e6}[b["time_unit"]] for b in runs]
            print("| `%s %s` | %.0f (%.0f–%.0f) | %.0f ns |" % (
                os.path.basename(relative), name, statistics.median(factors), min(factors), max(factors),
                statistics.median(block_ns)))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
