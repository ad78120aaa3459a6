#!/usr/bin/env python3
"""Each plug-in of the suite side by side with the Debian VST 2 plug-in a user
would pick instead, through `fxhost bench --vs` (both alternate in one run, on
the same stereo noise, 512-frame blocks at 44.1 kHz), and its memory per
instance. Prints a Markdown table for docs/performance.md.

  peers.py [--build DIR] [--seconds S] [--runs N] [--warm-up S] [--rounds R] [--cpu N] [--only NAME]

Lsp's delays open their taps only after about 40 s of audio (silent and cheap
until then), so every run starts after a warm-up of 60 s by default.
Each comparison runs R rounds (separate processes, a while apart on a shared
machine); the table gives the median over the rounds and their range.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

LSP = "/usr/lib/vst/lsp-plugins/"
ZAM = "/usr/lib/vst/"
DRAGONFLY = "/usr/lib/lxvst/"


def sets(*pairs):
    options = []
    for setting in pairs:
        options += ["--set", setting]
    return options


def vs_sets(*pairs):
    options = []
    for setting in pairs:
        options += ["--vs-set", setting]
    return options


def polytap_ten_voices(filtered):
    """Ten voices, each from one input to one output with its own delay, feedback
    0.6, the mix all wet and (filtered) a notch, lowpass, highpass or bandpass."""
    settings = []
    for v in range(10):
        base = 21 + 7 * v
        settings += ["%d=%g" % (v, 0.25 if v % 2 else 0.125), "%d=%g" % (10 + v, 0.34 if v % 2 else 0.17),
                     "%d=%g" % (base, 0.02 * (v + 1)), "%d=0.5" % (base + 1), "%d=0.6" % (base + 2),
                     "%d=%g" % (base + 4, 0.25 * (1 + v % 4) if filtered else 0.0),
                     "%d=0.4" % (base + 5), "%d=0.3" % (base + 6)]
    return ["--program", "5"] + sets(*settings)


def art_delay_ten(filtered):
    """Ten of the sixteen delays on, 25 ms to 254 ms apart like Polytap's ten, feedback
    -8 dB; filtered: each delay's low-cut and high-cut filters on."""
    settings = []
    for v in range(10):
        seconds = 0.02 * (v + 1) * 56000 / 44100
        settings += ["on%d=1" % v, "dadd%d=%.6f" % (v, seconds / 256.0), "fbe%d=1" % v, "fbg%d=0.9" % v]
        if filtered:
            settings += ["eq%d=1" % v, "lc%d=1" % v, "hc%d=1" % v]
    return vs_sets(*settings)


def slap_delay_ten(filtered):
    """Ten of the sixteen taps at the times of Polytap's ten voices, no feedback (it has
    none); filtered: each tap's low-cut and high-cut filters on."""
    settings = []
    for v in range(10):
        seconds = 0.02 * (v + 1) * 56000 / 44100
        settings += ["dm%d=0.4" % v, "dt%d=%.6f" % (v, seconds)]
        if filtered:
            settings += ["eq%d=1" % v, "lfc%d=1" % v, "hfc%d=1" % v]
    return vs_sets(*settings)


# name, our plug-in, our options, the peer, the peer's options, what the peer does, channels the peer runs
COMPARISONS = [
    ("clipper", "Vandrelizer", ["--program", "3"], ZAM + "ZamAutoSat-vst.so", [],
     "ZamAutoSat (zam-plugins), its default: automatic saturation of one channel", 1),
    ("equaliser", "VandrelEQ", ["--program", "3"], LSP + "para-equalizer-x16-stereo.so",
     vs_sets("ft_0=0.63", "g_0=0.7", "ft_1=0.13", "g_1=0.7", "ft_2=0.38", "g_2=0.3"),
     "Parametric Equalizer x16 Stereo (lsp-plugins-vst), IIR, three of its sixteen filters on: "
     "low shelf, bell, high shelf", 2),
    ("equaliser", "VandrelEQ", ["--program", "3"], ZAM + "ZamEQ2-vst.so",
     vs_sets("Boost/Cut 1=0.9", "Boost/Cut 2=0.3", "Boost/Cut L=0.9", "Boost/Cut H=0.3"),
     "ZamEQ2 (zam-plugins): two peaks and two shelves boosting or cutting, one channel", 1),
    ("reverb", "reverb", ["--program", "0"], DRAGONFLY + "DragonflyRoomReverb-vst.so", [],
     "Dragonfly Room Reverb (dragonfly-reverb-vst), its default program", 2),
    ("reverb", "reverb", ["--program", "4"], DRAGONFLY + "DragonflyHallReverb-vst.so", [],
     "Dragonfly Hall Reverb (dragonfly-reverb-vst), its default program, against our \"Hall\"", 2),
    ("delay, filters on", "Polytap", polytap_ten_voices(True), LSP + "art-delay-stereo.so", art_delay_ten(True),
     "Artistic Delay Stereo (lsp-plugins-vst): ten delays with feedback, low-cut and high-cut filters", 2),
    ("delay, filters off", "Polytap", polytap_ten_voices(False), LSP + "art-delay-stereo.so",
     art_delay_ten(False), "Artistic Delay Stereo (lsp-plugins-vst): ten delays with feedback, no filters", 2),
    ("delay, filters on", "Polytap", polytap_ten_voices(True), LSP + "slap-delay-stereo.so", slap_delay_ten(True),
     "Slapback Delay Stereo (lsp-plugins-vst): ten taps with low-cut and high-cut filters, no feedback", 2),
    ("delay, filters off", "Polytap", polytap_ten_voices(False), LSP + "slap-delay-stereo.so",
     slap_delay_ten(False), "Slapback Delay Stereo (lsp-plugins-vst): ten taps, no filters, no feedback", 2),
    ("delay, a built-in program", "Polytap", ["--program", "1", "--tempo", "120"], LSP + "art-delay-stereo.so",
     art_delay_ten(True), "as above, filters on (\"Stereo: Weird Synced\": ten voices, four filters)", 2),
    ("chorus", "chorus", ["--program", "0"], None, [], "no chorus or flanger among Debian's VST 2 plug-ins", 2),
    ("chorus", "chorus", ["--program", "4"], None, [], "(\"Flanger\")", 2),
]

