#!/usr/bin/env python3
"""Golden outputs: renders fixed inputs through every plug-in of a build, every
program, several block sizes, both processing calls and a few sample rates, and
records the SHA-256 of each output file. Optimising an audio path must leave
every one of them unchanged: record before the change, check after it.

  golden.py record OUT.json [--build DIR] [--fxhost PROGRAM] [--jobs N]
  golden.py check REF.json [--build DIR] [--fxhost PROGRAM] [--jobs N]
  golden.py compare REF_BUILD [--build DIR] [--jobs N] [--only PLUGIN]

Each render is as long as its input (no tail). --fxhost renders with another
build's fxhost (by default the build's own): the files' bytes depend on the
host's writer too, so a reference recorded with one fxhost is checked with it.

compare renders every case through both builds and compares them sample by
sample: a change that flushes subnormals may change samples that are subnormal
in the reference build's output, and nothing else.

Exit status of check and compare: 0 every output identical (compare: but for
subnormal samples), 1 some differ or are missing.
"""
import argparse
import concurrent.futures
import hashlib
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from vandrel_testing import read_float_wav, write_wav  # noqa: E402

RATE = 44100
PLUGINS = ["Vandrelizer", "VandrelEQ", "reverb", "chorus", "Polytap"]


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) / 8388608.0 - 1.0


def mix_input():
    """Impulse, noise, a sweep, overdriven noise, a step, then silence for the tails."""
    noise = Lcg(0x2468ACE1)
    left, right = [], []

    def extend(seconds, generator):
        for i in range(int(seconds * RATE)):
            l, r = generator(i)
            left.append(l)
            right.append(r)

    extend(0.1, lambda i: (1.0, 0.0) if i == 0 else ((0.0, -0.5) if i == 7 else (0.0, 0.0)))
    extend(0.5, lambda i: (0.5 * noise.next(), 0.5 * noise.next()))
    extend(0.5, lambda i: (0.9 * math.sin(2 * math.pi * (40.0 + 20000.0 * i / (2 * RATE)) * i / RATE),
                           0.9 * math.cos(2 * math.pi * (60.0 + 15000.0 * i / (2 * RATE)) * i / RATE)))
    extend(0.3, lambda i: (3.0 * noise.next(), 3.0 * noise.next()))
    extend(0.2, lambda i: (0.25, -0.25))
    extend(1.4, lambda i: (0.0, 0.0))
    return left, right


