#!/usr/bin/env python3
"""The reverb editor of each Windows build, run under Wine by its own
fxhost.exe, shows exactly the picture of the Linux build after the same
clicks, drags, host changes (of texts wider and narrower than their fields)
and reopening.

Environment: FXHOST and REVERB (the Linux program and plug-in) and
WINDOWS_BUILDS (';'-separated Windows build folders with bin/fxhost.exe and
plugins/reverb.dll)."""
import os
import shutil
import subprocess
import tempfile
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from vandrel_testing import XServer, png_data, skip_without_wine, windows_builds, wine_editor  # noqa: E402

FXHOST = os.environ["FXHOST"]
PLUGIN = os.environ["REVERB"]
WINDOWS_BUILDS = windows_builds()

# The last host changes give the room size and width fields texts wider than the fields, then narrower.
STEPS = ["--program", "0", "--click", "139,23", "--knob-mode", "2", "--drag", "25,26:25,66",
         "--host-set", "5=1.0", "--reopen", "--knob-mode", "0", "--click", "117,120",
         "--host-set", "1=1.0", "--host-set", "3=0.5", "--host-set", "1=0.5", "--host-set", "3=1.0",
         "--host-set", "1=0.05"]


class ReverbEditorUnderWine(unittest.TestCase):
    def run_editor(self, command, environment, picture):
        done = subprocess.run(command, capture_output=True, text=True, timeout=180, env=environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(set(done.stdout.splitlines()), {"editor 232x144"}, "no host call from the editor")
        return png_data(picture)[1]

    def test_windows_builds_show_the_same_editor(self):
        skip_without_wine(self, WINDOWS_BUILDS)
        with XServer() as server, tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "editor.png")
            environment = dict(os.environ, DISPLAY=server.display)
            linux = self.run_editor([FXHOST, "editor", PLUGIN, "--png", picture] + STEPS, environment, picture)
            for build in WINDOWS_BUILDS:
                command, wine = wine_editor(build, "reverb.dll", picture, STEPS, environment)
                self.assertEqual(self.run_editor(command, wine, picture), linux, build)

    def test_fields_changed_back_and_forth_show_what_a_fresh_editor_shows(self):
        changed = ["--program", "0", "--host-set", "1=1.0", "--host-set", "1=0.5", "--host-set", "3=0.5",
                   "--host-set", "1=1.0", "--host-set", "3=1.0"]
        fresh = ["--program", "0", "--set", "1=1.0"]
        builds = [None] + (WINDOWS_BUILDS if shutil.which("wine") else [])
        with XServer() as server, tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "editor.png")
            environment = dict(os.environ, DISPLAY=server.display)
            for build in builds:
                with self.subTest(build=build or "Linux"):
                    shown = []
                    for steps in (changed, fresh):
                        if build:
                            command, wine = wine_editor(build, "reverb.dll", picture, steps, environment)
                        else:
                            command, wine = [FXHOST, "editor", PLUGIN, "--png", picture] + steps, environment
                        shown.append(self.run_editor(command, wine, picture))
                    self.assertEqual(shown[0], shown[1])


if __name__ == "__main__":
    unittest.main()
