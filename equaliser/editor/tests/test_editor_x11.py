#!/usr/bin/env python3
"""VandrelEQ's editor as a user meets it: opened by fxhost in a real X server
(a private Xvfb), clicked and dragged through the system's input, and
photographed. The pictures are checked against the artwork files themselves.

Environment: FXHOST (the program), VANDREL_EQ (the plug-in), ARTWORK (the
source folder, from which the bitmaps' paths start); optionally WINDOWS_BUILDS (';'-separated
Windows build folders, whose fxhost.exe and VandrelEQ.dll run under Wine)."""
import os
import subprocess
import tempfile
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from vandrel_testing import XServer, read_png, skip_without_wine, windows_builds, wine_editor  # noqa: E402

FXHOST = os.environ["FXHOST"]
PLUGIN = os.environ["VANDREL_EQ"]
ARTWORK = os.environ["ARTWORK"]
WINDOWS_BUILDS = windows_builds()

BLACK, WHITE, GREY = (0, 0, 0), (255, 255, 255), (127, 127, 127)
# Normalised values of programs 0 ("Flat"), 1 ("Bass Boost") and 3 ("Telephone Vox").
FLAT = [0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0]
BASS_BOOST = [0.9, 0.75, 0.8, 1, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0]
TELEPHONE_VOX = [0, 0.5, 0.5, 1, 1, 0.5, 1, 1, 0, 0.5, 0.5, 1]


def knob_rect(tag):
    column, row = divmod(tag, 4)
    top = (147, 187, 227)[row]
    return (8 + 89 * column, top, 44 + 89 * column, top + 36)


def field_rect(index):
    column, row = divmod(index, 4)
    top = (169, 208, 249)[row]
    return (47 + 89 * column, top, 85 + 89 * column, top + 8)


def switch_rect(column):
    return (18 + 89 * column, 126, 32 + 89 * column, 140)


SCALE_SWITCH = (5, 5, 31, 119)
DISPLAY = (32, 8, 266, 116)
KNOBS = [0, 1, 2, 4, 5, 6, 8, 9, 10]


