"""The LV2 bundles in Ardour 7, headless (host/lv2ardour/run.sh): Ardour lists
all five as LV2 plug-ins, and each renders a 1 kHz tone with its program 1,
loaded as Ardour loads the preset, as fxhost renders that tone through the
VST 2 form with that program.

Ardour resets a plug-in when an export starts (deactivate, activate), which
restarts every plug-in's sound except the chorus's oscillator: it keeps its
phase through suspend and resume, in either form, so after the runs Ardour
makes before an export it stands elsewhere and the chorus is compared by level.

Environment: FXHOST, PLUGINS, LV2_BUNDLES. Skipped (77) without Ardour or JACK."""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "scripts"))
import vandrel_testing  # noqa: E402

FXHOST = os.environ["FXHOST"]
PLUGINS = os.environ["PLUGINS"]
BUNDLES = os.environ["LV2_BUNDLES"]
DRIVER = os.path.join(HERE, "..", "..", "..", "host", "lv2ardour", "run.sh")
URI = "https://vandrel.example/lv2/"
NAMES = ["Vandrelizer", "VandrelEQ", "chorus", "reverb", "Polytap"]
PROGRAM = 1
SECONDS = 2
RATE = 44100


def tone():
    """What the driver's generator makes from the export's start: 0.5 sin(2 pi 1000 n / rate)."""
    step = 2 * math.pi * 1000 / RATE
    s = [0.5 * math.sin(step * n) for n in range(SECONDS * RATE)]
    return [s, s]


def level_db(channel):
    return 10 * math.log10(sum(x * x for x in channel) / len(channel))


class Lv2Ardour(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="lv2-ardour-")
        cls.input = os.path.join(cls.work, "tone.wav")
        vandrel_testing.write_wav(cls.input, tone())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def ardour(self, name):
        out = os.path.join(self.work, name + "-ardour.wav")
        args = ["bash", DRIVER, BUNDLES, URI + name, out, "--preset", "%s%s#program%d" % (URI, name, PROGRAM),
                "--secs", str(SECONDS)]
        # Now and then Ardour's private JACK server fails it (a session up before the server takes
        # ports, a server check failing mid-export): such a run says nothing about the plug-in.
        jack_failed = ("Cannot callback the server", "Failed to register port", "JACK: CheckRes error")
        for _ in range(3):
            result = subprocess.run(args, capture_output=True, text=True, timeout=400)
            if "ardour: export true" in result.stdout or not any(t in result.stdout for t in jack_failed):
                break
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout, vandrel_testing.read_float_wav(out)[1]

    def fxhost(self, name):
        out = os.path.join(self.work, name + "-fxhost.wav")
        # Ardour's cycle is the JACK server's 1024 frames; its tempo is 120 beats a minute.
        subprocess.run([FXHOST, "render", os.path.join(PLUGINS, name + ".so"), self.input, out, "--program",
                        str(PROGRAM), "--block", "1024", "--tempo", "120"], check=True, capture_output=True)
        return vandrel_testing.read_float_wav(out)[1]

    def test_ardour_lists_the_five_and_renders_each_as_fxhost(self):
        figures = []
        for name in NAMES:
            with self.subTest(plugin=name):
                log, ardour = self.ardour(name)
                self.assertIn("ardour: 5 of the suite's LV2 plug-ins listed", log)
                for other in NAMES:
                    self.assertIn(URI + other, log)
                self.assertIn("-> true", log, "the preset did not load")
                self.assertIn("ardour: export true", log)
                vst = self.fxhost(name)
                self.assertEqual([len(c) for c in ardour], [len(c) for c in vst])
                difference = max(abs(a - b) for x, y in zip(ardour, vst) for a, b in zip(x, y))
                levels = [(level_db(a), level_db(b)) for a, b in zip(ardour, vst)]
                figures.append("%s: largest difference %.3g, RMS %s dBFS" % (
                    name, difference, " / ".join("%.3f vs %.3f" % pair for pair in levels)))
                if name == "chorus":
                    for lv2_level, vst_level in levels:
                        self.assertAlmostEqual(lv2_level, vst_level, delta=0.1)
                else:
                    self.assertLessEqual(difference, 1e-6)
        print("\nArdour (LV2) against fxhost (VST 2), program %d:\n  " % PROGRAM + "\n  ".join(figures),
              file=sys.stderr)


if __name__ == "__main__":
    for tool in ("ardour7-lua", "jackd", "jack_wait"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            sys.exit(77)
    unittest.main(verbosity=2)
