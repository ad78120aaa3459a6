"""Drivers for third-party hosts from Debian, headless: each loads a plug-in as a
musician's session would and renders the project's test signal through it.

  ardour(plugin.so, signal, program)             Ardour 7: its VST scanner, then a
      session on a private JACK dummy server (one stereo track: the test signal,
      then the plug-in), exported as 32-bit float
  ardour(bundles, signal, program, lv2_uri)      the same with an LV2 plug-in of the
      bundles in that folder
  lmms(plugin.dll, signal, program)              LMMS 1.2 (i386), which runs 32-bit
      Windows plug-ins under Wine: the test signal as a sample track with the
      plug-in in its effect chain, rendered with the plug-in and bypassed
  qtractor_scan(plugin.so)                       Qtractor's plug-in scanner

Each returns what the host reported and rendered, or raises HostMissing when the host
is not installed and HostFailed when it could not do its work. Standard library only.
"""
import os
import shutil
import struct
import subprocess
import sys
import itertools
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from vandrel_testing import read_float_wav, wine_prefix, write_wav  # noqa: E402

RATE = 44100
# Ardour's own "BWAV 32float Export" format, named by the id it ships with.
ARDOUR_FLOAT_FORMAT = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"
# Ardour takes only UUIDs as preset ids: this one names the checks' own export preset.
EXPORT_PRESET = "b4c87b2e-db40-5b1c-b3b9-4d9eaf7e2601"
ARDOUR_SCANNER = "/usr/lib/ardour7/ardour-vst-scanner"
LMMS_VST_SERVER = "/usr/lib/i386-linux-gnu/lmms/RemoteVstPlugin"
QTRACTOR_SCANNER = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan"


class HostMissing(Exception):
    """The host program is not installed: the check cannot run here."""


class HostFailed(Exception):
    """The host ran but did not load or render the plug-in; the message has its log."""


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class TestSignal:
    """Stereo: a click on each side at its own time, then a tone on each side, then
    silence for the tails. Every sample is a 32-bit float the hosts play exactly."""

    LEFT_CLICK = int(0.1 * RATE)
    RIGHT_CLICK = int(1.0 * RATE)

    def __init__(self, seconds=4.0):
        self.frames = int(seconds * RATE)
        self.clicks = [{self.LEFT_CLICK: 0.5}, {self.RIGHT_CLICK: 0.5}]
        start, stop = int(2.0 * RATE), int(3.0 * RATE)
        self.tones = [(start, stop, self.period(44, 0.3)), (start, stop, self.period(147, 0.25))]

    @staticmethod
    def period(length, amplitude):
        import math
        return [f32(amplitude * math.sin(2.0 * math.pi * k / length)) for k in range(length)]

    def channels(self):
        out = []
        for click, (start, stop, period) in zip(self.clicks, self.tones):
            channel = [0.0] * self.frames
            for t in range(start, min(stop, self.frames)):
                channel[t] = period[(t - start) % len(period)]
            for t, v in click.items():
                channel[t] = f32(channel[t] + v)
            out.append(channel)
        return out

    def ardour_script(self):
        """Ardour's DSP script that plays the signal from the transport position."""
        def table(values):
            return "{" + ", ".join("%.9g" % v for v in values) + "}"
        clicks = ", ".join("{" + ", ".join("[%d] = %.9g" % kv for kv in c.items()) + "}" for c in self.clicks)
        tones = ", ".join("{start = %d, stop = %d, period = %s}" % (a, b, table(p)) for a, b, p in self.tones)
        return """ardour { ["type"] = "dsp", name = "Vandrel test signal", category = "Utility",
  license = "GPL", author = "Vandrel", description = "The real-host checks' test signal" }
function dsp_ioconfig () return { { audio_in = 0, audio_out = 2 } } end
local clicks = {%s}
local tones = {%s}
function dsp_run (ins, outs, n_samples)
  local rolling = Session:transport_rolling ()
  local position = Session:transport_sample ()
  for c = 1, 2 do
    local buffer = outs[c]:array ()
    local click, tone = clicks[c], tones[c]
    for i = 1, n_samples do
      local v = 0
      if rolling then
        local t = position + i - 1
        if t >= tone.start and t < tone.stop then v = tone.period[(t - tone.start) %% #tone.period + 1] end
        v = v + (click[t] or 0)
      end
      buffer[i] = v
    end
  end
end
""" % (clicks, tones)


