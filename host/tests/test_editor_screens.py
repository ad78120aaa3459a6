#!/usr/bin/env python3
"""The three editors on real screens, opened by fxhost editor in a private
Xvfb, and the same in each Windows build under Wine:

- at scale 2 (fxhost's --scale, or a screen whose Xft.dpi is high) the picture
  is the scale-1 picture enlarged, and a drag over twice the pixels moves a
  knob as far, with the same host calls;
- Polytap with twenty inputs and outputs: its menus hold more entries than its
  editor is tall; a click reaches the last entry of each, a list near the
  screen's bottom edge opens above its menu, one taller than the screen runs
  on in columns, and the keys move through a list and choose.

Environment: FXHOST, VANDREL_EQ, REVERB, POLYTAP; optionally WINDOWS_BUILDS
(';'-separated Windows build folders with bin/fxhost.exe and plugins/)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from vandrel_testing import XServer, read_png, windows_builds, wine_editor  # noqa: E402

FXHOST = os.environ["FXHOST"]
PLUGINS = {"VandrelEQ": os.environ["VANDREL_EQ"], "reverb": os.environ["REVERB"], "Polytap": os.environ["POLYTAP"]}
WINDOWS_BUILDS = windows_builds() if shutil.which("wine") else []

# A knob dragged linearly, its parameter read back, and a click of each editor, at scale 1.
STEPS = {
    "VandrelEQ": ["--knob-mode", "2", "--drag", "26,165:26,135", "--host-get", "0", "--click", "25,133"],
    "reverb": ["--knob-mode", "2", "--drag", "25,26:25,66", "--host-get", "1", "--click", "139,23",
               "--host-get", "0"],
    "Polytap": ["--knob-mode", "2", "--drag", "27,93:27,63", "--host-get", "21", "--click", "33,21",
                "--click", "40,60", "--host-get", "0"],
}
MENU_ROW = 12  # the menus' rows: Arial 9's line and two pixels, in a list with a one-pixel border
POPUP = re.compile(r"popup (-?\d+),(-?\d+) (\d+)x(\d+)$")


def doubled(steps):
    """The steps with every pixel position twice as far from the window's corner."""
    def double(value):
        return re.sub(r"-?\d+", lambda m: str(2 * int(m.group())), value)
    return [double(s) if i > 0 and steps[i - 1] in ("--drag", "--click") else s for i, s in enumerate(steps)]


def settled(lines):
    """The lines without the automation a drag sends on its way, but for the last of each run."""
    return [line for i, line in enumerate(lines)
            if not (line.startswith("automate") and i + 1 < len(lines) and lines[i + 1].startswith("automate"))]


def popups(lines):
    return [tuple(int(v) for v in POPUP.match(line).groups()) for line in lines if POPUP.match(line)]


