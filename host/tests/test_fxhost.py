#!/usr/bin/env python3
"""fxhost as its users meet it: the command line, the files it writes, its errors.

Run by CTest with FXHOST, VANDRELIZER and FIXTURES in the environment.
The WAV reading and writing (scripts/vandrel_testing.py) is independent of fxhost's own.
"""
import math
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from vandrel_testing import read_float_wav, write_wav, write_wav_data  # noqa: E402

FXHOST = os.environ.get("FXHOST", "")
VANDRELIZER = os.environ.get("VANDRELIZER", "")
FIXTURES = os.environ.get("FIXTURES", "")

THIRD_PARTY = [
    "/usr/lib/vst/ZamDelay-vst.so",
    "/usr/lib/vst/lsp-plugins/comp-delay-stereo.so",
    "/usr/lib/lxvst/DragonflyRoomReverb-vst.so",
]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def noise(n, seed, scale):
    out, state = [], seed
    for _ in range(n):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(f32((state / 0x7FFFFFFF * 2.0 - 1.0) * scale))
    return out


def clipper(channels, gain, threshold, drive):
    """The clipper's rule in 32-bit float arithmetic: clip(g·x, ±t)·d."""
    g, t, d = f32(1.0 + f32(gain)), f32(threshold), f32(1.0 + f32(2.0 * f32(drive)))
    result = []
    for channel in channels:
        out = []
        for v in channel:
            x = f32(g * v)
            if x > t:
                x = t
            elif x < -t:
                x = -t
            out.append(f32(x * d))
        result.append(out)
    return result


def run(*args, timeout=60, **kwargs):
    return subprocess.run([FXHOST] + [str(a) for a in args], capture_output=True, text=True, timeout=timeout,
                          **kwargs)