MEDIAN = re.compile(r"^median ([AB]): (\d+) frames/s, real-time factor ([\d.]+)")
RATIO = re.compile(r"^median time A/B: ([\d.]+)")
MEMORY = re.compile(r"^memory per instance ([AB]): (-?[\d.]+) KiB allocated, (-?[\d.]+) KiB resident")
CONTROL = re.compile(r"^([AB]) changed the floating-point control register (.*) \(MXCSR")


def bench(fxhost, ours, options, peer, peer_options, seconds, runs, warm_up, cpu):
    command = [fxhost, "bench", ours] + options + ["--seconds", str(seconds), "--runs", str(runs),
                                                   "--warm-up", str(warm_up)]
    if peer:
        command += ["--vs", peer] + peer_options
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(" ".join(command) + ": " + result.stderr.strip())
    found = {}
    for line in result.stdout.splitlines():
        m = MEDIAN.match(line)
        if m:
            found["rt" + m.group(1)] = float(m.group(3))
        m = RATIO.match(line)
        if m:
            found["ratio"] = float(m.group(1))
        m = MEMORY.match(line)
        if m:
            found["alloc" + m.group(1)] = float(m.group(2))
            found["rss" + m.group(1)] = float(m.group(3))
        m = CONTROL.match(line)
        if m:
            found.setdefault("control" + m.group(1), []).append(m.group(2))
    return found


def spread(values, digits=0):
    middle = statistics.median(values)
    if len(values) == 1:
        return "%.*f" % (digits, middle)
    return "%.*f (%.*f–%.*f)" % (digits, middle, digits, min(values), digits, max(values))


def mib(kib):
    return "%.1f MiB" % (kib / 1024.0) if abs(kib) >= 1024 else "%.0f KiB" % kib


def table(build, seconds=10.0, runs=9, warm_up=60.0, rounds=3, cpu=None, only=None):
    """The Markdown lines of the table, each of our plug-ins' memory per instance (KiB, median), and
    the plug-ins that changed the floating-point control register (name: when)."""
    fxhost = os.path.join(build, "bin", "fxhost")
    lines = ["| plug-in | settings | real-time factor | peer | peer's real-time factor | time ours / peer's "
             "| same work per channel | memory per instance (ours / peer's) |",
             "|---|---|---|---|---|---|---|---|"]
    memory, control = {}, {}
    for name, ours, options, peer, peer_options, what, peer_channels in COMPARISONS:
        if only and not name.startswith(only):
            continue
        if peer and not os.path.exists(peer):
            lines.append("| %s | | | %s: not installed | | | | |" % (name, os.path.basename(peer)))
            continue
        results = [bench(fxhost, os.path.join(build, "plugins", ours + ".so"), options, peer, peer_options,
                         seconds, runs, warm_up, cpu) for _ in range(rounds)]
        shown = [o for i, o in enumerate(options) if o != "--set" and (i == 0 or options[i - 1] != "--set")]
        settings = " ".join(shown) + (" + ten voices set (peers.py)" if "--set" in options else "")
        for r in results:
            for side, plugin in (("A", ours), ("B", os.path.basename(peer or ""))):
                for when in r.get("control" + side, []):
                    control.setdefault(plugin, set()).add("in its calls" if when.startswith("in ") else when)
        ours_rt = spread([r["rtA"] for r in results])
        allocated = [r["allocA"] for r in results]
        memory.setdefault(ours, []).extend(allocated)
        shown_memory = mib(statistics.median(allocated))
        if not peer:
            lines.append("| %s | `%s` | %s | %s | | | | %s |" % (ours, settings.strip(), ours_rt, what, shown_memory))
            continue
        ratios = [r["ratio"] for r in results]
        # A mono peer does one channel's work in its time: twice that for stereo.
        per_channel = [ratio * peer_channels / 2.0 for ratio in ratios]
        shown_memory += " / " + mib(statistics.median(r["allocB"] for r in results))
        lines.append("| %s | `%s` | %s | %s | %s | %s | %s | %s |" % (
            ours, settings.strip(), ours_rt, what, spread([r["rtB"] for r in results]), spread(ratios, 3),
            spread(per_channel, 3), shown_memory))
    return lines, {name: statistics.median(values) for name, values in memory.items()}, control


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                       "build-perf"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--warm-up", type=float, default=60.0, dest="warm_up")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=None, help="pin every run to this processor")
    parser.add_argument("--only", default=None, help="only comparisons whose name starts with this")
    args = parser.parse_args()
    lines, _, _ = table(os.path.abspath(args.build), args.seconds, args.runs, args.warm_up, args.rounds, args.cpu,
                     args.only)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