class Render:
    """What a host rendered (channels of floats) and what it said about the plug-in."""

    def __init__(self, channels, facts, log):
        self.channels = channels
        self.facts = facts
        self.log = log


def _run(command, env, timeout, log_path):
    with open(log_path, "w") as log:
        try:
            return subprocess.run(command, env=env, stdout=log, stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return "timed out after %d s" % timeout


def _tail(path, lines=25):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def _require(*programs):
    for program in programs:
        if not (os.path.isabs(program) and os.access(program, os.X_OK)) and not shutil.which(program):
            raise HostMissing("%s is not installed" % program)


class JackServer:
    """A private JACK server with the dummy driver (no sound card), for a `with` block;
    `env` holds the environment its clients need."""

    numbers = itertools.count()

    def __init__(self, work, env=None):
        self.name = "vandrel%d-%d" % (os.getpid(), next(JackServer.numbers))
        self.env = dict(env or os.environ, JACK_NO_AUDIO_RESERVATION="1", JACK_DEFAULT_SERVER=self.name)
        self.log = open(os.path.join(work, self.name + ".log"), "w")
        self.process = subprocess.Popen(
            ["jackd", "--no-realtime", "-n", self.name, "-d", "dummy", "-r", str(RATE), "-p", "1024"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        ready = subprocess.run(["jack_wait", "-w", "-s", self.name, "-t", "10"], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if not ready:
            self.close()
            raise HostFailed("the JACK dummy server did not start:\n" + _tail(self.log.name))

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def _ardour_session(work, kind, plugin, signal, program, env, attempt):
    with JackServer(work, env) as server:
        session = os.path.join(work, "session-%d" % attempt)
        export = os.path.join(work, "export-%d" % attempt)
        os.makedirs(export)
        log = os.path.join(work, "ardour-%d.log" % attempt)
        rc = _run(["ardour7-lua", "--", os.path.join(HERE, "ardour-session.lua"), kind, plugin, session, export,
                   EXPORT_PRESET, "-" if program is None else str(program), str(signal.frames)],
                  server.env, 300, log)
    with open(log, errors="replace") as f:
        lines = [line.rstrip("\n") for line in f if line.startswith("ardour: ")]
    renders = [os.path.join(export, n) for n in sorted(os.listdir(export)) if n.endswith(".wav")]
    return rc, lines, renders, log


def ardour(plugin, signal, program=None, lv2_uri=None):
    """Ardour 7 renders the signal through the plug-in: a Linux .so, or with lv2_uri the LV2
    plug-in of that URI among the bundles of the folder `plugin`."""
    _require("ardour7-lua", "jackd", "jack_wait", ARDOUR_SCANNER)
    work = tempfile.mkdtemp(prefix="vandrel-ardour-")
    try:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_CACHE_HOME=os.path.join(work, "cache"), HOME=os.path.join(work, "home"))
        for folder in ("config/ardour7/export", "config/ardour7/scripts", "cache", "home", "plugins"):
            os.makedirs(os.path.join(work, folder))
        if lv2_uri:
            env["LV2_PATH"] = os.path.abspath(plugin)
        else:
            # Ardour lists a plug-in only when its file is older than the scanner's cache
            # entry, in whole seconds, and its name ends in ".so": an old copy of it.
            copy = os.path.join(work, "plugins", os.path.basename(plugin).replace(".so", "_so") + ".so")
            shutil.copyfile(plugin, copy)
            os.utime(copy, (946684800, 946684800))
            env["LXVST_PATH"] = os.path.dirname(copy)
        with open(os.path.join(work, "config/ardour7/export/vandrel-float.preset"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ExportPreset id="%s" name="vandrel float">\n'
                    '  <ExportFormat id="%s"/>\n</ExportPreset>\n' % (EXPORT_PRESET, ARDOUR_FLOAT_FORMAT))
        with open(os.path.join(work, "config/ardour7/scripts/vandrel_test_signal.lua"), "w") as f:
            f.write(signal.ardour_script())

        scan_log = os.path.join(work, "scan.log")
        open(scan_log, "w").close()
        if not lv2_uri:
            _run([ARDOUR_SCANNER, "-f", copy], dict(env, LD_LIBRARY_PATH="/usr/lib/ardour7"), 120, scan_log)
        # Ardour's private JACK server now and then fails a session (up before the server
        # takes ports, a server check failing mid-export): the export is then missing or
        # short. Such a run says nothing about the plug-in; it gets up to two more tries.
        for attempt in range(3):
            rc, lines, renders, log = _ardour_session(work, "lv2" if lv2_uri else "vst", lv2_uri or copy, signal,
                                                      program, env, attempt)
            listed = any(line.startswith("ardour: listed ") for line in lines)
            rate, channels = read_float_wav(renders[0]) if rc == 0 and len(renders) == 1 else (None, None)
            whole = rate == RATE and all(len(c) == signal.frames for c in channels)
            if whole or "ardour: not listed" in lines:
                break
        facts = {"lines": lines, "listed": listed}
        for line in lines:
            if line.startswith("ardour: listed "):
                facts.update(dict(field.split("=", 1) for field in line[len("ardour: listed "):].split("\t")))
        facts["programs"] = [line[len("ardour: program "):] for line in lines if line.startswith("ardour: program ")]
        facts["lv2"] = [line[len("ardour: lists lv2 "):] for line in lines if line.startswith("ardour: lists lv2 ")]
        if not listed:
            return Render(None, facts, _tail(scan_log) + _tail(log))
        if not whole:
            raise HostFailed("Ardour exited with %s and wrote %s in three runs:\n%s"
                             % (rc, "%d frames at %s Hz" % (len(channels[0]), rate) if channels else
                                "%d files" % len(renders), _tail(log)))
        return Render(channels, facts, _tail(log))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _lmms_project(plugin, sample, program, on, seconds):
    def escape(text):
        return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
    controls = 'guivisible="0"'
    if program is not None:
        controls += ' program="%d"' % program
    # A bar is 192 ticks, two seconds at 120 beats per minute.
    ticks = int(round(seconds / 2.0 * 192))
    return """<?xml version="1.0"?>
<!DOCTYPE lmms-project>
<lmms-project type="song" version="1.0" creator="LMMS" creatorversion="1.2.2">
  <head timesig_numerator="4" timesig_denominator="4" bpm="120" mastervol="100" masterpitch="0"/>
  <song>
    <trackcontainer type="song">
      <track type="0" name="signal" muted="0" solo="0">
        <instrumenttrack vol="100" pan="0" fxch="0" pitch="0" basenote="57" usemasterpitch="1" pitchrange="1">
          <instrument name="audiofileprocessor">
            <audiofileprocessor src="%(sample)s" amp="100" sframe="0" eframe="1" lframe="0" looped="0"
                                reversed="0" stutter="0" interp="0"/>
          </instrument>
          <fxchain enabled="1" numofeffects="1">
            <effect name="vsteffect" on="%(on)d" wet="1" gate="0" autoquit="0">
              <vsteffectcontrols %(controls)s/>
              <key><attribute name="file" value="%(plugin)s"/></key>
            </effect>
          </fxchain>
        </instrumenttrack>
        <pattern type="1" name="signal" pos="0" len="%(ticks)d" steps="16" muted="0">
          <note key="57" pos="0" len="%(ticks)d" vol="100" pan="0"/>
        </pattern>
      </track>
    </trackcontainer>
    <timeline lp0pos="0" lp1pos="%(ticks)d" lpstate="0"/>
  </song>
</lmms-project>
""" % {"sample": escape(sample), "plugin": escape(plugin), "controls": controls, "on": 1 if on else 0,
       "ticks": ticks}


def lmms(plugin, signal, program=None):
    """LMMS renders the signal through the plug-in (a 32-bit Windows .dll), and once with
    the plug-in bypassed: that render is what reached the plug-in."""
    _require("lmms", "wine", LMMS_VST_SERVER)
    if not os.environ.get("DISPLAY"):
        _require("xvfb-run")
    work = tempfile.mkdtemp(prefix="vandrel-lmms-")
    try:
        # LMMS's own Wine prefix beside the Windows build's others (PLUGIN is BUILD/plugins/NAME.dll)
        prefix = wine_prefix(os.path.dirname(os.path.dirname(os.path.abspath(plugin))), "lmms-wine")
        env = dict(os.environ, HOME=os.path.join(work, "home"), WINEPREFIX=prefix, WINEDEBUG="-all")
        os.makedirs(env["HOME"])
        # Without this LMMS stops running an effect once its output has stayed below its
        # silence threshold for a while, which cuts reverb tails short.
        with open(os.path.join(env["HOME"], ".lmmsrc.xml"), "w") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE lmms-config-file>\n'
                    '<lmms version="1.2.2">\n  <ui disableautoquit="1"/>\n</lmms>\n')
        subprocess.run(["wineserver", "-w"], env=env, timeout=60)
        sample = os.path.join(work, "signal.wav")
        write_wav(sample, signal.channels(), RATE)
        renders, logs = {}, {}
        for on in (True, False):
            name = "with" if on else "bypassed"
            project = os.path.join(work, name + ".mmp")
            with open(project, "w") as f:
                f.write(_lmms_project(os.path.abspath(plugin), sample, program, on, signal.frames / RATE))
            out = os.path.join(work, name + ".wav")
            command = ["lmms"] + (["--allowroot"] if os.geteuid() == 0 else []) + \
                ["render", project, "-a", "-x", "1", "-s", str(RATE), "-i", "linear", "-f", "wav", "-o", out]
            if not os.environ.get("DISPLAY"):
                command = ["xvfb-run", "-a"] + command
            logs[name] = os.path.join(work, name + ".log")
            rc = _run(command, env, 300, logs[name])
            if rc != 0 or not os.path.exists(out):
                raise HostFailed("LMMS exited with %s (%s):\n%s" % (rc, name, _tail(logs[name])))
            rate, channels = read_float_wav(out)
            if rate != RATE:
                raise HostFailed("LMMS rendered at %d Hz" % rate)
            renders[name] = channels
        with open(logs["with"], errors="replace") as f:
            log = f.read()
        facts = {"loaded": "unique ID" in log, "bypassed": renders["bypassed"]}
        for line in log.splitlines():
            if "unique ID" in line:
                facts["unique ID"] = line.split("unique ID", 1)[1].strip(" :")
        if not facts["loaded"]:
            raise HostFailed("LMMS did not load the plug-in:\n" + _tail(logs["with"]))
        return Render(renders["with"], facts, log[-4000:])
    finally:
        shutil.rmtree(work, ignore_errors=True)


def qtractor_scan(plugin):
    """What Qtractor's scanner reports: name, channels, parameters and flags."""
    _require(QTRACTOR_SCANNER)
    answer = subprocess.run([QTRACTOR_SCANNER], input="VST:%s\n" % os.path.abspath(plugin), text=True,
                            capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), timeout=60)
    line = next((l for l in answer.stdout.splitlines() if l.startswith("VST|")), None)
    if not line:
        raise HostFailed("Qtractor's scanner did not list the plug-in:\n" + answer.stdout + answer.stderr)
    return line.split("|")
