#!/usr/bin/env python3
"""The Polytap editor of each Windows build, run under Wine by its own
fxhost.exe with two inputs and two outputs connected, shows exactly the
picture of the Linux build and makes the same host calls after the same
clicks, drags, menu choice, host changes and reopening.

Environment: FXHOST and POLYTAP (the Linux program and plug-in) and
WINDOWS_BUILDS (';'-separated Windows build folders with bin/fxhost.exe and
plugins/Polytap.dll)."""
import os
import subprocess
import tempfile
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from vandrel_testing import XServer, png_data, skip_without_wine, windows_builds, wine_editor  # noqa: E402

FXHOST = os.environ["FXHOST"]
PLUGIN = os.environ["POLYTAP"]
WINDOWS_BUILDS = windows_builds()

STEPS = ["--pins", "2,2", "--program", "1",
         "--click", "243,57",             # sync of voice 5 on
         "--drag", "113,295:133,321",     # pad of voice 3
         "--ctrl-click", "344,310",       # pad of voice 7 to the middle
         "--click", "87,21", "--click", "87,48",  # input menu of voice 2, an entry of its list
         "--knob-mode", "2", "--drag", "27,93:27,63",  # delay of voice 1, 30 pixels up
         "--host-set", "20=0.0", "--reopen", "--host-program", "4"]


class PolytapEditorUnderWine(unittest.TestCase):
    def run_editor(self, command, environment, picture):
        done = subprocess.run(command, capture_output=True, text=True, timeout=180, env=environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = [line for line in done.stdout.splitlines() if line != "editor 540x380"]
        return lines, png_data(picture)[1]

    def test_windows_builds_show_the_same_editor(self):
        skip_without_wine(self, WINDOWS_BUILDS)
        with XServer() as server, tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "editor.png")
            environment = dict(os.environ, DISPLAY=server.display)
            linux_lines, linux = self.run_editor([FXHOST, "editor", PLUGIN, "--png", picture] + STEPS,
                                                 environment, picture)
            # The pad and the knob drags, each bracketed, and the input menu's list below
            # the menu; the editor sends no automation.
            self.assertEqual(linux_lines, ["beginEdit 40", "beginEdit 41", "endEdit 40", "endEdit 41",
                                           "popup 69,28 48x110", "beginEdit 21", "endEdit 21"])
            for build in WINDOWS_BUILDS:
                command, wine = wine_editor(build, "Polytap.dll", picture, STEPS, environment)
                lines, shown = self.run_editor(command, wine, picture)
                self.assertEqual(lines, linux_lines, build)
                self.assertEqual(shown, linux, build)


if __name__ == "__main__":
    unittest.main()
