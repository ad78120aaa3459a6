#!/usr/bin/env python3
"""Writes the suite's own test sample: a short stereo groove of synthesized drums,
a chord pad, a bass line and a little noise (standard library only, no randomness
outside a fixed generator, so every run writes the same bytes).

  make-sample.py OUT.wav [--seconds 4] [--rate 44100] [--bits 24]
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vandrel_testing import write_wav_data  # noqa: E402

TEMPO = 120.0
CHORDS = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]  # Am F C G, MIDI notes
BASS = [45, 41, 36, 43]


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


class Noise:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


def render(seconds, rate):
    frames = int(seconds * rate)
    left = [0.0] * frames
    right = [0.0] * frames
    beat = int(rate * 60.0 / TEMPO)

    def add(start, samples, pan):
        gl, gr = math.cos(pan * math.pi / 2), math.sin(pan * math.pi / 2)
        for i, v in enumerate(samples):
            j = start + i
            if j >= frames:
                break
            left[j] += v * gl
            right[j] += v * gr

    # kick: a falling sine with a fast decay, on every beat
    kick_len = int(0.25 * rate)
    kick, phase = [], 0.0
    for i in range(kick_len):
        t = i / rate
        phase += 2 * math.pi * (45.0 + 110.0 * math.exp(-t * 30.0)) / rate
        kick.append(0.9 * math.sin(phase) * math.exp(-t * 12.0))
    # snare: a tone and noise, on beats 2 and 4
    noise = Noise(20240601)
    snare = [(0.35 * math.sin(2 * math.pi * 190.0 * i / rate) + 0.5 * noise.next()) * math.exp(-i / rate * 22.0)
             for i in range(int(0.2 * rate))]
    # hi-hat: differentiated noise, every eighth
    hat, previous = [], 0.0
    for i in range(int(0.05 * rate)):
        n = noise.next()
        hat.append(0.25 * (n - previous) * math.exp(-i / rate * 90.0))
        previous = n

    for b in range(0, frames // beat + 1):
        add(b * beat, kick, 0.5)
        if b % 2 == 1:
            add(b * beat, snare, 0.45)
        add(b * beat, hat, 0.7)
        add(b * beat + beat // 2, [0.6 * v for v in hat], 0.75)

    # chord pad and bass: one chord per bar, a few harmonics each, slow attack
    bar = 4 * beat
    for c in range(frames // bar + 1):
        notes = CHORDS[c % len(CHORDS)]
        pad = []
        for i in range(bar):
            t = i / rate
            envelope = min(1.0, t / 0.08) * math.exp(-t * 0.6)
            v = 0.0
            for n, note in enumerate(notes):
                f = hz(note) * (1.0 + 0.0015 * (n - 1))
                v += math.sin(2 * math.pi * f * t) + 0.35 * math.sin(4 * math.pi * f * t) \
                    + 0.15 * math.sin(6 * math.pi * f * t)
            pad.append(0.09 * envelope * v)
        add(c * bar, pad, 0.3)
        add(c * bar, [0.7 * v for v in pad], 0.7)
        f = hz(BASS[c % len(BASS)])
        for half in range(2):
            start = c * bar + half * 2 * beat
            add(start, [0.3 * math.sin(2 * math.pi * f * i / rate) * math.exp(-i / rate * 2.5)
                        for i in range(2 * beat)], 0.5)

    hiss = Noise(77)
    for i in range(frames):
        left[i] += 0.004 * hiss.next()
        right[i] += 0.004 * hiss.next()
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right))
    scale = 0.89 / peak if peak > 0 else 1.0
    return [v * scale for v in left], [v * scale for v in right]


def write_wav(path, left, right, rate, bits):
    full = (1 << (bits - 1)) - 1
    body = bytearray()
    for l, r in zip(left, right):
        for v in (l, r):
            q = int(round(max(-1.0, min(1.0, v)) * full))
            body += q.to_bytes(bits // 8, "little", signed=True)
    write_wav_data(path, 1, 2, rate, bits, bytes(body))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("out")
    p.add_argument("--seconds", type=float, default=4.0)
    p.add_argument("--rate", type=int, default=44100)
    p.add_argument("--bits", type=int, choices=(16, 24), default=24)
    a = p.parse_args()
    left, right = render(a.seconds, a.rate)
    write_wav(a.out, left, right, a.rate, a.bits)


if __name__ == "__main__":
    main()