def read_bmp(path):
    """An uncompressed 24-bit BMP, as rows of (r, g, b) from the top."""
    with open(os.path.join(ARTWORK, path), "rb") as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    assert int.from_bytes(data[28:30], "little") == 24
    stride = (3 * width + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        rows.append([(data[start + 3 * x + 2], data[start + 3 * x + 1], data[start + 3 * x]) for x in range(width)])
    return rows[::-1] if height > 0 else rows


def crop(rows, rect, dx=0, dy=0):
    """The pixels of rect (left, top, right, bottom), read from (dx, dy) on."""
    left, top, right, bottom = rect
    return [row[dx:dx + right - left] for row in rows[dy:dy + bottom - top]]


def block(rows, rect):
    left, top, right, bottom = rect
    return [row[left:right] for row in rows[top:bottom]]


def differs_only_inside(a, b, rects):
    for y, (ra, rb) in enumerate(zip(a, b)):
        for x, (pa, pb) in enumerate(zip(ra, rb)):
            if pa != pb and not any(l <= x < r and t <= y < bt for l, t, r, bt in rects):
                return False
    return True


class EqualiserEditorInXServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer().__enter__()
        cls.strip = read_bmp("shell/artwork/knob-strip.bmp")
        cls.switch = read_bmp("shell/artwork/switch.bmp")
        cls.scale = read_bmp("equaliser/artwork/scale-switch.bmp")
        cls.panel = read_bmp("equaliser/artwork/panel.bmp")

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def editor(self, *steps, program=None):
        """Runs fxhost editor; returns its report lines and the final picture."""
        command = [FXHOST, "editor", PLUGIN, "--png", self.path("final.png")]
        if program is not None:
            command += ["--program", str(program)]
        command += [str(s) for s in steps]
        return self.run_editor(command, os.environ, "final.png")

    def run_editor(self, command, environment, picture):
        done = subprocess.run(command, capture_output=True, text=True, timeout=120,
                              env=dict(environment, DISPLAY=self.server.display))
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        # Each opening reports the editor's size; the rest are the host calls.
        self.assertEqual(lines[0], "editor 273x283")
        sizes = [line for line in lines if line.startswith("editor ")]
        self.assertEqual(set(sizes), {"editor 273x283"})
        return [line for line in lines if line not in sizes], read_png(self.path(picture))[2]

    def knob_frame(self, value):
        return crop(self.strip, (0, 0, 36, 36), 0, 36 * int(value * 150 + 0.5))

    def assert_controls_show(self, picture, values):
        for tag in KNOBS:
            self.assertEqual(block(picture, knob_rect(tag)), self.knob_frame(values[tag]), "knob %d" % tag)
        for column in range(3):
            half = 0 if values[4 * column + 3] == 0 else 14
            self.assertEqual(block(picture, switch_rect(column)), crop(self.switch, (0, 0, 14, 14), 0, half),
                             "band switch %d" % column)

    def test_opening_shows_the_panel_with_every_control_in_place(self):
        lines, picture = self.editor()
        self.assertEqual(lines, [])
        self.assertEqual(len(picture), 283)
        self.assertEqual(len(picture[0]), 273)
        self.assert_controls_show(picture, FLAT)
        self.assertEqual(block(picture, SCALE_SWITCH), crop(self.scale, (0, 0, 26, 114)), "narrow scale")
        # The display: grid lines, and all bands off, the flat line on rows 52 and 53.
        left, top = DISPLAY[0], DISPLAY[1]
        for x in range(left + 1, DISPLAY[2] - 1):
            self.assertEqual(picture[top + 52][x], BLACK)
            self.assertEqual(picture[top + 53][x], BLACK)
            self.assertEqual(picture[top + 14][x], GREY)
            self.assertEqual(picture[top + 54][x], GREY)
            self.assertEqual(picture[top + 20][x], WHITE)
        # The value fields: white, with dark text inside.
        for index in KNOBS:
            area = block(picture, field_rect(index))
            self.assertEqual(area[0][0], WHITE)
            self.assertTrue(any(p[1] < 100 for row in area for p in row), "text in field %d" % index)
        # Everywhere else, the panel itself.
        controls = [knob_rect(t) for t in KNOBS] + [field_rect(i) for i in KNOBS]
        controls += [switch_rect(c) for c in range(3)] + [SCALE_SWITCH, DISPLAY]
        self.assertTrue(differs_only_inside(picture, self.panel, controls))

    def test_a_knob_drag_changes_the_parameter_its_field_and_the_curve(self):
        # The low gain knob of "Bass Boost", 30 pixels down in linear mode: 0.9 - 30 / 150.
        lines, after = self.editor("--knob-mode", 2, "--snapshot", self.path("before.png"),
                                   "--drag", "26,165:26,195", program=1)
        before = read_png(self.path("before.png"))[2]
        self.assertEqual(lines[0], "beginEdit 0")
        self.assertEqual(lines[-1], "endEdit 0")
        values = [float(line.split()[2]) for line in lines[1:-1]]
        self.assertTrue(all(line.startswith("automate 0 ") for line in lines[1:-1]), lines)
        self.assertGreater(len(values), 2)
        self.assertEqual(values, sorted(values, reverse=True))
        self.assertAlmostEqual(values[-1], 0.7, places=5)
        expected = list(BASS_BOOST)
        expected[0] = 0.7
        self.assert_controls_show(after, expected)
        for changed in (field_rect(0), DISPLAY):
            self.assertNotEqual(block(before, changed), block(after, changed))
        self.assertTrue(differs_only_inside(before, after, [knob_rect(0), field_rect(0), DISPLAY]))

    def test_a_program_change_from_the_host_moves_every_control(self):
        lines, after = self.editor("--snapshot", self.path("flat.png"), "--host-program", 3)
        before = read_png(self.path("flat.png"))[2]
        self.assertEqual(lines, [])
        self.assert_controls_show(after, TELEPHONE_VOX)
        for index in KNOBS:
            same = FLAT[index] == TELEPHONE_VOX[index]
            self.assertEqual(block(before, field_rect(index)) == block(after, field_rect(index)), same,
                             "field %d" % index)
        self.assertNotEqual(block(before, DISPLAY), block(after, DISPLAY))

    def test_the_scale_switch_changes_only_the_display_and_reopening_starts_narrow(self):
        lines, reopened = self.editor("--snapshot", self.path("narrow.png"), "--click", "18,60",
                                      "--snapshot", self.path("wide.png"), "--click", "18,60",
                                      "--snapshot", self.path("back.png"), "--click", "18,60",
                                      "--reopen", program=4)
        narrow, wide, back = (read_png(self.path(n))[2] for n in ("narrow.png", "wide.png", "back.png"))
        self.assertEqual(lines, [], "the scale is no parameter the host hears of")
        self.assertEqual(block(wide, SCALE_SWITCH), crop(self.scale, (0, 0, 26, 114), 0, 114), "wide scale")
        self.assertNotEqual(block(narrow, DISPLAY), block(wide, DISPLAY))
        self.assertTrue(differs_only_inside(narrow, wide, [SCALE_SWITCH, DISPLAY]))
        self.assertEqual(back, narrow)
        # Closed on the wide scale, opened again: the same picture as at first.
        self.assertEqual(reopened, narrow)

    def test_windows_builds_show_the_same_editor_under_wine(self):
        skip_without_wine(self, WINDOWS_BUILDS)
        steps = ["--knob-mode", "2", "--drag", "26,165:26,195", "--click", "18,60", "--program", "1"]
        linux_lines, linux = self.editor(*steps)
        for build in WINDOWS_BUILDS:
            command, environment = wine_editor(build, "VandrelEQ.dll", self.path("windows.png"), steps, os.environ)
            lines, picture = self.run_editor(command, environment, "windows.png")
            self.assertEqual(lines, linux_lines, build)
            self.assertEqual(picture, linux, build)


if __name__ == "__main__":
    unittest.main()