def special_input():
    """Values that take unusual paths: subnormals, signed zeros, infinities, NaN, huge values."""
    noise = Lcg(0x13579BDF)
    specials = [0.0, -0.0, 1e-40, -1e-40, 1e-45, 1e30, -1e30, float("inf"), float("-inf"), float("nan"), 1e-20]
    left, right = [], []
    for i in range(int(0.5 * RATE)):
        if i % 97 == 0:
            left.append(specials[(i // 97) % len(specials)])
            right.append(specials[(i // 97 + 3) % len(specials)])
        else:
            left.append(0.3 * noise.next())
            right.append(1e-39 * noise.next())
    left += [0.0] * RATE
    right += [0.0] * RATE
    return left, right


def programs(fxhost, plugin):
    listing = subprocess.run([fxhost, "info", plugin, "--programs"], capture_output=True, text=True, check=True)
    return [int(line.split("\t")[0]) for line in listing.stdout.splitlines() if line.strip()]


def polytap_ten_voices(filtered):
    """Every voice from one input to one output, its own delay, feedback and filter."""
    settings = []
    for v in range(10):
        settings.append("%d=%g" % (v, 0.25 if v % 2 else 0.125))
        settings.append("%d=%g" % (10 + v, 0.34 if v % 2 else 0.17))
        base = 21 + 7 * v
        settings += ["%d=%g" % (base, 0.02 * (v + 1)), "%d=0.5" % (base + 1), "%d=0.6" % (base + 2),
                     "%d=%g" % (base + 4, 0.25 * (1 + v % 4) if filtered else 0.0),
                     "%d=0.4" % (base + 5), "%d=0.3" % (base + 6)]
    return settings


def cases(fxhost, build):
    """(name, plug-in path, input name, fxhost render options)."""
    found = []
    for name in PLUGINS:
        path = os.path.join(build, "plugins", name + ".so")
        pin_choices = [[]]
        if name == "Polytap":
            pin_choices = [["--pins", "2,2"], ["--pins", "all"]]
        for pins in pin_choices:
            tag = name + ("" if not pins else "-pins" + pins[1])
            for program in programs(fxhost, path):
                for block, accumulate in ((512, False), (37, False), (512, True), (4096, False)):
                    options = ["--program", str(program), "--block", str(block)] + pins
                    if accumulate:
                        options.append("--accumulate")
                    found.append(("%s/p%d/b%d%s" % (tag, program, block, "/acc" if accumulate else ""),
                                  path, "mix", options))
                found.append(("%s/p%d/special" % (tag, program), path, "special",
                              ["--program", str(program)] + pins))
            for rate in (48000, 96000):
                found.append(("%s/p0/r%d" % (tag, rate), path, "mix", ["--program", "0", "--rate", str(rate)] + pins))
            found.append(("%s/none" % tag, path, "mix", pins))
        if name == "Polytap":
            for filtered in (True, False):
                settings = []
                for setting in polytap_ten_voices(filtered):
                    settings += ["--set", setting]
                for block in (512, 37):
                    found.append(("Polytap-pins2,2/ten%s/b%d" % ("Filtered" if filtered else "Plain", block), path,
                                  "mix", ["--pins", "2,2", "--program", "5", "--block", str(block)] + settings))
    return found


def render(fxhost, work, case):
    name, plugin, source, options = case
    out = os.path.join(work, hashlib.sha1(name.encode()).hexdigest() + ".wav")
    result = subprocess.run([fxhost, "render", plugin, os.path.join(work, source + ".wav"), out, "--tail", "0"] +
                            options, capture_output=True, text=True)
    if result.returncode != 0:
        return name, "failed: " + result.stderr.strip().splitlines()[-1] if result.stderr.strip() else "failed"
    with open(out, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    os.remove(out)
    return name, digest


def compare_case(reference_build, build, work, case):
    """(name, samples that differ, of them where the reference is not subnormal, or a failure text)."""
    name, plugin, source, options = case
    outputs = []
    for tag, folder in (("ref", reference_build), ("new", build)):
        out = os.path.join(work, "%s-%s.wav" % (hashlib.sha1(name.encode()).hexdigest(), tag))
        path = os.path.join(folder, "plugins", os.path.basename(plugin))
        result = subprocess.run([os.path.join(build, "bin", "fxhost"), "render", path,
                                 os.path.join(work, source + ".wav"), out, "--tail", "0"] + options,
                                capture_output=True, text=True)
        if result.returncode != 0:
            return name, "failed: " + result.stderr.strip()
        outputs.append(read_float_wav(out)[1])
        os.remove(out)
    differ = normal = 0
    for ref_channel, new_channel in zip(*outputs):
        ref_bits = struct.pack("<%df" % len(ref_channel), *ref_channel)
        new_bits = struct.pack("<%df" % len(new_channel), *new_channel)
        if ref_bits == new_bits:
            continue
        for i in range(0, len(ref_bits), 4):
            if ref_bits[i:i + 4] != new_bits[i:i + 4]:
                differ += 1
                exponent = struct.unpack_from("<I", ref_bits, i)[0] & 0x7F800000
                normal += 1 if exponent != 0 else 0
    if [len(c) for c in outputs[0]] != [len(c) for c in outputs[1]]:
        return name, "failed: the outputs differ in length"
    return name, (differ, normal)


def run_all(build, jobs, fxhost=None):
    fxhost = fxhost or os.path.join(build, "bin", "fxhost")
    with tempfile.TemporaryDirectory() as work:
        write_wav(os.path.join(work, "mix.wav"), list(mix_input()), RATE)
        write_wav(os.path.join(work, "special.wav"), list(special_input()), RATE)
        todo = cases(fxhost, build)
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            return dict(pool.map(lambda case: render(fxhost, work, case), todo))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("action", choices=["record", "check", "compare"])
    parser.add_argument("file", help="the hashes' file (record, check) or the reference build (compare)")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                       "build-perf"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", choices=PLUGINS, help="compare: only this plug-in's cases")
    parser.add_argument("--fxhost", default=None, help="record, check: the fxhost that renders")
    args = parser.parse_args()
    if args.action == "compare":
        return compare(os.path.abspath(args.file), os.path.abspath(args.build), args.jobs, args.only)
    digests = run_all(os.path.abspath(args.build), args.jobs, args.fxhost and os.path.abspath(args.fxhost))
    failures = sorted(name for name, digest in digests.items() if digest.startswith("failed"))
    for name in failures:
        print("render %s %s" % (name, digests[name]))
    if args.action == "record":
        with open(args.file, "w") as out:
            json.dump(digests, out, indent=1, sort_keys=True)
        print("recorded %d outputs in %s" % (len(digests), args.file))
        return 1 if failures else 0
    with open(args.file) as f:
        reference = json.load(f)
    differ = sorted(name for name in reference if digests.get(name) != reference[name])
    extra = sorted(set(digests) - set(reference))
    for name in differ:
        print("DIFFERS %s" % name)
    for name in extra:
        print("new (not in the reference) %s" % name)
    print("%d identical, %d differ" % (len(reference) - len(differ), len(differ)))
    return 1 if differ or failures else 0


def compare(reference_build, build, jobs, only):
    with tempfile.TemporaryDirectory() as work:
        write_wav(os.path.join(work, "mix.wav"), list(mix_input()), RATE)
        write_wav(os.path.join(work, "special.wav"), list(special_input()), RATE)
        todo = [case for case in cases(os.path.join(build, "bin", "fxhost"), build)
                if not only or case[0].split("/")[0].split("-")[0] == only]
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            results = sorted(pool.map(lambda case: compare_case(reference_build, build, work, case), todo))
    bad = 0
    for name, result in results:
        if isinstance(result, str):
            print("render %s %s" % (name, result))
            bad += 1
        elif result[1]:
            print("DIFFERS %s: %d samples, %d of them not subnormal in the reference" % (name, result[0], result[1]))
            bad += 1
        elif result[0]:
            print("subnormals only %s: %d samples subnormal in the reference differ" % (name, result[0]))
    print("%d renders compared, %d differ where the reference is not subnormal" % (len(results), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
