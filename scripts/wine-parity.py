#!/usr/bin/env python3
"""Renders the suite's own sample through every plug-in the Linux build made, with
each of its programs, by the Linux fxhost and by the Windows fxhost.exe under Wine
(every Windows build given), and checks that the WAVs agree within 1e-6 and that
`fxhost info` reports the same texts (names, labels, displays, programs).

  wine-parity.py --native BUILD --windows WINBUILD [--windows WINBUILD ...]
                 [--seconds S] [--jobs N] [--tolerance T]

Each Windows build gets a Wine prefix of this test inside itself
(WINEPREFIX=WINBUILD/wine-parity-prefix), so editors other tests open under Wine
at the same time keep their own desktop. Exits 0 when all agree, 1 otherwise,
77 when Wine is not installed.
"""
import argparse
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from vandrel_testing import read_float_wav, wine_prefix  # noqa: E402


def difference(a_path, b_path):
    """Largest absolute difference, or a reason why the files cannot be compared."""
    rate_a, a = read_float_wav(a_path)
    rate_b, b = read_float_wav(b_path)
    if rate_a != rate_b or len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        return None, "shapes differ (%d Hz x %d ch x %d vs %d Hz x %d ch x %d)" % (
            rate_a, len(a), len(a[0]) if a else 0, rate_b, len(b), len(b[0]) if b else 0)
    worst = 0.0
    for x, y in zip(a, b):
        for u, v in zip(x, y):
            if math.isnan(u) or math.isnan(v):
                if not (math.isnan(u) and math.isnan(v)):
                    return None, "NaN in one output only"
                continue
            d = abs(u - v)
            if d > worst:
                worst = d
    return worst, None


def info_lines(text):
    """What `fxhost info` says about the plug-in itself: not the file, not the version resource."""
    lines, resource = [], False
    for line in text.splitlines():
        if line.startswith("version resource:"):
            resource = True
        elif resource and line.startswith("  "):
            continue
        else:
            resource = False
            if not line.startswith("plug-in:"):
                lines.append(line)
    return lines


