#!/usr/bin/env python3
"""fxhost preset files: the bytes it writes, the files it refuses, and round trips.

Run by CTest with FXHOST, the suite's plug-in paths and PRESETS in the environment.
The golden files in PRESETS were written from the file layout and the clipper's
program table by hand-made Python (the same packing as `program_file` below), not by
fxhost. Files here are packed and unpacked independently of fxhost's own code.
"""
import math
import os
import random
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from vandrel_testing import FolderTest  # noqa: E402

FXHOST = os.environ.get("FXHOST", "")
PRESETS = os.environ.get("PRESETS", "")
PLUGINS = {name: os.environ.get(name.upper(), "") for name in ("Vandrelizer", "VandrelEQ", "Polytap", "reverb",
                                                               "chorus")}
VANDRELIZER = PLUGINS["Vandrelizer"]
THIRD_PARTY = [  # (library, a parameter to edit) for plug-ins with programs and without
    ("/usr/lib/vst/ZamDelay-vst.so", "Time"),
    ("/usr/lib/lxvst/DragonflyRoomReverb-vst.so", "2"),
    ("/usr/lib/vst/lsp-plugins/comp-delay-stereo.so", "wet"),
]


def code(text):
    return struct.unpack(">i", text.encode())[0]


def f32(x):
    return struct.unpack(">f", struct.pack(">f", x))[0]


def program_file(uid, name, values, version=1):
    rest = b"FxCk" + struct.pack(">iiii", version, uid, 1, len(values)) + name.encode().ljust(28, b"\0")[:28]
    rest += struct.pack(">%df" % len(values), *values)
    return b"CcnK" + struct.pack(">i", len(rest)) + rest


def bank_file(uid, programs, current):
    rest = b"FxBk" + struct.pack(">iiiii", 2, uid, 1, len(programs), current) + bytes(124)
    rest += b"".join(program_file(uid, name, values) for name, values in programs)
    return b"CcnK" + struct.pack(">i", len(rest)) + rest


def read_bank(data):
    """(current program, [(name, [values])]) of a parameter bank file."""
    assert data[0:4] == b"CcnK" and data[8:12] == b"FxBk"
    count, current = struct.unpack_from(">ii", data, 24)
    programs, at = [], 156
    for _ in range(count):
        n = struct.unpack_from(">i", data, at + 24)[0]
        name = data[at + 28:at + 56].split(b"\0")[0].decode("latin-1")
        programs.append((name, list(struct.unpack_from(">%df" % n, data, at + 56))))
        at += 56 + 4 * n
    assert at == len(data)
    return current, programs


def run(*args, env=None):
    return subprocess.run([FXHOST] + [str(a) for a in args], capture_output=True, text=True, timeout=120, env=env)


