#!/usr/bin/env python3
"""The suite in third-party hosts, as a musician meets it: each plug-in is loaded
in the host, a click on each side and a tone are played through it with one of
its programs, and what the host rendered is compared with fxhost rendering the
same input with the same program and pins (the hosts answer every pin connected
or a stereo pair; fxhost answers a stereo pair).

  test_realhosts.py ardour BUILD            the Linux .so files of BUILD/plugins
  test_realhosts.py ardour-lv2 BUILD        the LV2 bundles of BUILD/lv2 (compared with the VST 2 form)
  test_realhosts.py lmms BUILD WIN32BUILD   the 32-bit DLLs (compared with BUILD's fxhost)
  test_realhosts.py qtractor BUILD          Qtractor's scanner lists each plug-in

A case fails when the host does not list or load the plug-in, when its render is
silent or leaves the signal as it was while the program changes it, when it differs
from fxhost's by more than 1e-6 (-120 dBFS) in any sample, or, for Polytap, when
an echo is missing on its output or heard on the other. The same code on the same
samples gives the same floats: what remains are residues below 1e-16 that silence
leaves in filters and the voices' denormal offset, far below any tolerance a
listener could need. Exit status 0 all passed, 1 one failed, 77 the host is not
installed.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import hosts  # noqa: E402
from hosts import RATE, TestSignal  # noqa: E402
from vandrel_testing import read_float_wav, write_wav  # noqa: E402

TOLERANCE = 1e-6
LV2_URI = "https://vandrel.example/lv2/"
SUITE = ["Vandrelizer", "VandrelEQ", "chorus", "reverb", "Polytap"]
# The longest run-in a host gives a plug-in on silence before it plays, in host blocks.
LONGEST_RUN_IN = 200

# Polytap's echoes of each click, at 120 beats per minute: (output, frame, level),
# with the other output silent there.
LEFT, RIGHT = TestSignal.LEFT_CLICK, TestSignal.RIGHT_CLICK
CROSS_DELAY_WET = (1.0 - 0.654545) * 0.5
BOUNCE_WET = (1.0 - 0.563636) * 0.5
POLYTAP_ECHOES = {
    # "Stereo: Cross Delay": In 1 -> Out 1 after a quarter; In 2 -> Intern 1 after an
    # eighth, which a quarter later reaches Out 2.
    0: [(0, LEFT + 22050, CROSS_DELAY_WET), (1, RIGHT + 33075, CROSS_DELAY_WET)],
    # "Stereo: Bounce": each side on its own, a quarter and a dotted eighth.
    2: [(0, LEFT + 22050, BOUNCE_WET), (1, RIGHT + 16537, BOUNCE_WET)],
}

# (plug-in, program or None for the fresh instance, does the program change the sound)
CASES = [
    ("Vandrelizer", 3, True),
    ("Vandrelizer", 4, True),
    ("VandrelEQ", 1, True),
    ("VandrelEQ", 3, True),
    ("chorus", None, True),
    ("chorus", 4, True),
    ("reverb", None, True),
    ("reverb", 4, True),
    ("Polytap", 0, True),
    ("Polytap", 2, True),
    ("Polytap", 4, True),
]


def db(value):
    return "-inf" if value <= 0.0 else "%.0f" % (20.0 * math.log10(value))


def fxhost_render(fxhost, plugin, channels, program, block, run_in=0):
    """fxhost's render of the channels, after run_in frames of silence (dropped again)."""
    with tempfile.TemporaryDirectory() as work:
        source, target = os.path.join(work, "in.wav"), os.path.join(work, "out.wav")
        write_wav(source, [[0.0] * run_in + list(c) for c in channels], RATE)
        # as long as the host's render: no tail
        command = [fxhost, "render", plugin, source, target, "--block", str(block), "--tail", "0"]
        if program is not None:
            command += ["--program", str(program)]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        return [c[run_in:] for c in read_float_wav(target)[1]]


def largest_difference(a, b):
    if len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        return float("inf")
    return max(max(abs(x - y) for x, y in zip(ca, cb)) for ca, cb in zip(a, b))


def rms(channels):
    total = sum(x * x for c in channels for x in c)
    return math.sqrt(total / max(1, sum(len(c) for c in channels)))


