#!/usr/bin/env python3
"""The two-thread editor case in each Windows build, under Wine: two instances
of each editor plug-in open, idle and close their editors, each on a thread of
its own with a window of that thread's, many times over (editor_threads.exe).

Environment: WINDOWS_BUILDS (';'-separated Windows build folders with
bin/editor_threads.exe and plugins/)."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from vandrel_testing import XServer, skip_without_wine, windows_builds, windows_path, wine_program  # noqa: E402

WINDOWS_BUILDS = windows_builds()
PLUGINS = ["VandrelEQ.dll", "reverb.dll", "Polytap.dll"]
CYCLES = 40


class EditorThreadsUnderWine(unittest.TestCase):
    def test_two_instances_with_editors_on_two_threads(self):
        skip_without_wine(self, WINDOWS_BUILDS)
        with XServer() as server:
            environment = dict(os.environ, DISPLAY=server.display)
            for build in WINDOWS_BUILDS:
                for plugin in PLUGINS:
                    with self.subTest(build=build, plugin=plugin):
                        path = windows_path(os.path.join(build, "plugins", plugin))
                        command, wine = wine_program(build, "editor_threads.exe", [path, str(CYCLES)], environment)
                        done = subprocess.run(command, capture_output=True, text=True, timeout=300, env=wine)
                        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                        self.assertIn("%d and %d of %d openings" % (CYCLES, CYCLES, CYCLES), done.stdout)


if __name__ == "__main__":
    unittest.main()
