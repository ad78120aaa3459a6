#!/usr/bin/env python3
"""fxhost render as a sound engineer scripts it: tails, output formats, batches, settings
in the plug-in's own terms and the warnings.

Run by CTest with FXHOST and the suite's plug-in paths in the environment. WAV files are
read and written by scripts/vandrel_testing.py; formats Python cannot read are decoded by
fxhost through the clipper set to pass its input unchanged, and compared with the float
render.
"""
import math
import os
import random
import struct
import subprocess
import sys
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from vandrel_testing import FolderTest, read_float_wav, write_wav  # noqa: E402

FXHOST = os.environ.get("FXHOST", "")
PLUGINS = {name: os.environ.get(name.upper(), "") for name in ("Vandrelizer", "VandrelEQ", "reverb", "Polytap")}
VANDRELIZER = PLUGINS["Vandrelizer"]
ZAM_DELAY = "/usr/lib/vst/ZamDelay-vst.so"
# The clipper with unity gain, a threshold at full scale and no drive passes -1 ... 1 unchanged.
IDENTITY = ["--set", "0=0", "--set", "1=1", "--set", "2=0"]
QUIET = 10 ** (-90 / 20)


def run(*args, timeout=120, env=None):
    return subprocess.run([FXHOST] + [str(a) for a in args], capture_output=True, text=True, timeout=timeout,
                          env=env)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def tone(frames, seed=1, level=0.5):
    rng = random.Random(seed)
    return [[f32(level * math.sin(0.013 * i * (c + 1)) + 0.05 * (rng.random() - 0.5)) for i in range(frames)]
            for c in range(2)]


