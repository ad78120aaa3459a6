#!/usr/bin/env python3
"""The refused preset files and the plot too long to keep, through each Windows build's
fxhost.exe under Wine: a 32-bit size_t must refuse them as the native build does.

  test_windows_refusals.py WINBUILD [WINBUILD ...]

Each build gets a Wine prefix of this test inside itself.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from test_presets import refused_files  # noqa: E402
from vandrel_testing import windows_path, wine_prefix  # noqa: E402

BUILDS = []


@unittest.skipUnless(shutil.which("wine"), "needs Wine")
class WindowsRefusalTest(unittest.TestCase):
    def run_build(self, build, *args):
        env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=wine_prefix(build, "wine-refusals-prefix"))
        env.pop("DISPLAY", None)
        return subprocess.run(["wine", os.path.join(build, "bin", "fxhost.exe")] + [str(a) for a in args],
                              env=env, capture_output=True, text=True, timeout=300)

    def test_refused_files_and_lengths(self):
        with tempfile.TemporaryDirectory(prefix="fxhost-wine-") as folder:
            preset = os.path.join(folder, "bad.fxp")
            for build in BUILDS:
                # The first start sets up the prefix and says so on stderr.
                self.assertEqual(self.run_build(build, "--version").returncode, 0)
                plugin = windows_path(os.path.join(build, "plugins", "Vandrelizer.dll"))
                out = windows_path(os.path.join(folder, "out.fxp"))
                for name, data, message in refused_files():
                    with open(preset, "wb") as f:
                        f.write(data)
                    with self.subTest(build=os.path.basename(build), case=name):
                        r = self.run_build(build, "preset", "save", plugin, out, "--preset", windows_path(preset))
                        self.assertEqual(r.returncode, 1, r.stderr)
                        lines = r.stderr.splitlines()
                        self.assertEqual(len(lines), 1, r.stderr)
                        self.assertTrue(lines[0].startswith("fxhost: preset "), lines[0])
                        self.assertIn(message, lines[0])
                with self.subTest(build=os.path.basename(build), case="plot past what a measurement keeps"):
                    r = self.run_build(build, "plot", plugin, "--png", windows_path(os.path.join(folder, "a.png")),
                                       "--length", 600, "--rate", 10000000)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertIn("more than a measurement may keep", r.stderr)
                self.assertEqual(sorted(os.listdir(folder)), ["bad.fxp"])


if __name__ == "__main__":
    BUILDS.extend(sys.argv[1:])
    unittest.main(verbosity=2, argv=sys.argv[:1])
