#!/usr/bin/env python3
"""fxhost plot: the measured points against what the plug-ins are known to do.

Run by CTest with FXHOST, VANDRELIZER, VANDRELEQ and REVERB in the environment.
The equaliser's response is computed here from its band designs, independently
of the plug-in and of fxhost.
"""
import cmath
import math
import os
import struct
import subprocess
import tempfile
import unittest

FXHOST = os.environ.get("FXHOST", "")
VANDRELIZER = os.environ.get("VANDRELIZER", "")
VANDRELEQ = os.environ.get("VANDRELEQ", "")
REVERB = os.environ.get("REVERB", "")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def biquad(kind, p, q, g, fs):
    """(b0, b1, b2, a1, a2) of one band: the cookbook shelf and peak with the equaliser's mapping."""
    f = {"peak": 270 + 7930 * p * p, "low": 33 + 297 * p * p, "high": 3300 + 11700 * p * p}[kind]
    qq = 0.3 + 0.7 * q
    A = f32(10 ** ((g - 0.5) * 48 * 0.025))
    w = f * f32(2 * math.pi) / fs
    sn, cs = f32(math.sin(w)), f32(math.cos(w))
    alpha, beta = f32(sn / (2 * qq)), f32(math.sqrt(A) / qq)
    if kind == "peak":
        b, a = [1 + alpha * A, -2 * cs, 1 - alpha * A], [1 + alpha / A, -2 * cs, 1 - alpha / A]
    elif kind == "low":
        b = [A * ((A + 1) - (A - 1) * cs + beta * sn), 2 * A * ((A - 1) - (A + 1) * cs),
             A * ((A + 1) - (A - 1) * cs - beta * sn)]
        a = [(A + 1) + (A - 1) * cs + beta * sn, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - beta * sn]
    else:
        b = [A * ((A + 1) + (A - 1) * cs + beta * sn), -2 * A * ((A - 1) + (A + 1) * cs),
             A * ((A + 1) + (A - 1) * cs - beta * sn)]
        a = [(A + 1) - (A - 1) * cs + beta * sn, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - beta * sn]
    return [f32(b[0] / a[0]), f32(b[1] / a[0]), f32(b[2] / a[0]), f32(a[1] / a[0]), f32(a[2] / a[0])]


def response_db(sections, f, fs):
    z = cmath.exp(-2j * math.pi * f / fs)
    h = 1
    for b0, b1, b2, a1, a2 in sections:
        h *= (b0 + b1 * z + b2 * z * z) / (1 + a1 * z + a2 * z * z)
    return 20 * math.log10(abs(h))


def read_data(path):
    """(column names, rows of floats) of a --data file."""
    with open(path) as f:
        lines = f.read().splitlines()
    header = [line for line in lines if line.startswith("#")]
    rows = [[float(v) for v in line.split("\t")] for line in lines if not line.startswith("#")]
    return header[-1][2:].split("\t"), rows


def png_size(path):
    with open(path, "rb") as f:
        data = f.read(24)
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG"
    return struct.unpack(">II", data[16:24])


def run(*args):
    return subprocess.run([FXHOST] + [str(a) for a in args], capture_output=True, text=True, timeout=120)


@unittest.skipUnless(FXHOST and VANDRELIZER and VANDRELEQ and REVERB, "needs FXHOST and the plug-ins")
class PlotTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="fxhost-plot-")
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def plot(self, plugin, *options):
        data, png = self.path("plot.txt"), self.path("plot.png")
        r = run("plot", plugin, "--png", png, "--data", data, *options)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(png_size(png), (640, 360))
        return read_data(data)

    def test_telephone_vox_matches_its_designs(self):
        # Program 3: low shelf -24 dB at 107 Hz, peak +24 dB at 2.25 kHz, high shelf -24 dB at 6.2 kHz.
        for rate in (44100, 96000):
            with self.subTest(rate=rate):
                columns, rows = self.plot(VANDRELEQ, "--program", 3, "--rate", rate)
                self.assertEqual(columns, ["frequency_hz", "outputs_db"])
                sections = [biquad("low", 0.5, 0.5, 0.0, rate), biquad("peak", 0.5, 1.0, 1.0, rate),
                            biquad("high", 0.5, 0.5, 0.0, rate)]
                checked = [(f, db) for f, db in rows if 30 <= f <= 15000]
                self.assertGreater(len(checked), 500)
                worst = max(abs(db - response_db(sections, f, rate)) for f, db in checked)
                self.assertLess(worst, 0.1)
                # and the points cover the band the picture shows
                self.assertAlmostEqual(rows[0][0], 20.0)
                self.assertAlmostEqual(rows[-1][0], 20000.0)

    def test_flat_and_edited_responses(self):
        _, rows = self.plot(VANDRELEQ, "--program", 0)
        self.assertTrue(all(abs(db) < 1e-5 for _, db in rows), "Flat passes audio unchanged")
        # the mid band alone, moved by --set: +24 dB at its centre
        _, rows = self.plot(VANDRELEQ, "--program", 0, "--set", "7=1", "--set", "4=1", "--set", "5=0.5",
                            "--set", "6=1")
        f, db = max(rows, key=lambda row: row[1])
        self.assertLess(abs(math.log2(f / 2252.5)), 0.05)
        self.assertAlmostEqual(db, 24.0, delta=0.2)

    def test_impulse_response_is_that_of_the_plugin(self):
        # The clipper's "Master Limit" is a plain wire for a quiet impulse: 1, then silence.
        columns, rows = self.plot(VANDRELIZER, "--program", 6, "--impulse", "--length", 0.05)
        self.assertEqual(columns, ["time_s", "outputs"])
        self.assertEqual(rows[0], [0.0, 1.0])
        self.assertTrue(all(value == 0.0 for _, value in rows[1:]))
        self.assertAlmostEqual(rows[-1][0], 0.05, delta=1 / 44100)
        self.assertAlmostEqual(rows[1][0], 1 / 44100)
        # "Hall": the dry impulse, then a stereo tail that dies away by 60 dB within its plot.
        columns, rows = self.plot(REVERB, "--program", 4, "--impulse", "--db")
        self.assertEqual(columns, ["time_s", "output1_db", "output2_db"])
        self.assertAlmostEqual(rows[0][1], 0.0, delta=0.01)
        self.assertNotEqual([row[1] for row in rows], [row[2] for row in rows])
        tail = [max(row[1], row[2]) for row in rows if row[0] > rows[-1][0] * 0.9]
        self.assertLess(max(tail), -60.0)

    def test_command_line_errors(self):
        cases = [
            (["plot", VANDRELEQ], 2, "usage"),
            (["plot", VANDRELEQ, "--png", self.path("a.png"), "--db"], 2, "--db goes with --impulse"),
            (["plot", VANDRELEQ, "--png", self.path("a.png"), "--size", "20x20"], 2, "--size"),
            (["plot", VANDRELEQ, "--png", self.path("a.png"), "--length", "-1"], 2, "--length"),
            # within the accepted ranges, but more than a measurement may keep
            (["plot", VANDRELEQ, "--png", self.path("a.png"), "--length", 600, "--rate", 10000000], 2,
             "takes 6000000000 frames of 2 outputs, more than a measurement may keep (16777216 samples"),
            (["plot", VANDRELEQ, "--png", self.path("a.png"), "--length", 200], 2, "more than a measurement"),
            (["plot", VANDRELEQ, "--png", self.path("a.png"), "--program", 9], 1, "program 9 out of range"),
            (["plot", VANDRELEQ, "--png", self.path("no/a.png")], 1, "cannot write"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args[2:]):
                r = run(*args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(message, r.stderr)
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
