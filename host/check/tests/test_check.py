#!/usr/bin/env python3
"""fxhost check as plug-in developers meet it: planted faults caught by the
check that names them (and fxhost surviving them), the suite's own plug-ins
passing every level, a failure replayed from its seed, the Windows fxhost.exe
doing the same under Wine, and a few Debian plug-ins checked as docs/check.md
says.

Run by CTest with FXHOST, FIXTURES (the fault fixtures' folder) and SUITE (the
five plug-ins, ';'-separated) in the environment; WINDOWS_BUILDS for Wine.
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from vandrel_testing import XServer, skip_without_wine, windows_builds, windows_path, wine_prefix  # noqa: E402

FXHOST = os.environ.get("FXHOST", "")
FIXTURES = os.environ.get("FIXTURES", "")
SUITE = [p for p in os.environ.get("SUITE", "").split(";") if p]
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "docs", "check.md")

# fixture, the check that must fail, and what its failure says (in a sanitizer
# build the sanitizer may see the fault first and say it instead).
PLANTED = [
    ("crash_in_open", "identity", ("SIGSEGV", "runtime error: store to null pointer")),
    ("hang_in_process", "block-sizes", ("did not finish within",)),
    ("nan_from_silence", "silence", ("silence in gives output that is not finite",)),
    ("text_overrun", "texts", ("effGetEffectName wrote past the 33 bytes", "AddressSanitizer: heap-buffer-overflow")),
    ("editor_window_left", "editor", ("effEditClose left 1 window(s) behind",)),
]

# Debian plug-ins CI checks (a few; scripts/check-peers.py does them all).
PEERS = [
    "/usr/lib/vst/ZamComp-vst.so",
    "/usr/lib/vst/lsp-plugins/comp-delay-mono.so",
    "/usr/lib/lxvst/DragonflyRoomReverb-vst.so",
]


def fixture(name, extension=".so", folder=None):
    return os.path.join(folder or FIXTURES, "fault_" + name + extension)


def texts(check):
    """Everything a check said, findings and how its process ended."""
    said = [f["text"] for f in check["findings"]]
    if "ended" in check:
        said.append(check["ended"]["description"])
    return " | ".join(said)


def verdict(check):
    """What a replay must repeat: the findings (a sanitizer's, which name process ids and addresses, left out)
    and the last calls of a process that ended early."""
    return ([f["text"] for f in check["findings"] if not f["text"].startswith("sanitizer: ")],
            check.get("last_calls"))


def sanitizer_env():
    """Other vendors' libraries leak at exit; in a sanitizer build that is not ours to report."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


@unittest.skipUnless(FXHOST and FIXTURES, "needs FXHOST and FIXTURES")
class CheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.x.__exit__()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="fxhost-check-test-")

    def tearDown(self):
        self.tmp.cleanup()

    def check(self, plugin, *options, program=None, env=None, timeout=900):
        """(exit status, report, printed text) of `fxhost check PLUGIN OPTIONS --report ...`."""
        report = os.path.join(self.tmp.name, "report.json")
        if os.path.exists(report):
            os.unlink(report)
        command = (program or [FXHOST]) + ["check", plugin] + list(options) + ["--report", report]
        run = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                             env=dict(env or sanitizer_env(), DISPLAY=self.x.display))
        with open(report) as f:
            return run.returncode, json.load(f), run.stdout

    def by_name(self, report):
        return dict((c["name"], c) for c in report["checks"])

    def test_each_planted_fault_is_caught_by_its_check(self):
        for name, check, said in PLANTED:
            with self.subTest(fault=name):
                code, report, printed = self.check(fixture(name), "--level", "5", "--editor", "--timeout", "5")
                self.assertEqual(code, 1, printed)
                found = self.by_name(report)[check]
                self.assertEqual(found["status"], "fail", printed)
                self.assertTrue(any(text in texts(found) for text in said), texts(found))
                self.assertIn("--only " + check, found["replay"])
                # fxhost itself went on: every check of the level has its line.
                self.assertEqual(len(report["checks"]), 19)
                self.assertIn("FAIL  " + check, printed)

    def test_a_crash_and_a_hang_report_the_calls_that_led_there(self):
        _, report, _ = self.check(fixture("crash_in_open"), "--only", "identity")
        identity = self.by_name(report)["identity"]
        if "sanitizer: " not in texts(identity):
            self.assertEqual(identity["ended"]["how"], "crashed")
            self.assertEqual(identity["ended"]["code"], 11)
        self.assertEqual(identity["last_calls"][-1], "dispatch(opcode 0, index 0, value 0, ptr null, opt 0)")
        _, report, _ = self.check(fixture("hang_in_process"), "--only", "block-sizes", "--timeout", "2")
        sizes = self.by_name(report)["block-sizes"]
        self.assertEqual(sizes["ended"]["how"], "timed out")
        self.assertLess(sizes["seconds"], 4)
        self.assertEqual(sizes["last_calls"][-1], "processReplacing(1 frames)")

    def test_the_clean_fixture_passes_everything(self):
        code, report, printed = self.check(fixture("clean"), "--level", "5", "--editor")
        self.assertEqual(code, 0, printed)
        self.assertEqual([c["name"] for c in report["checks"] if c["status"] != "pass"], ["chunks"])

    def test_the_suite_passes_level_5_with_editors(self):
        for plugin in SUITE:
            with self.subTest(plugin=os.path.basename(plugin)):
                code, report, printed = self.check(plugin, "--level", "5", "--editor")
                self.assertEqual(code, 0, printed)
                self.assertEqual(report["counts"]["fail"], 0)

    def test_a_failure_replays_from_its_seed(self):
        _, first, _ = self.check(fixture("text_overrun"), "--level", "5", "--seed", "7")
        hostile = self.by_name(first)["hostile"]
        self.assertEqual(hostile["status"], "fail")
        replay = hostile["replay"].split()
        self.assertEqual(replay[:2], ["fxhost", "check"])
        _, again, _ = self.check(fixture("text_overrun"), *replay[3:])
        self.assertEqual([c["name"] for c in again["checks"]], ["hostile"])
        self.assertEqual(verdict(self.by_name(again)["hostile"]), verdict(hostile))
        _, other, _ = self.check(fixture("text_overrun"), "--only", "hostile", "--seed", "8")
        self.assertNotEqual(verdict(self.by_name(other)["hostile"]), verdict(hostile))

    def test_bad_command_lines(self):
        for arguments in (["--level", "6"], ["--only", "nothing"], ["--seed", "-1"], ["--timeout", "0"], ["--bogus"]):
            with self.subTest(arguments=arguments):
                run = subprocess.run([FXHOST, "check", fixture("clean")] + arguments, capture_output=True, text=True)
                self.assertEqual(run.returncode, 2)
                self.assertTrue(run.stderr.startswith("fxhost: check: "), run.stderr)
        run = subprocess.run([FXHOST, "check", os.path.join(self.tmp.name, "missing.so")], capture_output=True,
                             text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn("not a loadable library", run.stdout)

    def test_peers_agree_with_the_table_in_the_docs(self):
        with open(DOCS) as f:
            table = dict((line.split("|")[1].strip(), line.split("|")[3].strip().strip("*"))
                         for line in f if line.startswith("| ") and line.count("|") > 6)
        for plugin in PEERS:
            with self.subTest(plugin=os.path.basename(plugin)):
                if not os.path.exists(plugin):
                    self.skipTest(plugin + " is not installed")
                code, report, printed = self.check(plugin, "--level", "3", "--editor")
                failed = [c["name"] for c in report["checks"] if c["status"] == "fail"]
                self.assertEqual(code, 1 if failed else 0)
                verdict = "fail" if failed else "warn" if report["counts"]["warn"] else "pass"
                self.assertEqual(verdict, table[os.path.basename(plugin)], printed)


class WineCheckTest(unittest.TestCase):
    """The Windows fxhost.exe runs the same checks on DLLs, each in a process of its own."""

    def test_planted_faults_under_wine(self):
        builds = windows_builds()
        skip_without_wine(self, builds)
        for build in builds:
            env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=wine_prefix(build, "check-wineprefix"))
            folder = os.path.join(build, "host", "check", "tests", "fixtures")
            with XServer() as x, tempfile.TemporaryDirectory() as tmp:
                env["DISPLAY"] = x.display
                for name, check, said in PLANTED[:2] + [("clean", None, ())]:
                    with self.subTest(build=os.path.basename(build), fault=name):
                        report = os.path.join(tmp, name + ".json")
                        run = subprocess.run(
                            ["wine", os.path.join(build, "bin", "fxhost.exe"), "check",
                             windows_path(fixture(name, ".dll", folder)), "--level", "3", "--timeout", "10",
                             "--report", windows_path(report)],
                            capture_output=True, text=True, env=env, timeout=600)
                        with open(report) as f:
                            checks = dict((c["name"], c) for c in json.load(f)["checks"])
                        if check is None:
                            self.assertEqual(run.returncode, 0, run.stdout)
                            continue
                        self.assertEqual(run.returncode, 1, run.stdout)
                        self.assertEqual(checks[check]["status"], "fail")
                        expected = "0xC0000005 (access violation)" if "SIGSEGV" in said else said[0]
                        self.assertIn(expected, texts(checks[check]))


if __name__ == "__main__":
    unittest.main()
