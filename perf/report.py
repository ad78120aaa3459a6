#!/usr/bin/env python3
"""Writes docs/performance.md from one set of runs: every plug-in beside its
Debian peer (peers.py), the memory of one instance, how far each plug-in stands
from its limits (limits.py) and the engines' benchmarks (engines.py). Every
figure is the median of at least three passes with their range.

  report.py [--build DIR] [--win32 DIR] [--reference DIR [--reference-win32 DIR]]
            [--passes N] [--out FILE]

--reference names a build of the code before the latest optimisations: the
limits table then shows both.
"""
import argparse
import datetime
import os
import platform
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engines  # noqa: E402
import limits  # noqa: E402
import peers  # noqa: E402

MEMORY = [
    ("Vandrelizer", "the object with its eight programs"),
    ("VandrelEQ", "mostly the editor's background panel (273 × 283 pixels), decoded when the editor object is "
                  "made, which is with the plug-in; the filters and the scratch arrays take a few KiB"),
    ("reverb", "the 24 delay lines inside the engine object, each with a guard of 128 samples"),
    ("chorus", "two lines of 40 ms at the largest sized rate (768 kHz), and the parameters"),
    ("Polytap", "the ten voices' delay lines of 560 000 samples each (21.4 MiB; a line's pages are touched only "
                "as far as its delay reaches), the editor's background panel (540 × 380 pixels), the routing "
                "buffers and the voices' wet buffers of one 256-frame piece"),
]