class Checker:
    def __init__(self, host, build, windows_build):
        self.host = host
        self.fxhost = os.path.join(build, "bin", "fxhost")
        self.build = build
        self.windows_build = windows_build
        self.failures = 0
        self.seen = set()

    def fail(self, case, why):
        print("FAIL %s %s: %s" % (self.host, case, why))
        self.failures += 1

    def render(self, name, program, signal):
        """The host's render and the input that reached the plug-in there."""
        if self.host == "ardour":
            render = hosts.ardour(os.path.join(self.build, "plugins", name + ".so"), signal, program)
            return render, signal.channels(), 1024
        if self.host == "ardour-lv2":
            render = hosts.ardour(os.path.join(self.build, "lv2"), signal, program, LV2_URI + name)
            return render, signal.channels(), 1024
        render = hosts.lmms(os.path.join(self.windows_build, "plugins", name + ".dll"), signal, program)
        # LMMS renders a bar more than the sample; the bypassed render is what the plug-in heard.
        return render, render.facts["bypassed"], 256

    def listed(self, name, render):
        """Ardour lists the plug-in with its name, maker, a stereo pair and its programs' names
        (as LV2 plug-ins: all five of the suite)."""
        facts = render.facts
        if name in self.seen:
            return
        self.seen.add(name)
        print("%s %s lists '%s' by '%s', %s in / %s out, programs %s"
              % ("ok  " if facts.get("listed") else "FAIL", self.host, facts.get("name"), facts.get("maker"),
                 facts.get("inputs"), facts.get("outputs"), ", ".join(facts.get("programs", []))))
        if self.host == "ardour-lv2" and sorted(facts["lv2"]) != sorted(LV2_URI + n for n in SUITE):
            self.fail(name, "Ardour lists these of the suite's LV2 plug-ins: %s" % facts["lv2"])
        if not facts.get("listed"):
            self.fail(name, "Ardour does not list it:\n" + render.log)
        elif facts["maker"] in ("", "Unknown") or (facts["inputs"], facts["outputs"]) != ("2", "2") or \
                any(p.split(" - ", 1)[-1].startswith("Preset ") for p in facts["programs"]):
            self.fail(name, "Ardour lists it as %s" % facts)

    def check(self, name, program, changes):
        case = "%s %s" % (name, "fresh" if program is None else "program %d" % program)
        signal = TestSignal()
        try:
            render, heard, block = self.render(name, program, signal)
        except hosts.HostFailed as error:
            self.fail(case, str(error))
            return
        if self.host.startswith("ardour"):
            self.listed(name, render)
        if render.channels is None:
            return
        plugin = os.path.join(self.build, "plugins", name + ".so")
        expected = fxhost_render(self.fxhost, plugin, heard, program, block)
        difference = largest_difference(render.channels, expected)
        run_in = 0
        if difference > TOLERANCE:
            # A plug-in that moves on its own (the chorus's LFO) sounds as fxhost's only from
            # the same start: the host may run it on silence for some blocks before it plays.
            # The run-in is found on the first click alone, then the whole render compared.
            start = LEFT + RATE // 5
            for blocks in range(1, LONGEST_RUN_IN + 1):
                opening = fxhost_render(self.fxhost, plugin, [c[:start] for c in heard], program, block,
                                        blocks * block)
                if largest_difference([c[:start] for c in render.channels], opening) <= TOLERANCE:
                    run_in = blocks * block
                    difference = largest_difference(
                        render.channels, fxhost_render(self.fxhost, plugin, heard, program, block, run_in))
                    break
        level = rms(render.channels)
        change = rms([[x - y for x, y in zip(a, b)] for a, b in zip(render.channels, heard)])
        print("%s %s %s: largest difference to fxhost %.3g (%s dBFS)%s; level %s dBFS, change %s dB of the level"
              % ("ok  " if difference <= TOLERANCE else "FAIL", self.host, case, difference, db(difference),
                 ", after a run-in of %d frames" % run_in if run_in else "", db(level),
                 db(change / level) if level > 0 else "-inf"))
        if difference > TOLERANCE:
            self.failures += 1
        if level < 1e-3:
            self.fail(case, "the render is silent")
        elif changes and change < 1e-3 * level:
            self.fail(case, "the program leaves the signal as it was")
        for output, frame, value in POLYTAP_ECHOES.get(program, []) if name == "Polytap" else []:
            got, other = render.channels[output][frame], render.channels[1 - output][frame]
            if abs(got - value) > 1e-4 or abs(other) > 1e-4:
                self.fail(case, "the echo at frame %d is %.5f on Out %d (expected %.5f) and %.5f on Out %d"
                          % (frame, got, output + 1, value, other, 2 - output))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("host", choices=["ardour", "ardour-lv2", "lmms", "qtractor"])
    parser.add_argument("build")
    parser.add_argument("windows_build", nargs="?")
    parser.add_argument("--only", action="append", help="check only this plug-in (repeatable)")
    args = parser.parse_args()
    if args.host == "lmms" and not args.windows_build:
        parser.error("lmms needs the 32-bit Windows build")
    checker = Checker(args.host, os.path.abspath(args.build),
                      args.windows_build and os.path.abspath(args.windows_build))
    names = [name for name in SUITE if name in args.only] if args.only else SUITE
    try:
        if args.host == "qtractor":
            for name in names:
                fields = hosts.qtractor_scan(os.path.join(args.build, "plugins", name + ".so"))
                print("ok   qtractor lists " + "|".join(fields))
        else:
            for name, program, changes in CASES:
                if name in names:
                    checker.check(name, program, changes)
    except hosts.HostMissing as missing:
        print("realhost %s: skipped, %s" % (args.host, missing))
        return 77
    except hosts.HostFailed as error:
        checker.fail(args.host, str(error))
    print("realhost %s: %d failed" % (args.host, checker.failures))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
