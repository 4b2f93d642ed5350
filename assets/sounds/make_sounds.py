#!/usr/bin/env python3
"""Synthesises the program's short notification sounds (16-bit mono PCM WAV).

Run from this folder; the generated files are committed, so the build needs no generator.
"""
import math
import struct
import wave

RATE = 22050


def tone(freq_start, freq_end, seconds, volume=0.5, decay=0.0, harmonics=(1.0,)):
    n = int(RATE * seconds)
    out = []
    phase = 0.0
    fade = max(1, int(RATE * 0.005))
    for i in range(n):
        t = i / n
        freq = freq_start + (freq_end - freq_start) * t
        phase += 2 * math.pi * freq / RATE
        s = sum(a * math.sin(phase * (k + 1)) for k, a in enumerate(harmonics))
        s /= sum(harmonics)
        env = math.exp(-decay * t) if decay else 1.0
        if i < fade:
            env *= i / fade
        if n - i < fade:
            env *= (n - i) / fade
        out.append(s * env * volume)
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(name, samples):
    with wave.open(name, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


# New order: two short rising beeps.
write("Order.wav", tone(880, 880, 0.08) + silence(0.04) + tone(1320, 1320, 0.10))
# Order filled: a bright three-note arpeggio.
write("OrderSuccess.wav",
      tone(1047, 1047, 0.09, harmonics=(1.0, 0.3)) + tone(1319, 1319, 0.09, harmonics=(1.0, 0.3))
      + tone(1568, 1568, 0.20, decay=3.0, harmonics=(1.0, 0.3)))
# Order deleted / action done: a falling sweep.
write("Delete.wav", tone(900, 300, 0.25, volume=0.45))
# New commentary item: a soft two-tone chime.
write("News.wav", tone(660, 660, 0.18, decay=2.0, harmonics=(1.0, 0.5, 0.2))
      + tone(990, 990, 0.32, decay=4.0, harmonics=(1.0, 0.5, 0.2)))