def processor():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def document(args):
    passes = max(3, args.passes)
    peer_lines, memory, control = peers.table(args.build, rounds=passes)
    limit_args = limits.arguments(["--build", args.build, "--passes", str(passes)] +
                                  (["--win32", args.win32] if args.win32 else []) +
                                  (["--reference", args.reference] if args.reference else []) +
                                  (["--reference-win32", args.reference_win32] if args.reference_win32 else []))
    limit_lines = limits.table(limit_args)
    engine_lines = engines.table(args.build, rounds=passes)
    memory_lines = ["| plug-in | allocated | what it is |", "|---|---|---|"]
    for name, what in MEMORY:
        if name in memory:
            memory_lines.append("| %s | %s | %s |" % (name, peers.mib(memory[name]), what))

    out = []
    add = out.append
    add("# Performance")
    add("")
    add("What each plug-in costs on the audio thread, side by side with the Debian VST 2")
    add("plug-in a user would pick instead, what one instance takes in memory, and how far")
    add("each stands from the limit of its work. `perf/report.py` wrote this page from one")
    add("set of runs (%s, on %s with %d cores); every figure is the median of %d passes," % (
        datetime.date.today().isoformat(), processor(), os.cpu_count() or 0, passes))
    add("with their range in brackets.")
    add("")
    add("## How it is measured")
    add("")
    add("- **Through the host**: `fxhost bench PLUGIN --vs PEER` feeds both the same")
    add("  generated stereo noise (amplitude 0.5) in 512-frame blocks at 44.1 kHz, with two")
    add("  inputs and two outputs reported connected, and alternates them run by run in one")
    add("  process: each pair of runs gives a time ratio. Each run is 10 s of audio, 9 runs")
    add("  after a warm-up of 60 s of audio (lsp's delays open their taps only after about")
    add("  40 s; until then they are silent and cheap); each pass is a process of its own.")
    add("- **The host's floating-point environment**: every call into a plug-in's code (its")
    add("  library's loading included) runs under fxhost's own control register (MXCSR),")
    add("  put back after any call that changed it, so a peer that switches flush-to-zero")
    add("  on does not speed up the plug-in it is timed against; `fxhost bench` names a")
    add("  plug-in that changed it. In these runs: %s." % (
        "; ".join("%s %s" % (name, " and ".join(sorted(whens))) for name, whens in sorted(control.items()))
        if control else "none did"))
    add("- **Real-time factor** = frames processed per second / 44100: 1000 means one")
    add("  second of stereo audio in 1 ms of one core.")
    add("- **Memory per instance**: `fxhost bench` creates one more instance of a library")
    add("  that is already loaded, sets it up and runs a second of audio through it, and")
    add("  reports the growth of the C heap (bytes allocated and not freed), less what")
    add("  fxhost itself reserves for an instance (its event buffer and the output")
    add("  buffers, measured the same way without a plug-in). Library code and static data")
    add("  are not counted.")
    add("- **The machine** is shared with other engineers' builds and tests, and the same")
    add("  binary on the same input measures differently from one minute to the next; the")
    add("  ranges show how much. Ratios from alternating runs hold better than either")
    add("  figure alone, but they vary between passes too (the ranges in the ratio columns).")
    add("")
    add("## Each plug-in beside its peer")
    add("")
    add("\"Time ours / peer's\" below 1 means ours is cheaper. Peers with one channel do half")
    add("the work in their time; \"same work per channel\" halves the ratio for them. The")
    add("exact settings of every row are in `perf/peers.py`; Polytap's ten voices there run")
    add("from input 1 or 2 to output 1 or 2 by turns, with delays of 1 120 × (*v* + 1)")
    add("samples, feedback 0.6 and filters notch, lowpass, highpass and bandpass by turns.")
    add("")
    out += peer_lines
    add("")
    add("Where the work differs: ZamAutoSat is a saturator on one channel, ours a hard")
    add("clipper on two; lsp's equaliser has sixteen filters (three on here) and its meters")
    add("and analyser at their defaults, ZamEQ2 runs four filters on one channel; Dragonfly's")
    add("reverbs are larger networks (early reflections, a modulated late reverb, cut and")
    add("damping filters) than our eight combs and four allpasses per channel; lsp's delays")
    add("filter with their own low-cut and high-cut filters, and the slapback delay has no")
    add("feedback. Debian ships no chorus or flanger as a VST 2 plug-in.")
    add("")
    add("## Memory per instance")
    add("")
    out += memory_lines
    add("")
    add("## How far each stands from its limit")
    add("")
    add("`perf/limits.py`, each row from runs that alternate in one process, except the")
    add("32-bit row: the Windows DLL under Wine and the Linux library cannot share a")
    add("process, so each pass runs one after the other and takes the fastest run of each.")
    add("The probes are benchmarks of the bare limit: `combChains` runs the reverb's two")
    add("channels' comb recurrences (a load, the recurrence and a store per frame and")
    add("channel, eight combs to a vector) and nothing else; `filterLanes` runs twelve of")
    add("Polytap's filter chains in three AVX registers with the samples already in lanes.")
    if args.reference:
        add("\"Before\" is the build of the code before this round of work; where a row")
        add("compares with a probe that only the new code has, its figure is the new one")
        add("times the old build's time over the new one's, from one `fxhost bench --vs` run.")
    add("")
    out += limit_lines
    add("")
    add("The goals these rows are held to: the reverb within 2 × its comb chains, Polytap's")
    add("filtered voices within 1.5 × the bare chains, its cost per frame within 1.1 × of")
    add("512 frames' from 64 to 8192 and per instance within 1.15 × one's with 32 of them, every")
    add("32-bit DLL within 1.1 × the Linux library, and the silence after the input costing")
    add("what the input does.")
    add("")
    add("## Engines alone")
    add("")
    add("Google Benchmark, 512-frame stereo blocks unless the name says otherwise")
    add("(`perf/engines.py`, %d rounds of 5 repetitions):" % passes)
    add("")
    out += engine_lines
    add("")
    add("The limits, as each benchmark file states them:")
    add("")
    add("- **Clipper**: reading and writing each sample once, as a copy does; the")
    add("  replacing call within 1.5 × the time of `copyBlocks`.")
    add("- **Equaliser**: each band's recursion is serial (the offset add, the multiply by")
    add("  a1 and two subtractions, about 12 cycles a sample); the bank runs the three")
    add("  bands skewed in lanes, so three cost little more than one. `threeBandsLanes`")
    add("  runs both widths of lanes (SSE2, and AVX with both channels in one register).")
    add("- **Reverb**: each channel's eight combs share a vector, so each channel is one")
    add("  serial chain of damping recurrences, about 10 cycles a frame; the two channels")
    add("  step together, and `combChains` is that limit.")
    add("- **Chorus**: what stays serial per frame is the LFO's running phase and the two")
    add("  lines (two interpolated reads and two writes).")
    add("- **Polytap**: a filter alone is bound by the latency of its chain of 64-bit")
    add("  operations (`bandpassFilter`); ten filters run side by side, and `filterLanes`")
    add("  is that limit for twelve.")
    add("")
    add("## What was made faster, and how it was checked")
    add("")
    add("Every change but the chorus's leaves every output sample as it was: `perf/golden.py record`")
    add("renders fixed inputs (an impulse, noise, a sweep, overdriven noise, a step and")
    add("silence for the tails, and a second input full of subnormals, signed zeros,")
    add("infinities, NaN and huge values) through every plug-in, every program, several")
    add("block sizes, both processing calls, two more sample rates and Polytap's pin")
    add("answers and ten-voice settings, and keeps the SHA-256 of each output;")
    add("`perf/golden.py check` after a change compares them all. The one change meant to")
    add("alter samples, the chorus's, was checked with `perf/golden.py compare`, which")
    add("renders every case through both builds and allows differences only where the old")
    add("build's sample is subnormal. Each vector form has a test that compares it with")
    add("the plain one bit for bit, and the Windows builds' output under Wine is compared")
    add("with the Linux output.")
    add("")
    add("- **Reverb**: every line runs on into a guard of one pass (128 samples), so a pass")
    add("  goes straight along a line across its wrap instead of falling back to frame by")
    add("  frame before each wrap; the eight-wide combs step both channels frame by frame")
    add("  together, so their two damping chains overlap; the inputs and guards are copied")
    add("  by a loop of its own (on Windows `memcpy` is a call into msvcrt).")
    add("- **Polytap**: the network runs a block in pieces of 256 frames, so its routing")
    add("  buffers and the voices' wet buffers (a piece long) stay in the first-level cache")
    add("  whatever the block size; the packed filters move samples in and out four frames")
    add("  at a time through transposes while the three packs still step frame by frame")
    add("  together; their blends are written as the instruction (GCC had turned the")
    add("  intrinsic into a branch per lane on processors without AVX2); a filter takes its")
    add("  lock only when its coefficient pair has changed.")
    add("- **Equaliser**: on 32-bit x86 (eight vector registers) both channels' bands run")
    add("  in one AVX register with the coefficients read from memory each pass, so the")
    add("  recursions' state stays in registers; x86-64 keeps the SSE2 lanes, whose output")
    add("  stays as it was to the bit, NaN signs included. (Both forms give the same")
    add("  samples; where a NaN meets a NaN, which one an addition passes on is the")
    add("  compiler's choice, so the 32-bit DLL's NaN samples may carry another sign.)")
    add("- **Chorus**: a value that comes round a line from a subnormal without getting")
    add("  smaller (0.6 times the smallest subnormal rounds back to itself) goes back in as")
    add("  zero, so after the input stops the lines fall silent instead of staying at the")
    add("  smallest subnormal; only samples that were subnormal change.")
    add("- **Clipper**: its loop is a kernel of three forms (plain, SSE, AVX), each doing")
    add("  the same operations on each sample in the same order.")
    add("")
    add("## Reproducing")
    add("")
    add("```sh")
    add("cmake -S . -B build-perf -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build-perf")
    add("cmake -S . -B build-perf-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/toolchain-i686-w64-mingw32.cmake \\")
    add("    && ninja -C build-perf-win32")
    add("python3 perf/golden.py record before.json      # before a change to an audio path")
    add("python3 perf/golden.py check before.json       # after it: every output identical")
    add("python3 perf/report.py --build build-perf --win32 build-perf-win32   # this page (about half an hour)")
    add("python3 perf/limits.py --build build-perf --reference build-old --only reverb filters")
    add("build-perf/bin/fxhost bench build-perf/plugins/chorus.so --program 4 --tail 60")
    add("build-perf/bin/fxhost bench build-perf/plugins/Polytap.so --program 1 --instances 32")
    add("```")
    add("")
    add("`peers.py`, `limits.py` and `engines.py` also print their own tables; `peers.py")
    add("--cpu N` pins every run to one core.")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-perf"))
    parser.add_argument("--win32", default=None)
    parser.add_argument("--reference", default=None)
    parser.add_argument("--reference-win32", default=None, dest="reference_win32")
    parser.add_argument("--passes", type=int, default=3)
    parser.add_argument("--out", default=os.path.join(HERE, "..", "docs", "performance.md"))
    args = parser.parse_args()
    for key in ("build", "win32", "reference", "reference_win32"):
        if getattr(args, key):
            setattr(args, key, os.path.abspath(getattr(args, key)))
    text = document(args)
    with open(args.out + ".tmp", "w") as f:
        f.write(text)
    os.replace(args.out + ".tmp", args.out)
    print("wrote %s" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
