#!/usr/bin/env python3
"""Runs `fxhost check` on every VST 2 plug-in that Debian's lsp-plugins-vst,
zam-plugins and dragonfly-reverb-vst install, at level 3 with editors (on a
private Xvfb), and writes docs/check.md: a table of what passed, warned and
failed for each, and every failure and warning found. Run by hand (all of them
take some minutes):

  scripts/check-peers.py [--fxhost build-release/bin/fxhost] [--jobs 4] [--level 3]
                         [--out docs/check.md] [--reports DIR] [--only SUBSTRING] [--from-reports]

The reports of each plug-in stay in --reports (default: a temporary folder);
--from-reports writes the page again from the reports of an earlier run there.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from vandrel_testing import XServer  # noqa: E402

# What each kind of failure was found to be when the findings were looked over.
NOTES = {
    "editor": "After `effMainsChanged(0)` and `effClose` with the editor open, the editor's window stays inside the "
              "host's window; it is still there seconds later, so the plug-in's connection to the X server is "
              "still open once the plug-in is gone. Its own cycles of `effEditOpen` / `effEditClose` leave "
              "nothing behind. lsp's room-builder plug-ins end the process instead: Xlib's default error "
              "handler exits on a failed `X_ShmPutImage` (MIT-SHM) while the editor idles (on Xvfb).",
    "block-sizes": "lsp's sampler and multisampler plug-ins abort (`free(): invalid pointer`) when closed after "
                   "the sequence of block sizes (its last calls: blocks of 4096 frames, one of 0 frames, "
                   "`effClose`); lsp's comp-delay plug-ins crash (SIGSEGV) in a block of 8192 frames after 8192 "
                   "was announced.",
    "block-independence": "Two instances fed alike in blocks of 4096 agree to the bit, yet blocks of random sizes "
                          "(1 to 4096) give other output after the first second, with no latency reported: mostly "
                          "the mid/side (`-ms`) forms of lsp's processors, and ZamVerb.",
}

PACKAGES = ["lsp-plugins-vst", "zam-plugins", "dragonfly-reverb-vst"]
VST2_FOLDERS = ("/usr/lib/vst/", "/usr/lib/lxvst/")


def installed_plugins():
    """(package, path) of each shared object a package installs in a VST 2 folder."""
    found = []
    for package in PACKAGES:
        listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True)
        for path in listing.stdout.split():
            if path.endswith(".so") and path.startswith(VST2_FOLDERS) and os.path.isfile(path):
                found.append((package, path))
    return sorted(found)


def check(fxhost, path, level, reports, display):
    report = os.path.join(reports, os.path.basename(path) + ".json")
    env = dict(os.environ, DISPLAY=display)
    started = time.monotonic()
    run = subprocess.run([fxhost, "check", path, "--level", str(level), "--editor", "--report", report],
                         capture_output=True, text=True, env=env, timeout=3600)
    seconds = time.monotonic() - started
    try:
        with open(report) as f:
            data = json.load(f)
    except (OSError, ValueError):
        data = None
    return path, run.returncode, data, seconds, run.stdout + run.stderr


def first_text(check, severities):
    for finding in check["findings"]:
        if finding["severity"] in severities:
            return finding["text"]
    ended = check.get("ended")
    return ended["description"] if ended else ""


def cell(text, limit=150):
    text = text.replace("|", "\\|").replace("\n", " ")
    return text if len(text) <= limit else text[:limit - 3] + "..."


def run_all(args, plugins, reports, results):
    started = time.monotonic()
    with XServer() as x, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(check, args.fxhost, path, args.level, reports, x.display) for _, path in plugins]
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            path, code, data, seconds, output = future.result()
            results[path] = (code, data, seconds, output)
            counts = data["counts"] if data else {}
            print("[%d/%d] %s: exit %d, %s (%.1f s)" % (done, len(plugins), path, code,
                                                         ", ".join("%s %d" % kv for kv in counts.items()), seconds))
    return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fxhost", default=os.path.join(HERE, "..", "build-release", "bin", "fxhost"))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--level", type=int, default=3)
    parser.add_argument("--out", default=os.path.join(HERE, "..", "docs", "check.md"))
    parser.add_argument("--reports")
    parser.add_argument("--only", help="only plug-ins whose path holds this text")
    parser.add_argument("--from-reports", action="store_true", help="write the page from the reports in --reports")
    args = parser.parse_args()

    plugins = [(p, path) for p, path in installed_plugins() if not args.only or args.only in path]
    if not plugins:
        print("none of %s is installed" % ", ".join(PACKAGES), file=sys.stderr)
        return 1
    reports = args.reports or tempfile.mkdtemp(prefix="check-peers-")
    os.makedirs(reports, exist_ok=True)
    package_of = dict((path, p) for p, path in plugins)
    results = {}
    started = time.monotonic()
    if args.from_reports:
        for _, path in plugins:
            with open(os.path.join(reports, os.path.basename(path) + ".json")) as f:
                data = json.load(f)
            results[path] = (1 if data["counts"]["fail"] else 0, data, data["seconds"], "")
        with open(args.out) as f:
            ran = [line for line in f if "plug-ins in " in line]
        elapsed = float(ran[0].split("plug-ins in ")[1].split(" s")[0]) if ran else 0.0
    else:
        elapsed = run_all(args, plugins, reports, results)

    lines = []

    failing_checks = collections.Counter()
    warning_checks = collections.Counter()
    not_plugins = []
    rows = []
    for path in sorted(results, key=lambda p: (package_of[p], os.path.basename(p).lower())):
        code, data, seconds, output = results[path]
        name = os.path.basename(path)
        if not data:
            rows.append("| %s | %s | no report (exit %d) | | | %s |" % (
                name, package_of[path], code, cell(output.strip().splitlines()[-1] if output.strip() else "")))
            continue
        checks = data["checks"]
        identity = checks[0] if checks and checks[0]["name"] == "identity" else None
        if identity and "no VST 2 entry function" in first_text(identity, ("fail",)):
            not_plugins.append(name)
            continue
        failed = [c for c in checks if c["status"] == "fail"]
        warned = [c for c in checks if c["status"] == "warn"]
        for c in failed:
            failing_checks[c["name"]] += 1
        for c in warned:
            warning_checks[c["name"]] += 1
        counts = data["counts"]
        verdict = "fail" if failed else "warn" if warned else "pass"
        rows.append("| %s | %s | **%s** | %d / %d / %d / %d | %.0f s | %s |" % (
            name, package_of[path], verdict, counts["pass"], counts["warn"], counts["fail"], counts["skip"], seconds,
            "<br>".join(cell("**%s**: %s" % (c["name"], first_text(c, ("fail",)))) for c in failed) +
            ("<br>" if failed and warned else "") +
            "<br>".join(cell("%s: %s" % (c["name"], first_text(c, ("warn",))), 110) for c in warned)))

    total = len(rows)
    verdicts = collections.Counter(r.split("| **")[1].split("**")[0] if "| **" in r else "none" for r in rows)
    lines.append("# fxhost check on Debian's VST 2 plug-ins")
    lines.append("")
    lines.append("Every VST 2 plug-in that Debian 12's %s install, checked by `fxhost check PLUGIN --level %d "
                 "--editor` (each check in a process of its own, editors in a private Xvfb). Made by "
                 "`scripts/check-peers.py`, run by hand; %d plug-ins in %.0f s with %d at a time on this machine. "
                 "What each check asserts: `fxhost check --list`." % (
                     ", ".join("`%s`" % p for p in PACKAGES), args.level, total, elapsed, args.jobs))
    lines.append("")
    lines.append("%d passed every check, %d passed with warnings, %d failed at least one." % (
        verdicts["pass"], verdicts["warn"], verdicts["fail"]))
    if not_plugins:
        lines.append("Not plug-ins (no VST 2 entry function; a library the others share): %s." %
                     ", ".join("`%s`" % n for n in not_plugins))
    lines.append("")
    lines.append("| check | plug-ins failing it | plug-ins warned by it |")
    lines.append("|---|---|---|")
    for name in sorted(set(failing_checks) | set(warning_checks), key=lambda n: (-failing_checks[n], n)):
        lines.append("| %s | %d | %d |" % (name, failing_checks[name], warning_checks[name]))
    lines.append("")
    noted = [name for name in sorted(failing_checks, key=lambda n: -failing_checks[n]) if name in NOTES]
    if noted:
        lines.append("## What the failures are")
        lines.append("")
        for name in noted:
            lines.append("- **%s** (%d): %s" % (name, failing_checks[name], NOTES[name]))
        lines.append("")
        lines.append("Warned by nearly all: identity (the has-editor flag is set but `effEditGetRect` gives no size "
                     "before the editor is open) and process-calls (the old accumulating call overwrites the "
                     "outputs; hosts that set the can-replace flag aside and mix with it lose what the outputs "
                     "held).")
    lines.append("")
    lines.append("## Each plug-in")
    lines.append("")
    lines.append("Counts are pass / warn / fail / skip; the first finding of each failed (bold) and warned check "
                 "follows. `fxhost check PLUGIN --seed 1 --only NAME --editor` runs one again.")
    lines.append("")
    lines.append("| plug-in | package | result | counts | time | findings |")
    lines.append("|---|---|---|---|---|---|")
    lines.extend(rows)
    lines.append("")
    with open(args.out, "w") as f:
        f.write("\n".join(lines))
    print("wrote %s (%d plug-ins, %.0f s); reports in %s" % (args.out, total, elapsed, reports))
    return 0


if __name__ == "__main__":
    sys.exit(main())