@unittest.skipUnless(FXHOST and all(PLUGINS.values()), "needs FXHOST and the suite's plug-ins")
class RenderTest(FolderTest):
    prefix = "fxhost-render-"

    def setUp(self):
        super().setUp()
        self.input = self.path("in.wav")
        self.samples = tone(9000)
        write_wav(self.input, self.samples)

    def render(self, plugin, source, out, *options):
        r = run("render", plugin, source, out, *options)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def decoded(self, path):
        """Any format fxhost reads, as floats, through the clipper passing it unchanged."""
        out = path + ".decoded.wav"
        self.render(VANDRELIZER, path, out, *IDENTITY, "--tail", 0)
        return read_float_wav(out)

    def test_tails_run_until_silence_and_keep_the_dry_part(self):
        cases = [("reverb", "Hall"), ("Polytap", "Stereo: Bounce")]
        for plugin, program in cases:
            with self.subTest(plugin):
                dry = self.path("dry.wav")
                self.render(PLUGINS[plugin], self.input, dry, "--program", program, "--tail", 0)
                tailed = self.path("tailed.wav")
                self.render(PLUGINS[plugin], self.input, tailed, "--program", program)
                rate, without = read_float_wav(dry)
                _, tail = read_float_wav(tailed)
                frames = len(self.samples[0])
                self.assertEqual(len(without[0]), frames)
                self.assertEqual([c[:frames] for c in tail], without, "the dry part changed")
                extra = len(tail[0]) - frames
                self.assertGreater(extra, rate // 2, "no tail")
                self.assertLessEqual(extra, 60 * rate, "past the limit")
                # it ends on the last frame above -90 dBFS, after a stretch that had died down
                self.assertGreaterEqual(max(abs(c[-1]) for c in tail), QUIET)
                self.assertLess(max(abs(v) for c in tail for v in c[-int(rate * 0.05):]), 0.01)
        # no tail where nothing outlasts the input; a fixed one as asked
        plain = self.path("plain.wav")
        self.render(VANDRELIZER, self.input, plain)
        self.assertEqual(len(read_float_wav(plain)[1][0]), len(self.samples[0]))
        self.render(VANDRELIZER, self.input, plain, "--tail", 0.5)
        self.assertEqual(len(read_float_wav(plain)[1][0]), len(self.samples[0]) + 22050)

    def test_formats_round_trip(self):
        expected = self.path("float.wav")
        self.render(VANDRELIZER, self.input, expected, *IDENTITY)
        _, reference = read_float_wav(expected)
        # (output name, options, header magic, step of the quantisation: 0 exact, None lossy)
        cases = [
            ("o16.wav", ["--bits", 16], b"RIFF", 2 ** -15),
            ("o24.wav", ["--bits", 24], b"RIFF", 2 ** -23),
            ("ox.wav", ["--format", "wavex", "--bits", 24], b"RIFF", 2 ** -23),
            ("ox32.wav", ["--format", "wavex"], b"RIFF", 0),
            ("o.aiff", [], b"FORM", 0),
            ("o16.aif", ["--bits", 16], b"FORM", 2 ** -15),
            ("o.flac", [], b"fLaC", 2 ** -23),
            ("o16.flac", ["--bits", 16], b"fLaC", 2 ** -15),
            ("o.ogg", [], b"OggS", None),
        ]
        for name, options, magic, step in cases:
            with self.subTest(name):
                out = self.path(name)
                self.render(VANDRELIZER, self.input, out, *IDENTITY, *options)
                self.assertEqual(self.read(out)[:4], magic)
                _, got = self.decoded(out)
                self.assertEqual(len(got), 2)
                self.assertEqual(len(got[0]), len(reference[0]))
                errors = [g - e for gc, ec in zip(got, reference) for g, e in zip(gc, ec)]
                if step is None:
                    rms = math.sqrt(sum(e * e for e in errors) / len(errors))
                    signal = math.sqrt(sum(v * v for c in reference for v in c) / len(errors))
                    self.assertLess(rms, 0.1 * signal, "lossy, but not that lossy")
                elif step == 0:
                    self.assertEqual(got, reference)
                else:
                    # triangular dither of one step either way, then rounding
                    self.assertLessEqual(max(abs(e) for e in errors), 1.5 * step)
                    rms = math.sqrt(sum(e * e for e in errors) / len(errors))
                    self.assertLess(rms, step)
                    self.assertGreater(rms, 0.3 * step, "not dithered")
        # the headers other readers take: 16-bit PCM and the extensible tag
        with wave.open(self.path("o16.wav")) as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (2, 2, 44100))
        self.assertEqual(struct.unpack_from("<H", self.read(self.path("ox.wav")), 20)[0], 0xFFFE)
        # the same render gives the same bytes, dither and all
        again = self.path("again16.wav")
        self.render(VANDRELIZER, self.input, again, *IDENTITY, "--bits", 16)
        self.assertEqual(self.read(again), self.read(self.path("o16.wav")))

    def test_formats_refused(self):
        cases = [
            (["o.mp3"], 1, "fxhost does not write .mp3 files"),
            (["o.flac", "--bits", "32f"], 1, "FLAC holds 16 or 24-bit integers"),
            (["o.ogg", "--bits", 16], 1, "Ogg Vorbis has no bit depth"),
            (["o.wav", "--format", "flac"], 1, "its extension .wav is not that of --format flac"),
            (["o.wav", "--format", "mp3"], 2, "--format needs wav, wavex, aiff, flac or ogg"),
            (["o.wav", "--bits", 8], 2, "--bits needs 16, 24 or 32f"),
            (["o.wav", "--tail", "long"], 2, "--tail needs auto or a number"),
            (["o.wav", "--jobs", 2], 2, "--jobs goes with --out-dir"),
        ]
        before = sorted(os.listdir(self.dir))
        for (out, *options), status, message in cases:
            with self.subTest(out=out, options=options):
                r = run("render", VANDRELIZER, self.input, self.path(out), *options)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), before)

    def test_warnings(self):
        loud = self.path("loud.wav")
        write_wav(loud, [[0.5, -0.5, 0.25, 0.0] * 10, [0.0] * 40])
        data = self.read(self.input)
        cut = self.path("cut.wav")
        with open(cut, "wb") as f:
            f.write(data[:len(data) // 2])
        cases = [
            # the clipper's drive at 3 times puts 0.5 at 1.5 and 0.25 at 0.75
            ("clipped in 16 bits", [loud, self.path("o.wav"), "--bits", 16, "--set", "Drive=1"],
             "20 samples beyond +-1.0 clipped to WAV, 16-bit"),
            ("not clipped in float", [loud, self.path("o.wav"), "--set", "Drive=1"], None),
            ("a truncated input", [cut, self.path("o.wav")], "ends before its header says"),
            ("--rate other than the file's", [self.input, self.path("o.wav"), "--rate", 48000],
             "--rate 48000 Hz relabels it (nothing is resampled)"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                r = run("render", VANDRELIZER, *args[:2], *IDENTITY, *args[2:])
                self.assertEqual(r.returncode, 0, r.stderr)
                lines = r.stderr.splitlines()
                if message is None:
                    self.assertEqual(lines, [])
                else:
                    self.assertEqual(len(lines), 1, r.stderr)
                    self.assertTrue(lines[0].startswith("fxhost: warning: "), lines[0])
                    self.assertIn(message, lines[0])
        self.assertEqual(len(read_float_wav(self.path("o.wav"))[1][0]), len(self.samples[0]))

    def test_batch_gives_the_bytes_of_single_renders(self):
        inputs = os.path.join(self.dir, "takes")
        os.mkdir(inputs)
        names = ["take%02d" % i for i in range(20)]
        for i, name in enumerate(names):
            write_wav(os.path.join(inputs, name + ".wav"), tone(2000 + 97 * i, seed=i))
        with open(os.path.join(inputs, "take07.wav"), "wb") as f:
            f.write(b"RIFF, but nothing more")
        with open(os.path.join(inputs, "notes.txt"), "w") as f:
            f.write("not audio, and not taken")
        options = ["--program", "Small Room", "--block", 300]
        out = os.path.join(self.dir, "out")
        r = run("render", PLUGINS["reverb"], inputs, "--out-dir", out, "--jobs", 4, *options)
        self.assertEqual(r.returncode, 1, r.stderr)  # one file failed
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("take07.wav", r.stderr)
        self.assertIn("rendered 19 of 20 files into %s with 4 jobs" % out, r.stdout)
        self.assertIn("(1 failed)", r.stdout)
        self.assertEqual(sorted(os.listdir(out)), sorted(n + ".wav" for n in names if n != "take07"))
        for name in names:
            if name == "take07":
                continue
            with self.subTest(name):
                single = self.path("single.wav")
                self.render(PLUGINS["reverb"], os.path.join(inputs, name + ".wav"), single, *options)
                self.assertEqual(self.read(os.path.join(out, name + ".wav")), self.read(single))
        # files named one by one, into another format; two that would write one file are refused
        r = run("render", VANDRELIZER, os.path.join(inputs, "take00.wav"), os.path.join(inputs, "take01.wav"),
                "--out-dir", out, "--format", "flac")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(os.path.join(out, "take00.flac")))
        r = run("render", VANDRELIZER, os.path.join(inputs, "take00.wav"), self.input, self.input, "--out-dir", out)
        self.assertEqual(r.returncode, 2)
        self.assertIn("two inputs would both write", r.stderr)

    def test_settings_in_the_plugins_own_terms(self):
        eq, reverb = PLUGINS["VandrelEQ"], PLUGINS["reverb"]
        # (plug-in, setting, the parameter's line in info shows, the note says)
        cases = [
            (eq, "Mid=6", '" Mid "', '"6.000000"', '--set Mid=6: "6.000000 dB" at 0.625'),
            (eq, "Mid=+6 dB", '" Mid "', '"6.000000"', "at 0.625"),
            (eq, "Mid Freq=1000", '" Mid Freq "', '"1000.000"', '"1000.000 Hz" at'),
            (eq, "low=-12", '" Low "', '"-12.0000"', '"-12.0000 dB" at 0.25'),
            (reverb, "Room size=75", '"Room size"', '"75.000000"', '"75.000000 size" at 0.75'),
        ]
        if os.path.exists(ZAM_DELAY):
            cases.append((ZAM_DELAY, "Time=250", '"Time"', '"250.000000"', '"250.000000 ms" at'))
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")  # other vendors' libraries leak at exit
        for plugin, setting, name, display, note in cases:
            with self.subTest(setting, plugin=os.path.basename(plugin)):
                r = run("info", plugin, "--set", setting, env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(note, r.stderr)
                line = [line for line in r.stdout.splitlines() if line[8:].startswith(name)]
                self.assertEqual(len(line), 1, r.stdout)
                self.assertIn(display, line[0])
        r = run("info", eq, "--set", "Mid=99")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.splitlines(), ['fxhost: --set Mid=99: no value shows it (nearest: "24.00000 dB" at 1, '
                                                 '"23.81250 dB" at 0.99609375, "23.62500 dB" at 0.9921875, '
                                                 '"23.43750 dB" at 0.98828125)'])
        # a program by its name is the program by its number; a render takes the text too
        by_name, by_number = self.path("name.wav"), self.path("number.wav")
        self.render(VANDRELIZER, self.input, by_name, "--program", " heavy DISTORTION")
        self.render(VANDRELIZER, self.input, by_number, "--program", 4)
        self.assertEqual(self.read(by_name), self.read(by_number))
        r = run("render", VANDRELIZER, self.input, by_name, "--program", "Loud")
        self.assertEqual(r.returncode, 1)
        self.assertIn("no program is named 'Loud'", r.stderr)
        self.render(eq, self.input, by_name, "--set", "Mid=6")
        self.render(eq, self.input, by_number, "--set", "4=0.625")
        self.assertEqual(self.read(by_name), self.read(by_number))
        # info with a program and a preset; preset show with the plug-in
        r = run("info", eq, "--program", "Telephone Vox")
        self.assertIn("programs:      5, current 3", r.stdout.splitlines())
        preset = self.path("vox.fxp")
        self.assertEqual(run("preset", "save", eq, preset, "--set", "Mid=6").returncode, 0)
        r = run("preset", "show", preset, eq)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('         4  "Mid"                      0.625        6.000000 dB', r.stdout.splitlines())

    def test_info_reports_the_tail_size_and_version(self):
        r = run("info", PLUGINS["reverb"])
        self.assertIn("tail size:     0 (not said)", r.stdout.splitlines())
        r = run("--version")
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, r"^fxhost \d+\.\d+\.\d+ \(Vandrel suite\) for Linux \S+, \w+ build; audio files: "
                                   r"libsndfile-\S+\n$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
