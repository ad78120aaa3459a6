"""Helpers the suite's Python tests and scripts share: a private X server,
readers and writers for the PNG and WAV files fxhost handles, and the runs of
Windows builds' editors under Wine. Standard library
only, and independent of fxhost's own code, so it can check what fxhost writes.

Scripts import it through a path relative to their own file, e.g.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
"""
import fcntl
import filecmp
import functools
import glob
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

class FolderTest(unittest.TestCase):
    """A test case with a fresh temporary folder per test: `dir`, `path(name)` and `read(path)`."""
    prefix = "vandrel-test-"

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix=self.prefix)
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class XServer:
    """A private Xvfb (800x600 unless given, 24 bits, no TCP) for a `with` block; its name is in `display`.
    It keeps its state (root properties among it) when its last client goes."""

    def __init__(self, width=800, height=600):
        self.screen = "%dx%dx24" % (width, height)

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.process.terminate()
            self.process.wait()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *args):
        self.process.terminate()
        self.process.wait()


def png_data(path):
    """(IHDR body, inflated IDAT bytes) of a PNG file, its signature and chunk checksums checked."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == PNG_SIGNATURE, "not a PNG"
    pos, header, idat = 8, b"", b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        crc = int.from_bytes(data[pos + 8 + length:pos + 12 + length], "big")
        assert zlib.crc32(kind + body) == crc, "bad chunk checksum"
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return header, zlib.decompress(idat)


def read_png(path):
    """An unfiltered 8-bit RGB PNG as fxhost writes it: (width, height, rows of (r, g, b))."""
    header, raw = png_data(path)
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    assert header[8:13] == bytes([8, 2, 0, 0, 0]), "not 8-bit RGB"
    stride = 1 + 3 * width
    assert len(raw) == stride * height
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        assert line[0] == 0, "filtered rows are not expected"
        rows.append([tuple(line[1 + 3 * x:4 + 3 * x]) for x in range(width)])
    return width, height, rows


def write_wav_data(path, tag, channels, rate, bits, body):
    """Writes a WAV file of a plain fmt chunk (format tag, channel count, rate, bits) and the data bytes."""
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def write_wav(path, channels, rate=44100, coding="float"):
    """Writes equal-length channel lists as 32-bit float, 16-bit integer or (silent) 8-bit WAV."""
    frames = len(channels[0])
    if coding == "float":
        bits = 32
        body = b"".join(struct.pack("<%df" % len(channels), *[c[i] for c in channels]) for i in range(frames))
    elif coding == "int16":
        bits = 16
        body = b"".join(struct.pack("<%dh" % len(channels), *[c[i] for c in channels]) for i in range(frames))
    elif coding == "int8":
        bits = 8
        body = bytes(frames * len(channels))
    else:
        raise ValueError(coding)
    write_wav_data(path, 3 if coding == "float" else 1, len(channels), rate, bits, body)


def read_float_wav(path):
    """(rate, [channel lists]) of a 32-bit float WAV, plain or extensible; ValueError for anything else."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a WAV file" % path)
    if struct.unpack_from("<I", data, 4)[0] != len(data) - 8:
        raise ValueError("%s: RIFF size" % path)
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, pos + 8)
            if fmt[0] == 0xFFFE:
                fmt = (struct.unpack_from("<H", data, pos + 8 + 24)[0],) + fmt[1:]
        elif cid == b"data":
            body = data[pos + 8:pos + 8 + size]
            if len(body) != size:
                raise ValueError("%s: data chunk runs past the end" % path)
        pos += 8 + size + (size & 1)
    if fmt is None or body is None or (fmt[0], fmt[5]) != (3, 32):
        raise ValueError("%s: not a 32-bit float WAV" % path)
    channels = fmt[1]
    values = struct.unpack("<%df" % (len(body) // 4), body)
    return fmt[2], [list(values[c::channels]) for c in range(channels)]


def windows_builds():
    """The Windows build folders named in WINDOWS_BUILDS (';'-separated), each with bin/fxhost.exe and plugins/."""
    return [b for b in os.environ.get("WINDOWS_BUILDS", "").split(";") if b]


def skip_without_wine(test, builds):
    """Skips `test` when no Windows build is given or Wine is not installed."""
    if not builds:
        test.skipTest("no Windows build given")
    if not shutil.which("wine"):
        test.skipTest("Wine is not installed")


def windows_path(path):
    """`path` as a Windows program under Wine sees it: Wine maps the Unix root to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# Files of a Wine prefix shared between its copies: the DLL and program files, which Wine never
# writes once the prefix is made. Registry and .ini files are rewritten in place by some programs,
# so every copy gets its own.
_SHARED_IN_PREFIX = re.compile(r"\.(dll|exe|drv|sys|ocx|acm|cpl|tlb|ax|ds|msstyles|nls|ttf|fon)$", re.I)
_WINE_VERSION_FILE = "vandrel-wine-version"


def _link_tree(source, target):
    """A copy of the folder `source` at `target` whose shared files are hard links to the originals."""
    for folder, folders, files in os.walk(source):
        into = os.path.join(target, os.path.relpath(folder, source))
        os.makedirs(into, exist_ok=True)
        for name in folders + files:
            original, copy = os.path.join(folder, name), os.path.join(into, name)
            if os.path.islink(original):
                os.symlink(os.readlink(original), copy)
            elif name in files:
                if _SHARED_IN_PREFIX.search(name):
                    os.link(original, copy)
                else:
                    shutil.copy2(original, copy)
        folders[:] = [f for f in folders if not os.path.islink(os.path.join(folder, f))]


def _link_wine_files(prefix):
    """Replaces the new prefix's copies of Wine's own DLLs and programs (1.2 GB of its 1.3) by
    symbolic links to them, and turns off Wine's updating of the prefix, which would write through
    those links: a prefix of another Wine version is made anew instead."""
    installed = {}
    for folder in glob.glob("/usr/lib*/*/wine/*-windows") + glob.glob("/usr/lib*/wine/*-windows"):
        for name in os.listdir(folder):
            installed.setdefault(name.lower(), []).append(os.path.join(folder, name))
    for folder, _, files in os.walk(os.path.join(prefix, "drive_c", "windows")):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            for original in installed.get(name.lower(), ()):
                if os.path.getsize(original) == os.path.getsize(path) and filecmp.cmp(original, path, shallow=False):
                    os.remove(path)
                    os.symlink(original, path)
                    break
    with open(os.path.join(prefix, ".update-timestamp"), "w") as f:
        f.write("disable\n")


@functools.lru_cache(maxsize=None)
def _wine_version():
    return subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout


def _prefix_version(prefix):
    try:
        with open(os.path.join(prefix, _WINE_VERSION_FILE)) as f:
            return f.read()
    except OSError:
        return None


def wine_prefix(build, name="wineprefix"):
    """The Wine prefix `name` inside the Windows build folder `build`, made on first use as a copy of
    one prefix that all Windows builds beside it share (`build-wine` for `build-win32` and
    `build-win64`; VANDREL_WINE_TEMPLATE names another). Each test keeps a prefix of its own, so their
    Wine desktops and servers stay apart, at the cost of a few megabytes each."""
    prefix = os.path.join(build, name)
    template = os.environ.get("VANDREL_WINE_TEMPLATE") or re.sub(r"-win(32|64)$", "", os.path.abspath(build)) + "-wine"
    version = _wine_version()
    os.makedirs(os.path.dirname(template), exist_ok=True)
    with open(template + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # tests make their prefixes in parallel
        if _prefix_version(template) != version:
            shutil.rmtree(template, ignore_errors=True)
            env = dict(os.environ, WINEPREFIX=template, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
            env.pop("WINEARCH", None)
            env.pop("DISPLAY", None)
            subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=600)
            subprocess.run(["wineserver", "-w"], env=env, timeout=600)
            _link_wine_files(template)
            with open(os.path.join(template, _WINE_VERSION_FILE), "w") as f:
                f.write(version)
        if _prefix_version(prefix) != version:
            shutil.rmtree(prefix, ignore_errors=True)
            _link_tree(template, prefix)
    return prefix


def wine_program(build, program, arguments, environment):
    """The command and environment that run `bin/<program>` of a Windows build with `arguments` under
    Wine, in the build's own Wine prefix."""
    command = ["wine", os.path.join(build, "bin", program)] + arguments
    return command, dict(environment, WINEDEBUG="-all", WINEPREFIX=wine_prefix(build))


def wine_editor(build, plugin_file, picture, steps, environment):
    """The command and environment that open `plugins/<plugin_file>` of a Windows build in its own
    fxhost.exe under Wine, take `steps` and write the editor's picture to `picture`."""
    return wine_program(build, "fxhost.exe",
                        ["editor", windows_path(os.path.join(build, "plugins", plugin_file)),
                         "--png", windows_path(picture)] + steps, environment)