def entry_point(popup, entries, index):
    """The middle of an entry's cell, from the window's corner, in a list of `entries` at `popup`."""
    left, top, width, height = popup
    rows = (height - 2) // MENU_ROW
    columns = -(-entries // rows)
    column_width = (width - 2) // columns
    return "%d,%d" % (left + 1 + (index // rows) * column_width + column_width // 2,
                      top + 1 + (index % rows) * MENU_ROW + MENU_ROW // 2)


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
class EditorsOnRealScreens(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def run_editor(self, name, arguments, display, build=None, variables=None):
        """(output lines, picture rows) of fxhost editor, or of a Windows build's under Wine."""
        picture = os.path.join(self.folder.name, "editor.png")
        environment = dict(os.environ, DISPLAY=display, **(variables or {}))
        if build:
            command, environment = wine_editor(build, name + ".dll", picture, arguments, environment)
        else:
            command = [FXHOST, "editor", PLUGINS[name], "--png", picture] + arguments
        done = subprocess.run(command, capture_output=True, text=True, timeout=240, env=environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.replace("\r", "").splitlines(), read_png(picture)[2]

    def test_scale_two_is_scale_one_enlarged_and_drags_go_as_far(self):
        with XServer(1280, 800) as server:  # room for Polytap's 1080 x 760
            for name, steps in STEPS.items():
                with self.subTest(editor=name):
                    small_lines, small = self.run_editor(name, steps, server.display)
                    lines, picture = self.run_editor(name, ["--scale", "2"] + doubled(steps), server.display)
                    width, height = (int(v) for v in small_lines[0].split()[1].split("x"))
                    self.assertEqual(lines[0], "editor %dx%d" % (2 * width, 2 * height))
                    self.assertEqual((len(picture[0]), len(picture)), (2 * width, 2 * height))
                    self.assertTrue(all(picture[y][x] == small[y // 2][x // 2]
                                        for y in range(2 * height) for x in range(2 * width)), "enlarged")
                    # The same host calls and values (where a drag passes on its way depends on
                    # the pointer's timing); a pop-up twice as large, twice as far.
                    halved = [re.sub(r"\d+", lambda m: str(int(m.group()) // 2), line) if POPUP.match(line) else line
                              for line in lines[1:]]
                    self.assertEqual(settled(halved), settled(small_lines[1:]))
                    self.assertTrue(any(line.startswith("beginEdit") for line in lines) or name == "reverb")
                    for build in WINDOWS_BUILDS:
                        self.assertEqual(self.run_editor(name, ["--scale", "2"] + doubled(steps), server.display,
                                                         build), (lines, picture), build)

    def test_the_screens_resolution_chooses_the_scale_unless_the_variable_says(self):
        with XServer(1280, 800) as server:
            cases = [("Xft.dpi:\t192\n", {}, "editor 464x288"), ("Xft.dpi:\t120\n", {}, "editor 232x144"),
                     ("Xft.dpi:\t192\n", {"VANDREL_EDITOR_SCALE": "1"}, "editor 232x144"),
                     ("Xft.dpi:\t96\n", {"VANDREL_EDITOR_SCALE": "2"}, "editor 464x288"),
                     ("Xft.dpi:\t192\n", {"VANDREL_EDITOR_SCALE": "3"}, "editor 464x288")]
            for resources, variables, size in cases:
                with self.subTest(resources=resources, variables=variables):
                    subprocess.run(["xprop", "-display", server.display, "-root", "-f", "RESOURCE_MANAGER", "8s",
                                    "-set", "RESOURCE_MANAGER", resources], check=True, timeout=30)
                    lines, _ = self.run_editor("reverb", [], server.display, variables=variables)
                    self.assertEqual(lines, [size])

    def test_every_entry_of_polytaps_menus_can_be_chosen_with_twenty_channels(self):
        # A screen shorter than the 45 entries of an input menu, the editor's bottom near its own.
        with XServer(1024, 400) as server:
            pins = ["--pins", "20,20"]
            opened, _ = self.run_editor("Polytap", pins + ["--click", "33,21", "--key", "escape",
                                                           "--click", "504,353"], server.display)
            inputs, outputs = popups(opened)
            # Below the first voice's input menu, in columns, on the screen.
            self.assertEqual(inputs[:2], (15, 28))
            self.assertLessEqual(inputs[1] + inputs[3], 400)
            self.assertGreater(-(-45 // ((inputs[3] - 2) // MENU_ROW)), 1, "columns")
            # Above the tenth voice's output menu (at 486, 347), which is 40 pixels from the screen's bottom.
            self.assertEqual((outputs[0], outputs[1] + outputs[3]), (486, 347))
            self.assertGreaterEqual(outputs[1], 0)

            steps = pins + ["--click", "33,21", "--click", entry_point(inputs, 45, 44), "--host-get", "0",
                            "--click", "504,353", "--click", entry_point(outputs, 25, 24), "--host-get", "19",
                            "--click", "33,21", "--key", "up", "--key", "up", "--key", "return", "--host-get", "0",
                            "--click", "504,353", "--key", "escape", "--host-get", "19",
                            "--click", "33,21", "--click", "700,300", "--host-get", "0"]
            lines, picture = self.run_editor("Polytap", steps, server.display)
            gets = [line for line in lines if line.startswith("get ")]
            self.assertEqual(gets, ['get 0 1 "     44"', 'get 19 1 "     24"', 'get 0 0.954545 "     42"',
                                    'get 19 1 "     24"', 'get 0 0.954545 "     42"'])
            self.assertEqual(popups(lines), [inputs, outputs, inputs, outputs, inputs])
            for build in WINDOWS_BUILDS:
                self.assertEqual(self.run_editor("Polytap", steps, server.display, build), (lines, picture), build)


if __name__ == "__main__":
    unittest.main(verbosity=2)