def foreign_plugin_env():
    """Other vendors' libraries leak at exit; in a sanitizer build that is not ours to report."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


@unittest.skipUnless(FXHOST and VANDRELIZER and FIXTURES, "needs FXHOST, VANDRELIZER and FIXTURES")
class FxhostTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="fxhost-test-")
        self.dir = self.tmp.name
        self.stereo = self.path("stereo.wav")
        left = noise(1000, 1, 2.0) + [0.0, -0.0, 1.0, -1.0, 2.0, -2.0]
        right = [f32(1.6 * math.sin(0.05 * i)) for i in range(len(left))]
        self.stereo_samples = [left, right]
        write_wav(self.stereo, self.stereo_samples)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def fixture(self, name):
        return os.path.join(FIXTURES, name + ".so")

    def files(self):
        return sorted(os.listdir(self.dir))

    def assertSamples(self, got, expected):
        self.assertEqual(len(got), len(expected), "channel count")
        for c, (g, e) in enumerate(zip(got, expected)):
            self.assertEqual(len(g), len(e), "frames of channel %d" % c)
            bad = [i for i in range(len(e)) if struct.pack("<f", g[i]) != struct.pack("<f", e[i])]
            self.assertFalse(bad, "channel %d differs first at frame %s: %r, expected %r"
                             % (c, bad[:1], g[bad[0]] if bad else None, e[bad[0]] if bad else None))

    def test_render_through_vandrelizer_is_sample_exact(self):
        cases = [
            ("program 4 as stored", ["--program", 4], (0.815, 0.1933, 0.225)),
            # names are matched trimmed and in any case, then numbers as indices
            ("program 4 edited", ["--program", 4, "--set", " threshold =0.5", "--set", "DRIVE=0.25",
                                  "--set", "0=0.125"], (0.125, 0.5, 0.25)),
            ("start program", [], (0.035, 0.9383, 0.15)),
        ]
        for name, options, (gain, threshold, drive) in cases:
            with self.subTest(name):
                out = self.path("out.wav")
                r = run("render", VANDRELIZER, self.stereo, out, *options)
                self.assertEqual(r.returncode, 0, r.stderr)
                rate, got = read_float_wav(out)
                self.assertEqual(rate, 44100)
                self.assertSamples(got, clipper(self.stereo_samples, gain, threshold, drive))

    def test_mono_file_feeds_both_inputs(self):
        mono = [int(20000 * math.sin(0.01 * i)) for i in range(700)] + [32767, -32768]
        path = self.path("mono.wav")
        write_wav(path, [mono], rate=22050, coding="int16")
        out = self.path("out.wav")
        r = run("render", VANDRELIZER, path, out, "--program", 6)
        self.assertEqual(r.returncode, 0, r.stderr)
        rate, got = read_float_wav(out)
        self.assertEqual(rate, 22050)
        samples = [f32(v / 32768.0) for v in mono]
        self.assertSamples(got, clipper([samples, samples], 0.0, 0.9483, 0.0))

    def test_block_size_and_processing_call_do_not_change_the_output(self):
        outputs = []
        for blocks in (512, 1, 7, 4096):
            out = self.path("out-%d.wav" % blocks)
            r = run("render", VANDRELIZER, self.stereo, out, "--program", 3, "--block", blocks)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                outputs.append((blocks, f.read()))
        for blocks, data in outputs[1:]:
            self.assertEqual(data, outputs[0][1], "output with %d-frame blocks differs from 512" % blocks)
        expected = clipper(self.stereo_samples, 0.135, 0.3133, 0.595)
        self.assertSamples(read_float_wav(self.path("out-512.wav"))[1], expected)
        # accumulating onto cleared outputs: the same values, with 0 + -0 giving +0
        out = self.path("accumulated.wav")
        r = run("render", VANDRELIZER, self.stereo, out, "--program", 3, "--block", 333, "--accumulate")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertSamples(read_float_wav(out)[1], [[f32(0.0 + v) for v in c] for c in expected])

    def test_channels_map_onto_pins_and_outputs_are_cleared_for_accumulating_plugins(self):
        # The mixer has 3 inputs copied to outputs 0-2 and tempo / 1000 (+ 0.5 when its pin 3 is
        # reported unconnected) on output 3; it only accumulates.
        left, right = self.stereo_samples
        n = len(left)
        added = lambda channel: [f32(0.0 + v) for v in channel]
        mono = self.path("mono.wav")
        write_wav(mono, [left])
        three = self.path("three.wav")
        write_wav(three, [left, right, [f32(-v) for v in left]])
        tempo = f32(f32(90.0) / f32(1000.0))
        cases = [
            ("stereo: third input silent", self.stereo, ["--pins", "all"], [added(left), added(right), [0.0] * n],
             tempo),
            ("mono: duplicated into the pair", mono, ["--pins", "all"], [added(left), added(left), [0.0] * n], tempo),
            ("three channels", three, ["--pins", "all"], [added(left), added(right), added([-v for v in left])],
             tempo),
            ("by default a stereo track: pin 3 reported unconnected", self.stereo, [],
             [added(left), added(right), [0.0] * n], f32(tempo + 0.5)),
            ("output pin 3 reported unconnected", self.stereo, ["--pins", "3,3"],
             [added(left), added(right), [0.0] * n], f32(tempo + 0.5)),
        ]
        for name, path, options, expected, last in cases:
            with self.subTest(name):
                out = self.path("out.wav")
                # (its fourth output never falls silent: no tail)
                r = run("render", self.fixture("fixture_mixer"), path, out, "--tempo", 90, "--block", 100,
                        "--rate", 48000, "--tail", 0, *options)
                self.assertEqual(r.returncode, 0, r.stderr)
                rate, got = read_float_wav(out)
                self.assertEqual(rate, 48000)
                self.assertSamples(got, expected + [[f32(0.0 + last)] * n])

    def test_errors_give_one_line_and_no_output(self):
        text = self.path("notes.txt")
        with open(text, "w") as f:
            f.write("not audio, not a library\n")
        unknown = self.path("unknown.wav")
        write_wav_data(unknown, 0x1234, 1, 44100, 16, bytes(20))
        missing = self.path("missing.wav")
        out = self.path("out.wav")
        cases = [
            ("not a plug-in", ["render", text, self.stereo, out], 1, "not a loadable library"),
            ("no such plug-in", ["info", self.path("none.so")], 1, "not a loadable library"),
            ("no entry function", ["info", self.fixture("fixture_no_entry")], 1, "no VST 2 entry function"),
            ("null descriptor", ["render", self.fixture("fixture_null_descriptor"), self.stereo, out], 1,
             "returned no plug-in"),
            ("wrong magic", ["info", self.fixture("fixture_bad_magic")], 1, "wrong magic"),
            ("unreadable audio", ["render", VANDRELIZER, missing, out], 1, "cannot open"),
            ("non-audio file", ["render", VANDRELIZER, text, out], 1, "not an audio file fxhost reads"),
            ("unknown WAV coding", ["render", VANDRELIZER, unknown, out], 1, "not an audio file fxhost reads"),
            ("unknown parameter", ["render", VANDRELIZER, self.stereo, out, "--set", "Fuzz=0.5"], 1,
             "unknown parameter 'Fuzz'"),
            ("parameter index past the end", ["render", VANDRELIZER, self.stereo, out, "--set", "3=0.5"], 1,
             "out of range"),
            ("ambiguous parameter", ["render", self.fixture("fixture_mixer"), self.stereo, out, "--set",
                                     "PAN=0.5"], 1, "ambiguous"),
            ("a value no display shows", ["render", VANDRELIZER, self.stereo, out, "--set", "Gain=99"], 1,
             "--set Gain=99: no value shows it (nearest: "),
            ("program past the end", ["render", VANDRELIZER, self.stereo, out, "--program", 8], 1,
             "program 8 out of range"),
            ("output folder missing", ["render", VANDRELIZER, self.stereo, self.path("no/out.wav")], 1,
             "cannot write"),
            ("unknown option", ["render", VANDRELIZER, self.stereo, out, "--loud"], 2, "unknown option --loud"),
            ("bad block size", ["render", VANDRELIZER, self.stereo, out, "--block", "0"], 2, "--block"),
            ("bad pins", ["render", VANDRELIZER, self.stereo, out, "--pins", "2"], 2, "--pins needs IN,OUT"),
            ("negative program", ["render", VANDRELIZER, self.stereo, out, "--program", "-1"], 2, "--program"),
            ("missing value", ["render", VANDRELIZER, self.stereo, out, "--rate"], 2, "--rate needs a value"),
            ("too few arguments", ["render", VANDRELIZER, self.stereo], 2, "usage"),
            ("unknown command", ["play", VANDRELIZER], 2, "unknown command"),
        ]
        before = self.files()
        for name, args, code, message in cases:
            with self.subTest(name):
                r = run(*args)
                self.assertEqual(r.returncode, code, r.stderr)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("fxhost: "), lines[0])
                self.assertIn(message, lines[0])
                self.assertEqual(self.files(), before, "a file was left behind")

    def test_hostile_plugins_are_refused_or_kept_within_bounds(self):
        # (fixture kind, what it does, exit status of every command, what the one line says; or for the
        # ones that work, the name info shows and the samples render writes)
        accumulated = [[f32(0.0 + v) for v in c] for c in self.stereo_samples]
        cases = [
            (1, "2^31 - 1 programs and parameters", 1,
             "the plug-in reports 2147483647 programs (fxhost takes 0 to 65536)"),
            (2, "2^31 - 1 inputs", 1, "the plug-in reports 2147483647 inputs (fxhost takes 0 to 256)"),
            # all of the buffer but its last byte, the tabs shown as '?'
            (3, "texts that fill the buffer without a terminator", 0, ("?" * 511, self.stereo_samples)),
            (4, "no dispatcher", 1, "the descriptor has no dispatcher"),
            (5, "a crash in effOpen", -signal.SIGSEGV, "the plug-in crashed (segmentation fault)"),
            (6, "outputs raised to 64 once resumed", 0, ("hostile", accumulated)),
        ]
        for kind, name, status, outcome in cases:
            plugin = self.fixture("fixture_hostile_%d" % kind)
            for command in (["info", plugin], ["render", plugin, self.stereo, self.path("out.wav")],
                            ["preset", "save", plugin, self.path("out.fxb")]):
                with self.subTest(name, command=command[0]):
                    r = run(*command, timeout=20)
                    self.assertEqual(r.returncode, status, r.stderr)
                    if isinstance(outcome, str):
                        self.assertEqual(r.stderr.splitlines(), ["fxhost: %s: %s" % (plugin, outcome)])
                        self.assertEqual(self.files(), ["stereo.wav"], "a file was left behind")
                    elif command[0] == "info":
                        self.assertIn("name:          " + outcome[0], r.stdout.splitlines())
                    elif command[0] == "render":
                        self.assertSamples(read_float_wav(self.path("out.wav"))[1], outcome[1])
                for name in set(self.files()) - {"stereo.wav"}:
                    os.remove(self.path(name))

    def special_device(self, name):
        """A null device to write to: one of our own where we may make one, else /dev/null (which only
        root could replace, and root makes its own)."""
        if os.geteuid() != 0:
            return "/dev/null"
        path = self.path(name)
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        return path

    def test_outputs_that_are_not_plain_files(self):
        expected = self.path("expected.wav")
        self.assertEqual(run("render", VANDRELIZER, self.stereo, expected).returncode, 0)
        with open(expected, "rb") as f:
            wav = f.read()
        preset = run("preset", "save", VANDRELIZER, self.path("expected.fxp"))
        self.assertEqual(preset.returncode, 0, preset.stderr)
        with open(self.path("expected.fxp"), "rb") as f:
            fxp = f.read()
        for name, data, command in (("render", wav, lambda out: ["render", VANDRELIZER, self.stereo, out]),
                                    ("preset save", fxp, lambda out: ["preset", "save", VANDRELIZER, out])):
            suffix = ".wav" if name == "render" else ".fxp"
            with self.subTest(name, output="symlink to a file, and a dangling one"):
                os.mkdir(self.path("takes"))
                for link, target in (("link", "takes/old"), ("dangling", "takes/new")):
                    if link == "link":
                        with open(self.path(target + suffix), "wb") as f:
                            f.write(b"old take")
                    os.symlink(target + suffix, self.path(link + suffix))
                    r = run(*command(self.path(link + suffix)))
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertTrue(os.path.islink(self.path(link + suffix)), "the link was replaced")
                    with open(self.path(target + suffix), "rb") as f:
                        self.assertEqual(f.read(), data)
                self.assertEqual(sorted(os.listdir(self.path("takes"))), ["new" + suffix, "old" + suffix])
                shutil.rmtree(self.path("takes"))
                os.remove(self.path("link" + suffix))
                os.remove(self.path("dangling" + suffix))
            with self.subTest(name, output="device"):
                device = self.special_device("null" + suffix)
                r = run(*command(device))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(stat.S_ISCHR(os.stat(device).st_mode), "the device was replaced")
                if device != "/dev/null":
                    os.remove(device)
            with self.subTest(name, output="FIFO"):
                fifo = self.path("fifo" + suffix)
                os.mkfifo(fifo)
                received = []
                reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()), daemon=True)
                reader.start()
                r = run(*command(fifo))
                reader.join(30)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(received, [data])
                self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
                os.remove(fifo)
            with self.subTest(name, output="folder"):
                os.mkdir(self.path("folder" + suffix))
                r = run(*command(self.path("folder" + suffix)))
                self.assertEqual(r.returncode, 1)
                self.assertIn("is a folder", r.stderr)
                os.rmdir(self.path("folder" + suffix))
        self.assertEqual(self.files(), ["expected.fxp", "expected.wav", "stereo.wav"])

    def test_temporary_names_cannot_be_planted(self):
        # Links planted at the names the next process ids would give a temporary file must
        # not lead the output elsewhere.
        victim = self.path("victim")
        with open(victim, "wb") as f:
            f.write(b"keep me")
        with open("/proc/sys/kernel/ns_last_pid") as f:
            last = int(f.read())
        for pid in range(last + 1, last + 400):
            os.symlink(victim, self.path(".out.wav.fxhost-%d.tmp" % pid))
            os.symlink(victim, self.path("out.fxp.part%d" % pid))
        for command in (["render", VANDRELIZER, self.stereo, self.path("out.wav")],
                        ["preset", "save", VANDRELIZER, self.path("out.fxp")]):
            r = run(*command)
            self.assertEqual(r.returncode, 0, r.stderr)
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        self.assertEqual(len(read_float_wav(self.path("out.wav"))[1]), 2)

    def test_the_input_is_never_the_output(self):
        with open(self.stereo, "rb") as f:
            original = f.read()
        os.link(self.stereo, self.path("hard.wav"))
        os.symlink("stereo.wav", self.path("soft.wav"))
        for out in ("stereo.wav", "hard.wav", "soft.wav"):
            with self.subTest(out):
                r = run("render", VANDRELIZER, self.stereo, self.path(out))
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.splitlines(),
                                 ["fxhost: %s is the input %s: the output would replace it" % (self.path(out),
                                                                                              self.stereo)])
                with open(self.stereo, "rb") as f:
                    self.assertEqual(f.read(), original)
        self.assertEqual(self.files(), ["hard.wav", "soft.wav", "stereo.wav"])

    def test_a_crashing_plugin_leaves_the_old_output_alone(self):
        out = self.path("out.wav")
        with open(out, "wb") as f:
            f.write(b"previous take")
        before = self.files()
        r = run("render", self.fixture("fixture_mixer"), self.stereo, out, "--block", 64, "--set", "Abort=1")
        self.assertEqual(r.returncode, -signal.SIGABRT, r.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"previous take")
        self.assertEqual(self.files(), before, "the unfinished file was left behind")
        # and a run that finishes replaces it
        r = run("render", self.fixture("fixture_mixer"), self.stereo, out, "--block", 64, "--tail", 0)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(read_float_wav(out)[1]), 4)
        self.assertEqual(self.files(), before)

    def test_info_reports_identity_programs_and_parameters(self):
        r = run("info", VANDRELIZER)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        for expected in ["unique ID:     'Vnzr' 0x566E7A72", "VST version:   2300",
                         "flags:         0x00000010 canReplacing", "channels:      2 in, 2 out",
                         "programs:      8, current 0", '     7  "Vocal Compressor"', "parameters:    3"]:
            self.assertIn(expected, lines)
        gain = [line for line in lines if line.startswith("     0  \"Gain\"")]
        self.assertEqual(len(gain), 1, r.stdout)
        self.assertEqual(gain[0].split('"')[3], "   dB   ")  # label, blanks kept
        self.assertIn("0.035000", gain[0])
        r = run("info", VANDRELIZER, "--programs")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[:2], ["0\tBass to the limits", "1\tBit grunchy"])
        self.assertEqual(len(r.stdout.splitlines()), 8)

    def test_bench_alternates_two_plugins(self):
        r = run("bench", VANDRELIZER, "--seconds", 0.05, "--runs", 3, "--block", 256,
                "--vs", self.fixture("fixture_mixer"), "--vs-set", "Abort=0")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(len([line for line in lines if line.startswith("pair ")]), 3, r.stdout)
        for prefix in ("median A:", "median B:", "median time A/B:", "memory per instance A:",
                       "memory per instance B:"):
            self.assertTrue(any(line.startswith(prefix) for line in lines), r.stdout)
        # Only the stereo pair the bench feeds is reported connected, whatever the plug-in's pin count.
        self.assertIn("(3 in, 4 out; 2 in, 2 out reported connected)",
                      [line for line in lines if line.startswith("B: ")][0], r.stdout)
        r = run("bench", VANDRELIZER, "--seconds", 0.05, "--runs", 1, "--warm-up", -1)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--warm-up needs a length", r.stderr)
        r = run("bench", VANDRELIZER, "--seconds", 0.05, "--runs", 2, "--program", 9)
        self.assertEqual(r.returncode, 1)
        self.assertIn("program 9 out of range", r.stderr)

    def test_bench_keeps_the_hosts_floating_point_environment(self):
        # The fixture switches flush-to-zero on when its library loads, at creation and
        # after every block. Each call still runs under the host's setting, and bench
        # says what the plug-in did.
        fixture = self.fixture("fixture_flush_to_zero")
        r = run("bench", fixture, "--seconds", 0.05, "--runs", 2, "--vs", VANDRELIZER)
        self.assertEqual(r.returncode, 0, r.stderr)
        changed = [line for line in r.stdout.splitlines() if "floating-point control register" in line]
        self.assertEqual(len(changed), 2, r.stdout)
        self.assertTrue(changed[0].startswith("A changed the floating-point control register when its library "
                                              "loaded"), changed[0])
        self.assertTrue(changed[1].startswith("A changed the floating-point control register in "), changed[1])
        for line in changed:
            self.assertIn("flush to zero on, denormals are zero on", line)
        out = self.path("ftz.wav")
        r = run("render", fixture, self.stereo, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual({v for channel in read_float_wav(out)[1] for v in channel}, {0.0})

    def test_bench_tail_instances_and_memory(self):
        r = run("bench", VANDRELIZER, "--seconds", 0.05, "--runs", 3, "--tail", 0.05, "--instances", 4)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        pairs = [line for line in lines if line.startswith("pair ")]
        self.assertEqual(len(pairs), 3, r.stdout)
        self.assertTrue(all("each of 4 in turn" in line and "tail/loud" in line for line in pairs), r.stdout)
        for prefix in ("median tail/loud A:", "median cost per instance / one:"):
            self.assertEqual(len([line for line in lines if line.startswith(prefix)]), 1, r.stdout)
        # The loader's own reservations (its event buffer alone is 48 KiB) are not the plug-in's.
        memory = [line for line in lines if line.startswith("memory per instance A:")][0]
        allocated = float(memory.split(":")[1].split("KiB")[0])
        self.assertLess(allocated, 16.0, memory)
        self.assertIn("without fxhost's own", memory)
        # The other plug-in in blocks of its own length: the cost per frame by block size.
        r = run("bench", VANDRELIZER, "--seconds", 0.05, "--runs", 1, "--block", 4096, "--vs", VANDRELIZER,
                "--vs-block", 64)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("64-frame blocks", [line for line in r.stdout.splitlines() if line.startswith("B: ")][0])
        self.assertIn("4096-frame blocks", r.stdout.splitlines()[0])
        r = run("bench", VANDRELIZER, "--instances", 2, "--vs", VANDRELIZER)
        self.assertEqual(r.returncode, 2)
        self.assertIn("do not go together", r.stderr)
        for option, value in (("--tail", 0), ("--instances", 0)):
            r = run("bench", VANDRELIZER, option, value)
            self.assertEqual(r.returncode, 2, option)
            self.assertIn(option + " needs", r.stderr)

    def test_third_party_plugins(self):
        for plugin in THIRD_PARTY:
            with self.subTest(plugin):
                if not os.path.exists(plugin):
                    self.skipTest(plugin + " is not installed (zam-plugins, lsp-plugins-vst, dragonfly-reverb)")
                r = run("info", plugin, env=foreign_plugin_env())
                self.assertEqual(r.returncode, 0, r.stderr)
                channels = [line for line in r.stdout.splitlines() if line.startswith("channels:")]
                self.assertEqual(len(channels), 1, r.stdout)
                outputs = int(channels[0].split(",")[1].split()[0])
                out = self.path("third.wav")
                r = run("render", plugin, self.stereo, out, "--block", 300, "--tail", 0, env=foreign_plugin_env())
                self.assertEqual(r.returncode, 0, r.stderr)
                _, got = read_float_wav(out)
                self.assertEqual(len(got), outputs)
                for channel in got:
                    self.assertEqual(len(channel), len(self.stereo_samples[0]))
                    self.assertTrue(all(math.isfinite(v) for v in channel))
                    self.assertGreater(max(abs(v) for v in channel), 0.01, "silent output")


if __name__ == "__main__":
    unittest.main(verbosity=2)
