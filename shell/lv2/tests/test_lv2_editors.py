"""The three editors as LV2 user interfaces in jalv (jalv.gtk3, which embeds
X11 UIs and offers instance-access), on a private Xvfb with a private JACK
server of the dummy driver: the picture jalv's window shows equals the picture
of the VST 2 editor that fxhost opens, pixel for pixel, at the editor scales 1
and 2.

Environment: FXHOST, PLUGINS, LV2_BUNDLES. Skipped (77) without jalv, jackd or ImageMagick's import."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "host", "realhosts"))
import hosts  # noqa: E402
import vandrel_testing  # noqa: E402

FXHOST = os.environ["FXHOST"]
PLUGINS = os.environ["PLUGINS"]
BUNDLES = os.environ["LV2_BUNDLES"]
URI = "https://vandrel.example/lv2/"
EDITORS = ["VandrelEQ", "reverb", "Polytap"]


def read_ppm(path):
    """(width, height, rows of (r, g, b)) of a binary PPM with 8 or 16 bits a sample."""
    with open(path, "rb") as f:
        data = f.read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height, top = (int(v) for v in fields.groups())
    pixels = data[fields.end():]
    size = 1 if top < 256 else 2
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            at = (y * width + x) * 3 * size
            row.append(tuple(pixels[at + c * size] for c in range(3)))
        rows.append(row)
    return width, height, rows


def windows_of_size(display, width, height):
    """X window ids whose geometry is exactly width x height at 0, 0 of their parent."""
    tree = subprocess.run(["xwininfo", "-root", "-tree", "-display", display], capture_output=True, text=True).stdout
    return re.findall(r"^\s+(0x[0-9a-f]+) .*?\s%dx%d\+0\+0\s" % (width, height), tree, re.M)


class Lv2Editors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="lv2-editors-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def vst_picture(self, name, display, scale):
        png = os.path.join(self.work, name + "-vst.png")
        result = subprocess.run([FXHOST, "editor", os.path.join(PLUGINS, name + ".so"), "--png", png,
                                 "--scale", str(scale)],
                                env=dict(os.environ, DISPLAY=display), capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return vandrel_testing.read_png(png)

    def jalv_picture(self, name, display, jack, width, height, scale):
        env = dict(os.environ, DISPLAY=display, JACK_DEFAULT_SERVER=jack, LV2_PATH=BUNDLES,
                   VANDREL_EDITOR_SCALE=str(scale))
        jalv = subprocess.Popen(["jalv.gtk3", URI + name], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        try:
            windows = []
            deadline = time.time() + 30
            while not windows and time.time() < deadline and jalv.poll() is None:
                time.sleep(0.5)
                windows = windows_of_size(display, width, height)
            self.assertTrue(windows, "jalv showed no %dx%d window" % (width, height))
            time.sleep(1.0)  # idle calls draw the editor
            ppm = os.path.join(self.work, name + "-jalv.ppm")
            subprocess.run(["import", "-display", display, "-window", windows[0], ppm], check=True, timeout=60)
            self.assertIsNone(jalv.poll(), "jalv ended")
        finally:
            jalv.terminate()
            output = jalv.communicate(timeout=30)[0]
        self.assertIn("UI:           " + URI + name + "#ui", output)
        return read_ppm(ppm)

    def test_each_editor_in_jalv_shows_the_vst_editors_picture(self):
        # Room for Polytap's 1080 x 760 at scale 2.
        with vandrel_testing.XServer(1280, 800) as x, hosts.JackServer(self.work) as jack:
            for name in EDITORS:
                for scale in (1, 2):
                    with self.subTest(plugin=name, scale=scale):
                        self.compare(name, scale, x.display, jack.name)

    def compare(self, name, scale, display, jack):
        width, height, expected = self.vst_picture(name, display, scale)
        got = self.jalv_picture(name, display, jack, width, height, scale)
        self.assertEqual(got[:2], (width, height))
        different = sum(a != b for r, s in zip(got[2], expected) for a, b in zip(r, s))
        self.assertEqual(different, 0, "%d of %d pixels differ" % (different, width * height))


if __name__ == "__main__":
    for tool in ("jalv.gtk3", "jackd", "jack_wait", "import", "xwininfo", "Xvfb"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            sys.exit(77)
    unittest.main(verbosity=2)