def foreign_plugin_env():
    """Other vendors' libraries leak at exit; in a sanitizer build that is not ours to report."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


def refused_files():
    """(what is wrong, the file, what the one-line refusal says) for the clipper."""
    vnzr = code("Vnzr")
    good = program_file(vnzr, "Good", [0.25, 0.5, 0.125])
    bank = bank_file(vnzr, [("P%d" % p, [0.5, 0.5, 0.5]) for p in range(8)], 0)

    def patched(data, at, packed):
        return data[:at] + packed + data[at + len(packed):]

    def resized(data, by):
        data = data + bytes(by) if by > 0 else data[:by]
        return patched(data, 4, struct.pack(">i", len(data) - 8))

    bank_record = 156 + 5 * 68  # program 5 of the bank
    cases = [
        ("empty file", b"", "not a VST preset file"),
        ("not a preset", b"RIFF" + bytes(64), "not a VST preset file"),
        ("header only", good[:10], "truncated"),
        ("last value cut off", good[:-1], "truncated"),
        ("cut, size field fixed", resized(good, -4), "truncated"),
        ("trailing bytes", good + b"\0\0\0\0", "oversized"),
        ("trailing bytes, size field fixed", resized(good, 4), "oversized"),
        ("size field wrong", patched(good, 4, struct.pack(">i", 1000)), "size field"),
        ("unknown kind", patched(good, 8, b"FxZz"), "neither a program"),
        ("opaque state", patched(good, 8, b"FPCh"), "parameter presets only"),
        ("unknown version", patched(good, 12, struct.pack(">i", 3)), "format version 3"),
        ("other plug-in", program_file(code("VEQ1"), "EQ", [0.5] * 3), "unique ID 'VEQ1', this one is 'Vnzr'"),
        ("too few parameters", program_file(vnzr, "Few", [0.5] * 2), "2 parameters per program"),
        ("negative count", patched(good, 24, struct.pack(">i", -1)), "negative"),
        ("value not a number", patched(good, 60, struct.pack(">f", float("nan"))), "parameter 1 is nan"),
        ("value above 1", patched(good, 64, struct.pack(">f", 1.5)), "parameter 2 is 1.5"),
        ("bank: too few programs", bank_file(vnzr, [("P", [0.5] * 3)] * 7, 0), "7 programs"),
        ("bank: last record cut", bank[:-1], "truncated"),
        ("bank: a record's magic", patched(bank, bank_record + 8, b"FxBk"), "program 5: not a program record"),
        ("bank: a record's ID", patched(bank, bank_record + 16, b"VEQ1"), "program 5: its unique ID 'VEQ1'"),
        ("bank: a record's size field", patched(bank, bank_record + 4, struct.pack(">i", 61)), "program 5"),
        ("bank: a value", patched(bank, bank_record + 56, struct.pack(">f", -0.5)), "program 5: parameter 0"),
        ("bank: current program", patched(bank, 28, struct.pack(">i", 8)), "current program is 8"),
        # 56 + 4 * 2^30 wraps to 56 in a 32-bit size_t
        ("count that wraps a 32-bit size", patched(patched(good[:56], 4, struct.pack(">i", 48)), 24,
                                                   struct.pack(">i", 0x40000000)),
         "take 4294967352 bytes, the file has 56 bytes"),
    ]
    return cases


@unittest.skipUnless(FXHOST and PRESETS and all(PLUGINS.values()), "needs FXHOST, PRESETS and the suite's plug-ins")
class PresetTest(FolderTest):
    prefix = "fxhost-presets-"

    def write(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def save(self, plugin, name, *options, env=None):
        out = self.path(name)
        r = run("preset", "save", plugin, out, *options, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.read(out)

    def test_saved_files_are_byte_exact(self):
        cases = [
            ("program 4 as a program file", "out.fxp", ["--program", 4], "vandrelizer-program4.fxp"),
            ("every program, current 2", "out.fxb", ["--program", 2], "vandrelizer-current2.fxb"),
            ("the extension in capitals", "OUT.FXP", ["--program", 4], "vandrelizer-program4.fxp"),
        ]
        for name, file, options, golden in cases:
            with self.subTest(name):
                self.assertEqual(self.save(VANDRELIZER, file, *options), self.read(os.path.join(PRESETS, golden)))

    def test_round_trips_through_every_plugin_of_the_suite(self):
        # An edit makes the files differ from the plug-in's own start, so a load that did
        # nothing would show; reloading into a fresh instance must give the same bytes.
        for plugin, path in PLUGINS.items():
            for kind in ("fxp", "fxb"):
                with self.subTest(plugin=plugin, kind=kind):
                    plain = self.save(path, "plain." + kind, "--program", 1)
                    edited = self.save(path, "edited." + kind, "--program", 1, "--set", "0=0.3125")
                    self.assertNotEqual(plain, edited, "the edit did not reach the file")
                    again = self.save(path, "again." + kind, "--preset", self.path("edited." + kind))
                    self.assertEqual(again, edited)
                    if kind == "fxp":
                        self.assertEqual(struct.unpack_from(">f", edited, 56)[0], 0.3125)

    def test_polytap_bank_reloads_all_its_values(self):
        # Every one of the 10 x 241 values set, the names and the current program changed.
        # The plug-in rounds some of them its own way (switches, synced notes), so the bank
        # it saves after taking them is the reference for the reload.
        rng = random.Random(7)
        delays = {21 + 7 * voice for voice in range(10)}
        _, builtin = read_bank(self.save(PLUGINS["Polytap"], "builtin.fxb"))
        programs = [("Take %d" % p, [builtin[p][1][i] if i in delays else f32(rng.random()) for i in range(241)])
                    for p in range(10)]
        taken = self.save(PLUGINS["Polytap"], "taken.fxb", "--preset", self.write("set.fxb", bank_file(
            code("pytp"), programs, 6)))
        current, saved = read_bank(taken)
        self.assertEqual(current, 6)
        self.assertEqual([name for name, _ in saved], ["Take %d" % p for p in range(10)])
        same = sum(a == b for (_, mine), (_, theirs) in zip(programs, saved) for a, b in zip(mine, theirs))
        self.assertGreater(same, 10 * 241 * 3 // 4, "most values are the plug-in's to keep as given")
        reloaded = read_bank(self.save(PLUGINS["Polytap"], "reloaded.fxb", "--preset", self.path("taken.fxb")))
        for p in range(10):
            for i in range(241):
                self.assertEqual(struct.pack(">f", reloaded[1][p][1][i]), struct.pack(">f", saved[p][1][i]),
                                 "program %d parameter %d" % (p, i))

    def test_polytap_edited_delays_survive_a_reload(self):
        # A Delay value read back must set the same number of samples again.
        rng = random.Random(8)
        _, builtin = read_bank(self.save(PLUGINS["Polytap"], "builtin.fxb"))
        programs = [(name, [f32(rng.random()) if i in range(21, 91, 7) else v for i, v in enumerate(values)])
                    for name, values in builtin]
        taken = self.save(PLUGINS["Polytap"], "taken.fxb", "--preset", self.write("set.fxb", bank_file(
            code("pytp"), programs, 0)))
        reloaded = self.save(PLUGINS["Polytap"], "reloaded.fxb", "--preset", self.path("taken.fxb"))
        self.assertEqual(reloaded, taken)

    def test_third_party_round_trips(self):
        env = foreign_plugin_env()
        for plugin, parameter in THIRD_PARTY:
            with self.subTest(plugin):
                if not os.path.exists(plugin):
                    self.skipTest(plugin + " is not installed")
                plain = self.save(plugin, "plain.fxp", env=env)
                edited = self.save(plugin, "edited.fxp", "--set", parameter + "=0.25", env=env)
                self.assertNotEqual(plain, edited)
                self.assertEqual(self.save(plugin, "again.fxp", "--preset", self.path("edited.fxp"), env=env),
                                 edited)
                info = run("info", plugin, "--programs", env=env)
                if not info.stdout.strip():
                    r = run("preset", "save", plugin, self.path("bank.fxb"), env=env)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn("no programs", r.stderr)
                    continue
                bank = self.save(plugin, "edited.fxb", "--set", parameter + "=0.25", env=env)
                self.assertEqual(self.save(plugin, "again.fxb", "--preset", self.path("edited.fxb"), env=env), bank)

    def test_loaded_presets_reach_the_audio(self):
        # The clipper's output follows its three values exactly, so the same sound proves the load.
        wav = self.path("in.wav")
        samples = [math.sin(0.03 * i) * 1.5 for i in range(2000)]
        body = struct.pack("<%df" % (2 * len(samples)), *[s for s in samples for _ in (0, 1)])
        fmt = struct.pack("<HHIIHH", 3, 2, 44100, 44100 * 8, 8, 32)
        with open(wav, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
            f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + body)
        self.write("edit.fxp", program_file(code("Vnzr"), "Mine", [0.25, 0.5, 0.125]))
        self.write("bank.fxb", bank_file(code("Vnzr"), [("P%d" % p, [0.0, 1.0, 0.0]) for p in range(7)] +
                                         [("Last", [0.25, 0.5, 0.125])], 7))
        expected = self.path("expected.wav")
        r = run("render", VANDRELIZER, wav, expected, "--set", "0=0.25", "--set", "1=0.5", "--set", "2=0.125")
        self.assertEqual(r.returncode, 0, r.stderr)
        for name, options in [("program file", ["--preset", self.path("edit.fxp")]),
                              ("program file into another program", ["--program", 3, "--preset",
                                                                      self.path("edit.fxp")]),
                              ("bank with its current program", ["--preset", self.path("bank.fxb")]),
                              ("bank, then a program of it", ["--preset", self.path("bank.fxb"), "--program", 7])]:
            with self.subTest(name):
                out = self.path("out.wav")
                r = run("render", VANDRELIZER, wav, out, *options)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.read(out), self.read(expected))
        r = run("bench", VANDRELIZER, "--preset", self.path("edit.fxp"), "--seconds", 0.01, "--runs", 1)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_refusals(self):
        cases = refused_files()
        before = sorted(os.listdir(self.dir))
        for name, data, message in cases:
            with self.subTest(name):
                preset = self.write("bad.fxp", data)
                for command in (["preset", "save", VANDRELIZER, self.path("out.fxp")],
                                ["bench", VANDRELIZER, "--seconds", 0.01, "--runs", 1],
                                ["editor", VANDRELIZER, "--png", self.path("out.png")],
                                ["plot", VANDRELIZER, "--png", self.path("out.png")]):
                    r = run(*command, "--preset", preset)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    lines = r.stderr.splitlines()
                    self.assertEqual(len(lines), 1, r.stderr)
                    self.assertTrue(lines[0].startswith("fxhost: preset " + preset + ": "), lines[0])
                    self.assertIn(message, lines[0])
                os.remove(preset)
                self.assertEqual(sorted(os.listdir(self.dir)), before, "a file was left behind")
        r = run("preset", "save", VANDRELIZER, self.path("out.fxp"), "--preset", self.path("missing.fxp"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot open preset", r.stderr)

    def test_command_line_errors(self):
        cases = [
            (["preset"], 2, "usage"),
            (["preset", "load", VANDRELIZER], 2, "usage"),
            (["preset", "save", VANDRELIZER, self.path("out.txt")], 2, "must end in .fxp"),
            (["preset", "save", VANDRELIZER, self.path("out.fxp"), "--loud"], 2, "unknown option --loud"),
            (["preset", "save", VANDRELIZER, self.path("out.fxp"), "--preset"], 2, "--preset needs a value"),
            (["preset", "save", VANDRELIZER, self.path("out.fxp"), "--program", 8], 1, "program 8 out of range"),
            (["preset", "save", VANDRELIZER, self.path("no/out.fxp")], 1, "cannot write"),
            (["preset", "show", self.path("none.fxb")], 1, "cannot open preset"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args[:2] + args[3:]):
                r = run(*args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(message, r.stderr)
        self.assertEqual(os.listdir(self.dir), [])

    def test_show_lists_what_a_file_holds(self):
        r = run("preset", "show", os.path.join(PRESETS, "vandrelizer-current2.fxb"))
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        for expected in ["unique ID:       'Vnzr' 0x566E7A72", "programs:        8, current 2",
                         "parameters:      3 per program", '   4  "Heavy distortion"', "      0.815 0.1933 0.225"]:
            self.assertIn(expected, lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)