def wine_path(path):
    # Wine maps the Unix root to drive Z:
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Windows:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.name = os.path.basename(self.build.rstrip("/"))
        self.fxhost = os.path.join(self.build, "bin", "fxhost.exe")
        self.env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=wine_prefix(self.build, "wine-parity-prefix"))
        self.env.pop("DISPLAY", None)  # a console program: no window system needed

    def run(self, args, timeout=300):
        return subprocess.run(["wine", self.fxhost] + args, env=self.env, capture_output=True, text=True,
                              timeout=timeout)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--native", required=True)
    p.add_argument("--windows", action="append", required=True)
    p.add_argument("--seconds", type=float, default=2.0)
    p.add_argument("--jobs", type=int, default=max(1, min(8, os.cpu_count() or 1)))
    p.add_argument("--tolerance", type=float, default=1e-6)
    a = p.parse_args()

    if not shutil.which("wine"):
        print("wine parity: skipped, wine is not installed")
        return 77
    native = os.path.abspath(a.native)
    fxhost = os.path.join(native, "bin", "fxhost")
    work = os.path.join(native, "wine-parity")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    sample = os.path.join(work, "sample.wav")
    subprocess.run([sys.executable, os.path.join(HERE, "make-sample.py"), sample, "--seconds", str(a.seconds)],
                   check=True)

    windows = [Windows(w) for w in a.windows]
    failures = []
    for w in windows:
        if not os.path.exists(w.fxhost):
            failures.append("%s: no bin/fxhost.exe" % w.name)
            continue
        r = w.run(["--help"], timeout=600)  # creates the prefix on first use
        if r.returncode != 0:
            failures.append("%s: fxhost.exe does not start under wine: %s" % (w.name, r.stderr.strip()[:200]))
    windows = [w for w in windows if os.path.exists(w.fxhost)]

    plugins = sorted(f[:-3] for f in os.listdir(os.path.join(native, "plugins")) if f.endswith(".so"))
    if not plugins:
        failures.append("no plug-ins in %s/plugins" % native)
    jobs = []  # (plugin, program, windows build or None)
    infos = []  # (plugin, .so)
    for plugin in plugins:
        so = os.path.join(native, "plugins", plugin + ".so")
        r = subprocess.run([fxhost, "info", so, "--programs"], capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            failures.append("%s: fxhost info failed: %s" % (plugin, r.stderr.strip()))
            continue
        programs = [line.split("\t")[0] for line in r.stdout.splitlines() if line.strip()] or [None]
        infos.append((plugin, so))
        for program in programs:
            jobs.append((plugin, program, None))
            for w in windows:
                if os.path.exists(os.path.join(w.build, "plugins", plugin + ".dll")):
                    jobs.append((plugin, program, w))

    def output(plugin, program, w):
        return os.path.join(work, "%s-%s-%s.wav" % (plugin, program or "x", w.name if w else "linux"))

    def render(job):
        plugin, program, w = job
        # The tempo only matters to the tempo-synced delays; every host run reports the same one.
        options = ["--tempo", "120"] + (["--program", program] if program is not None else [])
        out = output(*job)
        if w is None:
            args = [fxhost, "render", os.path.join(native, "plugins", plugin + ".so"), sample, out] + options
            r = subprocess.run(args, capture_output=True, text=True, timeout=300)
        else:
            dll = os.path.join(w.build, "plugins", plugin + ".dll")
            r = w.run(["render", wine_path(dll), wine_path(sample), wine_path(out)] + options)
        return job, r

    def compare_info(item):
        plugin, so = item
        linux_info = subprocess.run([fxhost, "info", so], capture_output=True, text=True, timeout=60).stdout
        lines = []
        for w in windows:
            dll = os.path.join(w.build, "plugins", plugin + ".dll")
            if not os.path.exists(dll):
                lines.append("FAIL %s: no %s.dll in %s" % (plugin, plugin, w.name))
                continue
            r = w.run(["info", wine_path(dll)])
            ours, theirs = info_lines(linux_info), info_lines(r.stdout)
            if r.returncode != 0 or ours != theirs:
                first = next((i for i, (x, y) in enumerate(zip(ours, theirs)) if x != y), min(len(ours), len(theirs)))
                lines.append("FAIL %s: fxhost info differs on %s at line %d: %r / %r" % (
                    plugin, w.name, first, ours[first] if first < len(ours) else None,
                    theirs[first] if first < len(theirs) else None))
            else:
                resource = [" ".join(line.split()) for line in r.stdout.splitlines() if line.startswith("  FileVersion ")]
                lines.append("ok   %-12s info texts  %-22s the same%s" % (
                    plugin, w.name, ", version resource: " + resource[0] if resource else ""))
        return lines

    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for lines in pool.map(compare_info, infos):
            for line in lines:
                if line.startswith("FAIL "):
                    failures.append(line[5:])
                else:
                    print(line)
        for job, r in pool.map(render, jobs):
            results[job] = r

    compared = 0
    for plugin, program, w in jobs:
        if w is None:
            continue
        label = "%-12s program %-3s %-22s" % (plugin, program if program is not None else "-", w.name)
        reference, r_native = output(plugin, program, None), results[(plugin, program, None)]
        r = results[(plugin, program, w)]
        if r_native.returncode != 0:
            failures.append("%s: Linux render failed: %s" % (label, r_native.stderr.strip()))
            continue
        if r.returncode != 0:
            failures.append("%s: Windows render failed (exit %d): %s" % (label, r.returncode, r.stderr.strip()))
            continue
        worst, reason = difference(reference, output(plugin, program, w))
        compared += 1
        if reason or worst > a.tolerance:
            failures.append("%s: %s" % (label, reason or "differs by up to %.3g" % worst))
        else:
            print("ok   %s max difference %s" % (label, "0 (bit-exact)" if worst == 0 else "%.3g" % worst))

    for failure in failures:
        print("FAIL " + failure)
    print("wine parity: %d renders compared against Linux, %d failures (tolerance %g)"
          % (compared, len(failures), a.tolerance))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
