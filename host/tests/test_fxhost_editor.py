"""fxhost editor end to end, in a private Xvfb: the probe plug-in's editor
(platform/tests/EditorProbe.cpp) opened, clicked, dragged and photographed.

Environment: FXHOST (the program), PROBE (the probe plug-in), NO_EDITOR (a
plug-in without an editor). Optional: THIRD_PARTY (another vendor's plug-in
with an X11 editor); WINDOWS_BUILDS (';'-separated Windows build directories:
each one's fxhost.exe and probe run under Wine must give the same pictures and
host calls)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from vandrel_testing import XServer, read_png, windows_builds, wine_prefix  # noqa: E402

FXHOST = os.environ["FXHOST"]
PROBE = os.environ["PROBE"]
NO_EDITOR = os.environ["NO_EDITOR"]
THIRD_PARTY = os.environ.get("THIRD_PARTY", "")
WINDOWS_BUILDS = windows_builds()

ORANGE = (230, 160, 60)
PANEL = (40, 44, 52)


def bar_width(rows):
    """How far the probe's bar (rows 40 to 59) reaches."""
    line = rows[50]
    width = 0
    while width < len(line) and line[width] == ORANGE:
        width += 1
    return width


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
class EditorCommand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer().__enter__()
        cls.env = dict(os.environ, DISPLAY=cls.server.display)
        cls.dir = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        cls.dir.cleanup()

    def run_editor(self, *args, plugin=None, expect=0, env=None):
        png = os.path.join(self.dir.name, "shot.png")
        if os.path.exists(png):
            os.remove(png)
        result = subprocess.run([FXHOST, "editor", plugin or PROBE, "--png", png, *args], env=env or self.env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, expect, result.stderr)
        return result.stdout.splitlines(), png

    def calls(self, lines):
        return [line for line in lines if not line.startswith("editor ")]

    def test_opening_shows_the_editor_at_its_size(self):
        lines, png = self.run_editor()
        self.assertEqual(lines, ["editor 160x100"], "no host calls without input")
        width, height, rows = read_png(png)
        self.assertEqual((width, height), (160, 100))
        # The library's bitmap resource 7, text, the bar of the start value 0.25.
        self.assertEqual(rows[2][2:5], [(255, 0, 0), (0, 255, 0), (0, 0, 255)])
        self.assertEqual(rows[3][2:5], [(1, 2, 3), (250, 251, 252), (128, 64, 32)])
        self.assertEqual(bar_width(rows), 40)
        self.assertEqual(rows[30][100], PANEL)
        self.assertTrue(any(p != PANEL for y in range(78, 91) for p in rows[y][4:60]), "text below the bar")

    def test_click_and_drag_reach_the_host_bracketed_by_begin_and_end_edit(self):
        lines, png = self.run_editor("--click", "120,50")
        self.assertEqual(self.calls(lines), ["beginEdit 0", "automate 0 0.75", "endEdit 0"])
        self.assertEqual(bar_width(read_png(png)[2]), 120)

        # The drag runs in the editor's own loop inside one idle call: the input keeps coming.
        lines, png = self.run_editor("--drag", "20,50:140,50")
        calls = self.calls(lines)
        self.assertEqual(calls[0], "beginEdit 0")
        self.assertEqual(calls[-1], "endEdit 0")
        values = [float(c.split()[2]) for c in calls[1:-1]]
        self.assertTrue(all(c.startswith("automate 0 ") for c in calls[1:-1]))
        self.assertGreater(len(values), 3, "intermediate positions seen during the drag")
        self.assertEqual(values, sorted(values))
        self.assertEqual(values[0], 0.125)
        self.assertEqual(values[-1], 0.875)
        self.assertEqual(bar_width(read_png(png)[2]), 140)

    def test_ctrl_click_carries_the_modifier(self):
        lines, png = self.run_editor("--ctrl-click", "10,50")
        self.assertEqual(self.calls(lines), ["automate 0 0.5"])
        self.assertEqual(bar_width(read_png(png)[2]), 80)

    def test_host_changes_and_reopening_redraw_the_same_picture(self):
        first = os.path.join(self.dir.name, "first.png")
        lines, png = self.run_editor("--host-set", "0=0.6", "--snapshot", first, "--reopen")
        self.assertEqual(self.calls(lines), [], "a change from the host is no automation")
        self.assertEqual(lines.count("editor 160x100"), 2)
        self.assertEqual(bar_width(read_png(first)[2]), 96)
        with open(first, "rb") as a, open(png, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_script_steps_run_in_order(self):
        script = os.path.join(self.dir.name, "steps.txt")
        with open(script, "w") as f:
            f.write("# a click, then the host sets another value\nclick 60,50\nhost-set 0=0.125\nidle-ms 50\n")
        lines, png = self.run_editor("--script", script)
        self.assertEqual(self.calls(lines), ["beginEdit 0", "automate 0 0.375", "endEdit 0"])
        self.assertEqual(bar_width(read_png(png)[2]), 20)

    def test_bad_requests_fail_with_one_line(self):
        for args, code in [(["--click", "12"], 2), (["--drag", "1,2"], 2), (["--wobble", "3"], 2),
                           (["--host-program", "9"], 1)]:
            result = subprocess.run([FXHOST, "editor", PROBE, "--png", os.path.join(self.dir.name, "x.png"), *args],
                                    env=self.env, capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, code, args)
            self.assertTrue(result.stderr.startswith("fxhost: "), result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "x.png")), "no picture after a failure")
        result = subprocess.run([FXHOST, "editor", PROBE], env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        lines, png = self.run_editor(plugin=NO_EDITOR, expect=1)
        self.assertFalse(os.path.exists(png))

    @unittest.skipUnless(THIRD_PARTY and os.path.exists(THIRD_PARTY), "no third-party editor installed")
    def test_another_vendors_editor(self):
        # In a sanitizer build, another vendor's leaks are not ours to judge.
        env = dict(self.env, ASAN_OPTIONS="detect_leaks=0")
        lines, png = self.run_editor(plugin=THIRD_PARTY, env=env)
        self.assertTrue(lines[0].startswith("editor "))
        width, height, rows = read_png(png)
        self.assertEqual("editor %dx%d" % (width, height), lines[0])
        self.assertGreater(len(set(p for row in rows for p in row)), 16, "the editor drew something")

    @unittest.skipUnless(WINDOWS_BUILDS and shutil.which("wine"), "no Windows build or no Wine")
    def test_windows_builds_under_wine_match(self):
        steps = ["--click", "120,50", "--drag", "20,50:140,50"]
        linux_lines, linux_png = self.run_editor(*steps)
        with open(linux_png, "rb") as f:
            linux_picture = f.read()
        for build in WINDOWS_BUILDS:
            with self.subTest(build=os.path.basename(build)):
                fxhost = os.path.join(build, "bin", "fxhost.exe")
                probe = os.path.join(build, "platform", "tests", "fixtures", "editor_probe.dll")
                wine_png = os.path.join(self.dir.name, "wine.png")
                env = dict(self.env, WINEDEBUG="-all", WINEPREFIX=wine_prefix(build))
                result = subprocess.run(["wine", fxhost, "editor", probe, "--png", wine_png, *steps], env=env,
                                        capture_output=True, text=True, timeout=240)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.replace("\r", "").splitlines(), linux_lines)
                with open(wine_png, "rb") as f:
                    self.assertEqual(f.read(), linux_picture, "the same pixels on both systems")


if __name__ == "__main__":
    unittest.main(verbosity=2)
