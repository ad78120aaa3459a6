"""The LV2 bundles in Debian's LV2 tools (lilv-utils): lv2ls finds the five,
lv2info shows every port the wrapper has with the VST 2 form's names and every
program as a preset, and lv2apply renders each program, set through its
preset's port values, as fxhost renders the VST 2 form with that program.

Environment: FXHOST, PLUGINS (the VST 2 libraries' folder), LV2_BUNDLES (the
bundles' folder). Skipped (77) when lilv-utils is not installed."""
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import vandrel_testing  # noqa: E402

FXHOST = os.environ["FXHOST"]
PLUGINS = os.environ["PLUGINS"]
BUNDLES = os.environ["LV2_BUNDLES"]
NAMES = ["Vandrelizer", "VandrelEQ", "chorus", "reverb", "Polytap"]
URI = "https://vandrel.example/lv2/"
# The wrapper tells time-aware plug-ins 120 beats a minute until the host says otherwise, as fxhost does.
TEMPO = "120"


def lilv(*args, env_path=BUNDLES):
    env = dict(os.environ, LV2_PATH=env_path)
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=600)


def fxhost(*args):
    result = subprocess.run([FXHOST] + list(args), capture_output=True, text=True, timeout=600)
    if result.returncode != 0:
        raise AssertionError("fxhost %s: %s" % (" ".join(args), result.stderr))
    return result.stdout


def vst_parameters(name):
    """Names of the VST 2 form's parameters, in order, as fxhost info lists them."""
    out = fxhost("info", os.path.join(PLUGINS, name + ".so"))
    section = out.split("parameters:", 1)[1]
    return [m.group(1) for m in re.finditer(r'^\s+\d+\s+"((?:[^"\\]|\\.)*)"', section, re.M)]


def vst_programs(name):
    out = fxhost("info", os.path.join(PLUGINS, name + ".so"), "--programs")
    return [line.split("\t", 1)[1] for line in out.splitlines() if "\t" in line]


def presets(name):
    """{program number: [(symbol, value), ...]} as the bundle's presets.ttl sets the ports."""
    with open(os.path.join(BUNDLES, name + ".lv2", "presets.ttl")) as f:
        text = f.read()
    found = {}
    for block in re.split(r"\n(?=<)", text):
        head = re.match(r"<%s%s#program(\d+)>" % (re.escape(URI), re.escape(name)), block)
        if head:
            found[int(head.group(1))] = [(s, float(v)) for s, v in
                                         re.findall(r'lv2:symbol "(\w+)" ;\s*pset:value ([-+0-9.eE]+)', block)]
    return found


def test_signal(seconds=1.5, rate=44100):
    """Stereo: a decaying noise burst, a rising tone and silence, in 32-bit float (lv2apply keeps the format)."""
    rng = random.Random(24)
    frames = int(seconds * rate)
    left, right = [], []
    for i in range(frames):
        t = i / rate
        burst = math.exp(-12 * t) * (rng.random() * 2 - 1) if t < 0.3 else 0.0
        tone = 0.4 * math.sin(2 * math.pi * (200 + 900 * t) * t) if 0.3 <= t < 0.9 else 0.0
        left.append(0.7 * burst + tone)
        right.append(0.5 * burst - 0.8 * tone)
    return [left, right]


class Lv2Hosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="lv2-hosts-")
        cls.input = os.path.join(cls.work, "in.wav")
        vandrel_testing.write_wav(cls.input, test_signal())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_lv2ls_lists_the_five(self):
        result = lilv("lv2ls")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(result.stdout.split()), sorted(URI + n for n in NAMES))

    def test_lv2info_shows_every_port_name_and_preset(self):
        # The LV2 vocabularies beside the bundles, so lv2info also knows the plug-in classes.
        for name in NAMES:
            with self.subTest(plugin=name):
                result = lilv("lv2info", URI + name, env_path=BUNDLES + ":/usr/lib/lv2")
                self.assertEqual(result.returncode, 0, result.stderr)
                ports = re.findall(r"Port (\d+):.*?Symbol:\s+(\S+)\s+Name:\s+([^\n]*)", result.stdout, re.S)
                parameters = vst_parameters(name)
                programs = vst_programs(name)
                symbols = [s for _, s, _ in ports]
                self.assertEqual([int(i) for i, _, _ in ports], list(range(len(ports))))
                self.assertEqual(symbols[:4], ["in_1", "in_2", "out_1", "out_2"])
                expected = ["program"] + ["p%d" % i for i in range(len(parameters))]
                controls = [s for s in symbols[4:] if s != "time"]
                self.assertEqual(controls, expected)
                names = {s: n.strip() for _, s, n in ports}
                for i, parameter in enumerate(parameters):
                    self.assertEqual(names["p%d" % i], parameter.strip() or "Parameter %d" % (i + 1))
                listed = result.stdout.split("Presets:", 1)[1].split("Port 0:", 1)[0]
                self.assertEqual(sorted(line.strip() for line in listed.splitlines() if line.strip()),
                                 sorted(programs))
                self.assertNotEqual(result.stdout.find("Class:             " +
                                                       {"Vandrelizer": "Distortion", "VandrelEQ": "Equaliser",
                                                        "chorus": "Chorus", "reverb": "Reverb",
                                                        "Polytap": "Delay"}[name]), -1, result.stdout[:400])

    def test_lv2apply_renders_each_program_as_fxhost_does(self):
        # lv2apply runs one frame a block; fxhost is told the same.
        worst, loudest = {}, {}
        for name in NAMES:
            for program, ports in sorted(presets(name).items()):
                with self.subTest(plugin=name, program=program):
                    lv2_out = os.path.join(self.work, "%s-%d-lv2.wav" % (name, program))
                    vst_out = os.path.join(self.work, "%s-%d-vst.wav" % (name, program))
                    controls = []
                    for symbol, value in ports:
                        controls += ["-c", symbol, repr(value)]
                    result = lilv("lv2apply", "-i", self.input, "-o", lv2_out, *controls, URI + name)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    fxhost("render", os.path.join(PLUGINS, name + ".so"), self.input, vst_out, "--program",
                           str(program), "--block", "1", "--tempo", TEMPO)
                    _, lv2 = vandrel_testing.read_float_wav(lv2_out)
                    _, vst = vandrel_testing.read_float_wav(vst_out)
                    self.assertEqual(len(lv2), len(vst))
                    self.assertEqual([len(c) for c in lv2], [len(c) for c in vst])
                    difference = max(abs(a - b) for x, y in zip(lv2, vst) for a, b in zip(x, y))
                    self.assertLessEqual(difference, 1e-6)
                    worst[name] = max(worst.get(name, 0.0), difference)
                    loudest[name] = max(loudest.get(name, 0.0), max(abs(a) for c in vst for a in c))
        # Some programs are silent by design (Polytap's "Init" routes no voice); no plug-in is silent in all.
        for name in NAMES:
            self.assertGreater(loudest.get(name, 0.0), 0.01, name)
        print("\nlargest difference, lv2apply against fxhost, over all programs: " +
              ", ".join("%s %.3g" % item for item in worst.items()), file=sys.stderr)


if __name__ == "__main__":
    if not shutil.which("lv2apply") or not shutil.which("lv2ls"):
        print("skipped: lilv-utils is not installed")
        sys.exit(77)
    unittest.main(verbosity=2)
