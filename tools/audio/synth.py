#!/usr/bin/python3
"""Synthesises the game's sounds and music as 48 kHz mono WAV files (float), one per clip.

Usage: synth.py OUT_DIR [VOICE_DIR]
VOICE_DIR holds raw espeak-ng renderings (voice_*.wav, laugh.wav, giggle.wav) that are turned
into the clown's voice here. Every random number comes from a generator seeded by the clip's
name, so the same script always writes the same sounds.
"""
import os
import sys
import zlib

import numpy as np
from scipy import signal
from scipy.io import wavfile

R = 48000
OUT = sys.argv[1]
VOICES = sys.argv[2] if len(sys.argv) > 2 else None


# --- building blocks ----------------------------------------------------------------------------

def rng(name):
    return np.random.default_rng(zlib.crc32(name.encode()))


def t_(seconds):
    return np.arange(int(seconds * R)) / R


def silence(seconds):
    return np.zeros(int(seconds * R))


def place(dst, src, at):
    """Adds src into dst starting at `at` seconds (cut at dst's end)."""
    i = int(at * R)
    if i >= len(dst):
        return dst
    n = min(len(src), len(dst) - i)
    dst[i:i + n] += src[:n]
    return dst


def place_wrapped(dst, src, at):
    """Adds src into a loop: what runs over the end comes in again at the start."""
    i = int(at * R) % len(dst)
    src = np.asarray(src)
    while len(src):
        n = min(len(src), len(dst) - i)
        dst[i:i + n] += src[:n]
        src = src[n:]
        i = 0
    return dst


def decay(seconds, tau, attack=0.001):
    t = t_(seconds)
    env = np.exp(-t / tau)
    a = max(1, int(attack * R))
    env[:a] *= np.linspace(0, 1, a)
    return env


def bandpass(x, lo, hi, order=2):
    b, a = signal.butter(order, [lo / (R / 2), min(hi / (R / 2), 0.99)], btype="band")
    return signal.lfilter(b, a, x)


def lowpass(x, hz, order=2):
    b, a = signal.butter(order, min(hz / (R / 2), 0.99), btype="low")
    return signal.lfilter(b, a, x)


def highpass(x, hz, order=2):
    b, a = signal.butter(order, hz / (R / 2), btype="high")
    return signal.lfilter(b, a, x)


def resonator(x, hz, q):
    b, a = signal.iirpeak(hz / (R / 2), q)
    return signal.lfilter(b, a, x)


def noise(name, seconds):
    return rng(name).standard_normal(int(seconds * R))


def sine(hz, seconds, phase=0.0):
    return np.sin(2 * np.pi * hz * t_(seconds) + phase)


def sweep(f0, f1, seconds, curve=1.0):
    t = t_(seconds)
    f = f0 + (f1 - f0) * (t / seconds) ** curve
    return np.sin(2 * np.pi * np.cumsum(f) / R)


def room_ir(name, seconds, tau, bright=3500.0, predelay=0.008):
    """A small impulse response: decaying noise, darker as it goes on."""
    n = noise(name + "-ir", seconds) * np.exp(-t_(seconds) / tau)
    n = lowpass(n, bright) * 0.7 + lowpass(n, bright / 3) * 0.3
    ir = np.concatenate([[1.0], np.zeros(int(predelay * R)), n * 0.35])
    return ir


def reverb(x, name, seconds=1.2, tau=0.35, wet=0.3, bright=3500.0):
    ir = room_ir(name, seconds, tau, bright)
    w = signal.fftconvolve(x, ir)[: len(x) + int(seconds * R)]
    dry = np.concatenate([x, np.zeros(len(w) - len(x))])
    return dry * (1 - wet) + w * wet


def reverb_loop(x, name, seconds=2.0, tau=0.5, wet=0.3, bright=3000.0):
    """Reverb on a loop: the tail wraps round to the start so the loop point is seamless."""
    y = reverb(x, name, seconds, tau, wet, bright)
    out = y[: len(x)].copy()
    tail = y[len(x):]
    out[: len(tail)] += tail
    return out


def drive(x, amount):
    return np.tanh(x * amount) / np.tanh(amount)


def fade_edges(x, ms=3.0):
    n = int(ms / 1000 * R)
    x = x.copy()
    x[:n] *= np.linspace(0, 1, n)
    x[-n:] *= np.linspace(1, 0, n)
    return x


def write(name, x, peak_db):
    x = np.asarray(x, dtype=np.float64)
    x = x - np.mean(x) if len(x) > R else x
    p = np.max(np.abs(x))
    if p > 0:
        x = x * (10 ** (peak_db / 20) / p)
    wavfile.write(os.path.join(OUT, name + ".wav"), R, x.astype(np.float32))


def hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


# --- instruments ----------------------------------------------------------------------------------

def music_box(note, length=1.6, detune=0.0, name="mb"):
    """A music-box tine: bright inharmonic partials that die fast, and the pin's click."""
    f = hz(note) * 2 ** (detune / 1200)
    t = t_(length)
    x = np.zeros(len(t))
    for ratio, amp, tau in ((1.0, 1.0, 0.9), (2.0, 0.35, 0.35), (5.4, 0.18, 0.08), (8.93, 0.08, 0.04)):
        if f * ratio < R / 2.2:
            x += amp * np.sin(2 * np.pi * f * ratio * t) * np.exp(-t / tau)
    click = highpass(noise(name + str(note), 0.004), 3000) * 0.15
    x[: len(click)] += click
    a = int(0.0015 * R)
    x[:a] *= np.linspace(0, 1, a)
    return x


def organ(note, length, name="org", detune_cents=11.0, bright=2600.0, tremolo=5.6):
    """A tired carnival organ pipe: two detuned reedy voices, a tremolo and a breathy start."""
    f = hz(note)
    t = t_(length)
    x = np.zeros(len(t))
    for cents, amp in ((-detune_cents, 0.5), (detune_cents * 0.7, 0.5)):
        ff = f * 2 ** (cents / 1200)
        ph = 2 * np.pi * ff * t
        # A few odd and even harmonics: reedy, not a pure square.
        for k, a in ((1, 1.0), (2, 0.45), (3, 0.5), (4, 0.18), (5, 0.22), (7, 0.1)):
            if ff * k < R / 2.5:
                x += amp * a * np.sin(k * ph) / k ** 0.3
    x *= 1 + 0.18 * np.sin(2 * np.pi * tremolo * t)
    env = np.minimum(1, t / 0.025) * np.minimum(1, (length - t) / 0.04).clip(0, 1)
    chiff = bandpass(noise(name + str(note), length), f * 2, min(f * 6, 12000)) * np.exp(-t / 0.03) * 0.3
    return lowpass(x * env + chiff, bright)


def bass_pluck(note, length, name="bass"):
    f = hz(note)
    t = t_(length)
    x = sum(a * np.sin(2 * np.pi * f * k * t) for k, a in ((1, 1.0), (2, 0.5), (3, 0.25)))
    return lowpass(x * np.exp(-t / 0.35), 900)


def kick(name):
    t = t_(0.35)
    f = 45 + 90 * np.exp(-t / 0.03)
    x = np.sin(2 * np.pi * np.cumsum(f) / R) * np.exp(-t / 0.12)
    x += lowpass(noise(name, 0.35), 1200) * np.exp(-t / 0.01) * 0.4
    return x


def tom(name, f0=110):
    t = t_(0.4)
    f = f0 * (1 + 0.5 * np.exp(-t / 0.04))
    x = np.sin(2 * np.pi * np.cumsum(f) / R) * np.exp(-t / 0.16)
    x += bandpass(noise(name, 0.4), 300, 3000) * np.exp(-t / 0.03) * 0.5
    return x


def hat(name):
    t = t_(0.08)
    return highpass(noise(name, 0.08), 7000) * np.exp(-t / 0.015)


def snare(name):
    t = t_(0.3)
    x = bandpass(noise(name, 0.3), 1500, 9000) * np.exp(-t / 0.07)
    x += np.sin(2 * np.pi * 190 * t) * np.exp(-t / 0.05) * 0.6
    return x


def stick_slip(name, seconds, rate0, rate1, jitter=0.25, formants=((420, 6), (950, 8), (1800, 9))):
    """A creak: a rough stream of friction pulses through the wood's resonances."""
    g = rng(name)
    n = int(seconds * R)
    x = np.zeros(n)
    t = 0.0
    while t < seconds:
        r = rate0 + (rate1 - rate0) * (t / seconds)
        r *= 1 + 0.4 * np.sin(t * 9.0 + g.uniform(0, 1))
        i = int(t * R)
        if i < n:
            x[i] += g.uniform(0.5, 1.0)
        t += (1.0 / max(r, 5.0)) * (1 + g.uniform(-jitter, jitter))
    y = sum(resonator(x, f, q) * (1.0 / (k + 1)) for k, (f, q) in enumerate(formants))
    env = np.sin(np.pi * np.linspace(0, 1, n)) ** 0.6
    return y * env


def metal(name, partials, seconds, tau):
    t = t_(seconds)
    g = rng(name)
    x = np.zeros(len(t))
    for k, f in enumerate(partials):
        x += np.sin(2 * np.pi * f * t + g.uniform(0, 6.28)) * np.exp(-t / (tau / (1 + 0.4 * k))) / (1 + 0.5 * k)
    return x


def thump(name, f0, f1, seconds, tau, noise_lp=500, noise_amt=0.5):
    t = t_(seconds)
    f = f1 + (f0 - f1) * np.exp(-t / 0.02)
    x = np.sin(2 * np.pi * np.cumsum(f) / R) * np.exp(-t / tau)
    x += lowpass(noise(name, seconds), noise_lp) * np.exp(-t / (tau * 0.6)) * noise_amt
    return x


# --- songs ----------------------------------------------------------------------------------------

def render_song(length, events, name, wet=0.3, tau=0.8, bright=3000.0):
    """events: (start seconds, samples). Rendered as a loop, reverb tails wrapped round."""
    x = silence(length)
    for at, s in events:
        place_wrapped(x, s, at)
    return reverb_loop(x, name, seconds=2.5, tau=tau, wet=wet, bright=bright)


def chord_notes(root, minor=True):
    return [root, root + (3 if minor else 4), root + 7]


def menu_music():
    # A waltz in A minor: the music box sings, a tired organ keeps time, at 84 beats a minute.
    beat = 60 / 84
    melody = [  # (note, beats); 0 is a rest
        (76, 1), (81, 1), (84, 1), (83, 2), (80, 1), (81, 1), (76, 1), (72, 1), (74, 3),
        (77, 1), (76, 1), (74, 1), (72, 2), (71, 1), (69, 1), (71, 1), (72, 1), (76, 3),
        (81, 1), (79, 1), (77, 1), (76, 2), (74, 1), (72, 1), (74, 1), (76, 1), (71, 3),
        (72, 1), (71, 1), (69, 1), (68, 2), (71, 1), (69, 3), (0, 3),
    ]
    chords = [(57, True), (52, False), (57, True), (50, True), (50, True), (57, True), (53, False), (52, False),
              (50, True), (57, True), (53, False), (52, False), (57, True), (52, False), (57, True), (57, True)]
    length = 16 * 3 * beat
    ev = []
    t = 0.0
    g = rng("menu")
    for note, beats in melody:
        if note:
            ev.append((t, music_box(note, 2.2, detune=g.uniform(-14, 14), name="menu") * 0.55))
        t += beats * beat
    for bar, (root, minor) in enumerate(chords):
        t0 = bar * 3 * beat
        ev.append((t0, organ(root - 12, beat * 0.9, "menu-bass", bright=1200) * 0.32))
        for b in (1, 2):
            for n in chord_notes(root, minor):
                ev.append((t0 + b * beat, organ(n + 12, beat * 0.45, "menu-chord", bright=2200) * 0.07))
    # The second time round a high echo of the tune, further off.
    t = 0.0
    for note, beats in melody[:9]:
        if note:
            ev.append((8 * 3 * beat + t + beat / 2, music_box(note + 12, 1.4, detune=25, name="menu-echo") * 0.12))
        t += beats * beat
    return render_song(length, ev, "menu", wet=0.32, tau=0.9)


def level_music():
    # Slow and sparse in D minor over a low drone; the music box is running down and out of
    # tune, with a tritone that never resolves.
    beat = 1.0
    melody = [(74, 2), (77, 1), (76, 1), (69, 4), (70, 2), (69, 1), (67, 1), (69, 4),
              (74, 2), (76, 1), (77, 1), (79, 2), (77, 1), (76, 1), (73, 3), (76, 1), (74, 2), (0, 2), (68, 2), (0, 2)]
    length = 36.0
    ev = []
    t = 0.0
    g = rng("level")
    for i, (note, beats) in enumerate(melody):
        if note:
            slow = 1.0 + 0.02 * (i % 5)  # the spring running down: notes a little late and flat
            ev.append((t * slow if t * slow < length else t, music_box(note, 3.0, detune=g.uniform(-30, 10), name="lvl") * 0.5))
        t += beats * beat
    drone = silence(length)
    tt = t_(length)
    for f, a in ((hz(38), 0.30), (hz(45), 0.18), (hz(50), 0.08), (hz(51), 0.04)):
        # Whole cycles over the loop so the drone joins itself.
        f = round(f * length) / length
        drone += a * np.sin(2 * np.pi * f * tt) * (0.7 + 0.3 * np.sin(2 * np.pi * tt * 2 / length))
    drone = lowpass(drone, 400)
    ev.append((0.0, drone))
    # A far-off organ chord every eight beats: Dm, Bb, Gm, A.
    for k, root in enumerate((62, 58, 55, 57)):
        for n in chord_notes(root, k != 1 and k != 3):
            ev.append((k * 9.0, organ(n - 12, 6.0, "lvl-pad", detune_cents=18, bright=900, tremolo=4.2) * 0.05))
    return render_song(length, ev, "level", wet=0.45, tau=1.4, bright=2400)


def chase_music():
    # 150 beats a minute in A: pounding toms, a frantic organ ostinato, a chromatic fall.
    beat = 60 / 150
    bars = 8
    length = bars * 4 * beat
    ev = []
    ostinato = [57, 57, 60, 57, 58, 57, 64, 63]
    roots = [57, 57, 58, 58, 57, 57, 56, 56]
    for bar in range(bars):
        t0 = bar * 4 * beat
        shift = roots[bar] - 57
        for i, n in enumerate(ostinato):
            ev.append((t0 + i * beat / 2, organ(n + shift + 12, beat * 0.42, "chase-ost", detune_cents=16, bright=3200, tremolo=7) * 0.16))
        for b in range(4):
            ev.append((t0 + b * beat, kick("chase-k%d" % (bar * 4 + b)) * (0.9 if b % 2 == 0 else 0.5)))
            ev.append((t0 + b * beat + beat / 2, hat("chase-h%d" % (bar * 4 + b)) * 0.15))
        ev.append((t0 + beat, snare("chase-s%d" % bar) * 0.45))
        ev.append((t0 + 3 * beat, snare("chase-s%d" % (bar + 9)) * 0.45))
        ev.append((t0 + 3.5 * beat, tom("chase-t%d" % bar, 140) * 0.4))
        ev.append((t0, bass_pluck(roots[bar] - 24, 4 * beat, "chase-b") * 0.5))
        # The fall: a high line stepping down a semitone each half bar.
        for half in range(2):
            n = 81 - (bar * 2 + half) % 8
            ev.append((t0 + half * 2 * beat, organ(n, beat * 1.9, "chase-fall", detune_cents=24, bright=4200, tremolo=9) * 0.07))
    return render_song(length, ev, "chase", wet=0.18, tau=0.5, bright=4000)


def loading_music():
    # A slow A minor music-box lullaby over a soft pad: Am, F, Dm, E.
    beat = 60 / 70
    length = 16 * beat * 1.5
    ev = []
    g = rng("loading")
    arps = [(57, True), (53, False), (50, True), (52, False)]
    t = 0.0
    for rep in range(2):
        for root, minor in arps:
            notes = chord_notes(root + 12, minor) + [root + 24]
            for i, n in enumerate(notes + notes[1:3][::-1]):
                ev.append((t + i * beat / 2, music_box(n + 12, 1.8, detune=g.uniform(-10, 10), name="load") * 0.4))
            for n in chord_notes(root, minor):
                ev.append((t, organ(n, beat * 3, "load-pad", detune_cents=8, bright=800, tremolo=3) * 0.06))
            t += beat * 3
    length = t
    return render_song(length, ev, "loading", wet=0.4, tau=1.1)


def win_stinger():
    # The music box climbs out of A minor and lands on A major: out, at last.
    x = silence(3.4)
    for i, n in enumerate((69, 72, 76, 81, 84)):
        place(x, music_box(n, 2.0, name="win") * 0.6, i * 0.13)
    for n in (69, 73, 76, 81):
        place(x, organ(n, 2.2, "win-org", detune_cents=6, bright=2500) * 0.12, 0.7)
        place(x, music_box(n + 12, 2.6, name="win-top") * 0.35, 0.7)
    return reverb(x, "win", 1.6, 0.5, 0.3)


def caught_stinger():
    # A low hit, a screeching cluster bending up, and a scream torn by distortion.
    x = silence(2.6)
    place(x, thump("caught-hit", 110, 32, 1.5, 0.5, 300, 1.0) * 1.2, 0.0)
    t = t_(1.8)
    cluster = np.zeros(len(t))
    for f in (hz(81), hz(82), hz(87), hz(88)):
        ph = 2 * np.pi * np.cumsum(f * (1 + 0.06 * t / 1.8) * (1 + 0.012 * np.sin(2 * np.pi * 7 * t))) / R
        cluster += signal.sawtooth(ph) * 0.25
    cluster = bandpass(cluster, 500, 6000) * np.minimum(1, t / 0.02) * np.exp(-t / 0.9)
    place(x, cluster * 0.6, 0.02)
    # The scream: a buzzing source through moving vowel resonances ("ah" to "ee").
    st = t_(1.3)
    f0 = 520 + 380 * (st / 1.3) ** 0.5
    src = signal.sawtooth(2 * np.pi * np.cumsum(f0 * (1 + 0.03 * np.sin(2 * np.pi * 6.5 * st))) / R)
    src += noise("caught-breath", 1.3) * 0.3
    f1 = np.linspace(800, 400, len(st))
    voice = resonator(src, 800, 5) + resonator(src, 1250, 6) * 0.8 + resonator(src, 2900, 8) * 0.5
    voice = drive(voice * np.minimum(1, st / 0.05) * np.exp(-st / 0.7), 3.0)
    place(x, voice * 0.45, 0.05)
    return reverb(drive(x, 1.5), "caught", 1.8, 0.6, 0.3)


def spotted_stinger():
    # Strings stabbed high and a drum hit: it has seen you.
    x = silence(1.6)
    t = t_(1.4)
    stab = np.zeros(len(t))
    for f in (hz(88), hz(89), hz(94), hz(76)):
        stab += signal.sawtooth(2 * np.pi * f * t * (1 - 0.02 * t)) * 0.25
    stab = bandpass(stab, 600, 8000) * (1 + 0.5 * np.sin(2 * np.pi * 13 * t)) * np.minimum(1, t / 0.005) * np.exp(-t / 0.45)
    place(x, stab, 0.0)
    place(x, thump("spotted-hit", 140, 40, 1.0, 0.3, 400, 0.9), 0.0)
    return reverb(x, "spotted", 1.4, 0.5, 0.3)


# --- the player -----------------------------------------------------------------------------------

def footstep(kind, i):
    name = "%s%d" % (kind, i)
    g = rng(name)
    v = g.uniform(0.85, 1.15)
    x = silence(0.4)
    if kind == "wood":
        place(x, thump(name, 140 * v, 70 * v, 0.2, 0.045, 700, 0.6), 0.0)
        board = resonator(noise(name + "b", 0.25), 380 * v, 4) * np.exp(-t_(0.25) / 0.06) * 0.25
        place(x, board, 0.004)
        place(x, bandpass(noise(name + "s", 0.12), 900, 3500) * np.exp(-t_(0.12) / 0.03) * 0.12, 0.01)
        if i == 3:
            place(x, stick_slip(name + "c", 0.22, 70, 45) * 0.05, 0.05)
        return x, -12
    if kind == "tiles":
        click = highpass(noise(name, 0.03), 2500) * np.exp(-t_(0.03) / 0.004)
        place(x, click * 0.8, 0.0)
        place(x, metal(name + "r", [2100 * v, 3400 * v, 5200 * v], 0.15, 0.03) * 0.15, 0.0)
        place(x, thump(name + "h", 120 * v, 80, 0.12, 0.025, 900, 0.4) * 0.6, 0.0)
        place(x, bandpass(noise(name + "g", 0.08), 3000, 9000) * np.exp(-t_(0.08) / 0.025) * 0.15, 0.035)
        return reverb(x, name, 0.5, 0.12, 0.2, 6000)[: len(x)], -12
    if kind == "carpet":
        t = t_(0.2)
        thud = lowpass(noise(name, 0.2), 350) * np.minimum(1, t / 0.012) * np.exp(-t / 0.05)
        place(x, thud, 0.0)
        place(x, bandpass(noise(name + "r", 0.15), 1500, 4500) * np.minimum(1, t_(0.15) / 0.02) * np.exp(-t_(0.15) / 0.04) * 0.08, 0.02)
        return x, -17
    # stairs: a hollow wooden box under the foot.
    place(x, thump(name, 120 * v, 60 * v, 0.3, 0.07, 600, 0.7), 0.0)
    box = (resonator(noise(name + "b", 0.35), 190 * v, 6) + resonator(noise(name + "c", 0.35), 430 * v, 7) * 0.6)
    place(x, box * np.exp(-t_(0.35) / 0.1) * 0.35, 0.003)
    if i != 2:
        place(x, stick_slip(name + "k", 0.25, 60, 40) * 0.07, 0.06)
    return x, -11


def jump():
    x = silence(0.35)
    place(x, thump("jump", 110, 60, 0.15, 0.04, 600, 0.5) * 0.7, 0.0)
    t = t_(0.3)
    place(x, bandpass(noise("jump-cloth", 0.3), 600, 3000) * np.sin(np.pi * t / 0.3) ** 2 * 0.3, 0.02)
    return x


def land():
    x = silence(0.5)
    place(x, thump("land", 120, 45, 0.45, 0.1, 500, 0.9), 0.0)
    place(x, resonator(noise("land-b", 0.3), 300, 4) * np.exp(-t_(0.3) / 0.07) * 0.3, 0.004)
    place(x, bandpass(noise("land-c", 0.2), 800, 3000) * np.exp(-t_(0.2) / 0.05) * 0.15, 0.0)
    return x


def latch(name, bright=1.0):
    x = highpass(noise(name, 0.02), 2000) * np.exp(-t_(0.02) / 0.003)
    return x + metal(name + "r", [2900 * bright, 4400 * bright, 6100 * bright], 0.12, 0.025)[: len(x)] * 0.3


def door_open():
    x = silence(1.7)
    place(x, latch("door-open-latch") * 0.6, 0.0)
    place(x, stick_slip("door-open", 1.3, 35, 90) * 0.5, 0.1)
    return reverb(x, "door-open", 0.9, 0.25, 0.2)


def door_close():
    x = silence(1.0)
    place(x, stick_slip("door-close", 0.35, 80, 50) * 0.35, 0.0)
    place(x, thump("door-close-t", 100, 50, 0.4, 0.08, 600, 0.8), 0.33)
    place(x, latch("door-close-latch") * 0.5, 0.36)
    return reverb(x, "door-close", 0.9, 0.25, 0.25)


def door_slam():
    x = silence(1.4)
    place(x, thump("slam", 140, 38, 0.8, 0.15, 1500, 1.4), 0.0)
    place(x, bandpass(noise("slam-c", 0.1), 800, 6000) * np.exp(-t_(0.1) / 0.015), 0.0)
    place(x, latch("slam-latch", 0.9) * 0.4, 0.05)
    place(x, latch("slam-rattle", 1.1) * 0.2, 0.13)
    return reverb(x, "slam", 1.2, 0.35, 0.35)


def creak(i):
    x = silence(1.3)
    place(x, stick_slip("creak%d" % i, 0.9 + 0.3 * i, 40 + 25 * i, 20 + 30 * i,
                        formants=((300 + 90 * i, 7), (760 + 120 * i, 9), (1500, 10))), 0.02)
    return reverb(x, "creak%d" % i, 0.9, 0.3, 0.3)


def unlock():
    x = silence(0.55)
    place(x, latch("unlock1", 1.2) * 0.7, 0.0)
    place(x, bandpass(noise("unlock-turn", 0.1), 2000, 7000) * np.exp(-t_(0.1) / 0.03) * 0.2, 0.05)
    place(x, latch("unlock2", 0.9), 0.16)
    place(x, metal("unlock-ring", [2650, 4100, 5900], 0.35, 0.1) * 0.2, 0.16)
    return x


def padlock_fall():
    x = silence(1.2)
    partials = [1240, 1873, 2730, 3950]
    place(x, latch("pf-open", 1.0) * 0.5, 0.0)
    for at, amp, n in ((0.25, 1.0, 0.45), (0.52, 0.5, 0.3), (0.7, 0.25, 0.2), (0.8, 0.12, 0.15)):
        place(x, metal("pf%.2f" % at, partials, n, 0.12) * amp * 0.5, at)
        place(x, thump("pf-t%.2f" % at, 160, 90, 0.1, 0.02, 1500, 0.6) * amp, at)
    return reverb(x, "padlock", 0.8, 0.25, 0.2)


def window_break():
    x = silence(1.6)
    place(x, highpass(noise("wb-crack", 0.05), 1000) * np.exp(-t_(0.05) / 0.01) * 1.2, 0.0)
    place(x, thump("wb-hit", 120, 50, 0.2, 0.05, 1500, 0.7), 0.0)
    g = rng("wb-shards")
    for k in range(70):
        at = 0.01 + g.exponential(0.18)
        if at > 1.3:
            continue
        f = g.uniform(2800, 9000)
        d = g.uniform(0.015, 0.08)
        shard = metal("wb%d" % k, [f, f * g.uniform(1.4, 2.3)], d * 4, d) * g.uniform(0.1, 0.35) * np.exp(-at * 1.5)
        place(x, shard, at)
    place(x, highpass(noise("wb-spray", 0.5), 3000) * np.exp(-t_(0.5) / 0.12) * 0.4, 0.0)
    return reverb(x, "window", 1.0, 0.25, 0.25, 7000)


def trap_snap():
    x = silence(0.8)
    place(x, latch("trap-spring", 1.3) * 0.6, 0.0)
    place(x, bandpass(noise("trap-jaws", 0.06), 900, 5000) * np.exp(-t_(0.06) / 0.01) * 1.3, 0.018)
    place(x, thump("trap-t", 200, 90, 0.12, 0.02, 2000, 0.6), 0.018)
    place(x, metal("trap-ring", [1650, 2470, 3900, 5300], 0.6, 0.22) * 0.35, 0.02)
    return x


def pickup():
    x = silence(0.3)
    t = t_(0.18)
    place(x, bandpass(noise("pickup", 0.18), 1200, 5000) * np.sin(np.pi * t / 0.18) ** 2 * 0.35, 0.0)
    place(x, thump("pickup-tok", 420, 300, 0.06, 0.012, 3000, 0.3) * 0.5, 0.05)
    return x


def throw():
    n = 0.55
    t = t_(n)
    raw = noise("throw", n)
    # A band sweeping up and down as the arm goes through: the whoosh.
    centre = 500 + 1500 * np.sin(np.pi * t / n) ** 2
    out = np.zeros(len(t))
    hop = 256
    for i in range(0, len(t), hop):
        c = centre[i]
        seg = raw[max(0, i - 1024):i + hop]
        y = bandpass(seg, c * 0.7, c * 1.4)
        out[i:i + hop] = y[-len(out[i:i + hop]):]
    return out * np.sin(np.pi * t / n) ** 3


def eat():
    x = silence(1.1)
    g = rng("eat")
    for k, at in enumerate((0.0, 0.33, 0.68)):
        bite = np.zeros(int(0.2 * R))
        for c in range(40):
            i = int(g.uniform(0, 0.16) * R)
            bite[i] += g.uniform(-1, 1)
        bite = highpass(bite, 1500) * np.exp(-t_(0.2) / 0.06)
        place(x, bite * 0.9, at)
        place(x, thump("eat-chew%d" % k, 160, 100, 0.15, 0.04, 400, 0.5) * 0.4, at + 0.02)
    return x


def heartbeat():
    # Lub-dub at 60 a minute; the game speeds it up as the clown comes.
    x = silence(4.0)
    for b in range(4):
        place_wrapped(x, thump("hb-lub%d" % b, 70, 40, 0.25, 0.06, 150, 0.4), b * 1.0)
        place_wrapped(x, thump("hb-dub%d" % b, 60, 36, 0.25, 0.05, 150, 0.3) * 0.6, b * 1.0 + 0.28)
    return lowpass(x, 300)


def breath(name, cycle, rough, lo, hi, seconds):
    """Breathing in and out: noise through vowel-ish bands, swelling with each breath."""
    t = t_(seconds)
    raw = noise(name, seconds)
    phase = (t % cycle) / cycle
    inhale = np.where(phase < 0.4, np.sin(np.pi * phase / 0.4) ** 2, 0.0)
    exhale = np.where(phase >= 0.45, np.sin(np.pi * (phase - 0.45) / 0.55) ** 2, 0.0)
    air_in = bandpass(raw, lo * 1.4, hi * 1.3) * inhale * 0.6
    air_out = (resonator(raw, lo, 3) + resonator(raw, hi, 4) * 0.5) * exhale
    if rough:
        # A rasp in the throat on the way out.
        air_out *= 1 + rough * signal.square(2 * np.pi * 38 * t) * 0.5
    return air_in + air_out


# --- ambient beds (loops) ------------------------------------------------------------------------

def loop_noise(name, seconds, lp=None, hp=None):
    """Noise that joins itself: filtered over one and a half loops, the overlap cross-faded."""
    n = int(seconds * R)
    raw = noise(name, seconds * 1.5)
    if lp:
        raw = lowpass(raw, lp)
    if hp:
        raw = highpass(raw, hp)
    a, b = raw[:n], raw[n:]
    k = len(b)
    fade = np.linspace(0, 1, k)
    out = a.copy()
    out[:k] = a[:k] * np.sqrt(fade) + b * np.sqrt(1 - fade)
    return out


def slow_wave(seconds, cycles, phase=0.0):
    return 0.5 + 0.5 * np.sin(2 * np.pi * cycles * t_(seconds) / seconds + phase)


def ambient_wind():
    L = 24.0
    base = loop_noise("wind", L, lp=700) * (0.35 + 0.65 * slow_wave(L, 3) * slow_wave(L, 5, 1.0))
    whistle = loop_noise("wind-w", L)
    whistle = resonator(whistle, 780, 30) * slow_wave(L, 2, 2.0) ** 3 * 0.25 + resonator(whistle, 1130, 40) * slow_wave(L, 3, 0.5) ** 4 * 0.15
    return base + whistle


def ambient_rain():
    L = 20.0
    x = loop_noise("rain", L, hp=1200) * 0.25 + loop_noise("rain-low", L, lp=400) * 0.3
    g = rng("rain-drops")
    drops = silence(L)
    for k in range(1600):
        place_wrapped(drops, highpass(noise("d%d" % (k % 40), 0.01), 2000) * np.exp(-t_(0.01) / 0.002) * g.uniform(0.05, 0.3), g.uniform(0, L))
    thunder = lowpass(noise("thunder", 5.0), 120) * np.exp(-t_(5.0) / 1.4) * np.minimum(1, t_(5.0) / 0.4) * 3.0
    place_wrapped(x, thunder, 11.0)
    return x + drops


def ambient_clock():
    L = 16.0
    x = loop_noise("clock-room", L, lp=300) * 0.05
    for b in range(16):
        f = 1.0 if b % 2 == 0 else 0.82
        tick = thump("tick-w%d" % b, 900 * f, 700 * f, 0.04, 0.008, 3000, 0.2)
        tick[: int(0.02 * R)] += latch("tick%d" % b, f)[: int(0.02 * R)]
        place_wrapped(x, tick * 0.5, b * 1.0)
    return reverb_loop(x, "clock", 1.5, 0.45, 0.45)


def ambient_carnival():
    # The fair across the fields: an organ waltz carried on the wind, dull and wavering.
    beat = 60 / 100
    L = 8 * 3 * beat
    ev = []
    tune = [(72, 1), (76, 1), (79, 1), (78, 2), (76, 1), (74, 1), (71, 1), (67, 1), (72, 3),
            (69, 1), (72, 1), (76, 1), (75, 2), (71, 1), (72, 3), (0, 3)]
    t = 0.0
    for n, b in tune:
        if n:
            ev.append((t, organ(n, b * beat * 0.9, "carn", detune_cents=22, bright=1500, tremolo=6.5) * 0.3))
        t += b * beat
    for bar in range(8):
        root = (48, 55, 48, 55, 53, 55, 48, 48)[bar]
        ev.append((bar * 3 * beat, organ(root, beat * 0.8, "carn-b", bright=600) * 0.3))
    x = render_song(L, ev, "carnival", wet=0.6, tau=1.0, bright=1500)
    x = lowpass(x, 1100) * (0.55 + 0.45 * slow_wave(L, 2))
    return x + loop_noise("carn-wind", L, lp=500) * 0.4


# --- the clowns -----------------------------------------------------------------------------------

def clown_step(i):
    # Heavy boots in big shoes: a deep thud, the slap of the sole and (right foot) a squeak.
    name = "cstep%d" % i
    x = silence(0.52)
    place(x, thump(name, 110 - 12 * i, 52, 0.35, 0.07, 450, 1.0), 0.0)
    place(x, bandpass(noise(name + "slap", 0.1), 600, 4000) * np.exp(-t_(0.1) / 0.022) * 1.4, 0.004)
    place(x, resonator(noise(name + "board", 0.3), 240 - 20 * i, 5) * np.exp(-t_(0.3) / 0.08) * 0.5, 0.004)
    place(x, resonator(noise(name + "floor", 0.3), 125 - 8 * i, 4) * np.exp(-t_(0.3) / 0.06) * 0.5, 0.002)
    if i == 2:
        st = t_(0.16)
        f = 1150 + 700 * np.sin(np.pi * st / 0.16) + 60 * np.sin(2 * np.pi * 31 * st)
        squeak = np.sin(2 * np.pi * np.cumsum(f) / R) * np.sin(np.pi * st / 0.16) ** 2
        squeak = squeak + 0.3 * np.sin(2 * 2 * np.pi * np.cumsum(f) / R) * np.sin(np.pi * st / 0.16) ** 2
        place(x, squeak * 0.22, 0.09)
    # The weight (50-200 Hz) stays dry and tight; only what is above it gets the room, so the tail
    # does not boom under the next step.
    low = lowpass(x, 160)
    x = low + reverb(x - low, name, 0.6, 0.15, 0.15)[: len(x)]
    # Rounded, not flattened: a soft drive on the peak only, then nothing under 38 Hz (no DC, no
    # rumble a small speaker cannot play and the mix would have to make room for). The game's
    # distance and wall falloff carry it through a wall; the clip itself is written at -3 dBFS.
    x = highpass(drive(x / np.max(np.abs(x)), 1.8), 38, 4)
    n = int(0.03 * R)
    x[-n:] *= np.linspace(1, 0, n)
    return x


def load_voice(name):
    rate, x = wavfile.read(os.path.join(VOICES, name + ".wav"))
    x = x.astype(np.float64)
    if x.ndim > 1:
        x = x.mean(axis=1)
    x /= max(1e-9, np.max(np.abs(x)))
    if rate != R:
        x = signal.resample_poly(x, R, rate)
    return x


def humanise(x, name, growl=0.0, whisper=0.0, wet=0.35):
    """Makes a speech-engine line sound like someone in the room: a breathy layer, a rough
    throat, no machine-flat spectrum, a little of the room."""
    n = len(x)
    env = np.abs(signal.hilbert(x))
    env = lowpass(env, 30)
    air = bandpass(noise(name + "-air", n / R), 1500, 7000) * env * whisper
    y = x + air
    if growl:
        t = np.arange(n) / R
        y = y * (1 + growl * 0.6 * np.sin(2 * np.pi * 47 * t + 2 * np.sin(2 * np.pi * 3 * t)))
        y = drive(y * (1 + growl * 2), 1.0 + growl * 3)
    # Speech engines are bright and flat; a real throat close up has more body and less fizz.
    y = lowpass(y, 6500) + resonator(y, 260, 1.5) * 0.3
    # No rumble from the throat shaping, no click where the speech engine starts.
    return fade_edges(highpass(reverb(y, name, 1.2, 0.3, wet), 90, 4), 8.0)


def voice_line(name, growl, whisper, wet):
    return humanise(load_voice(name), name, growl, whisper, wet)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("menu_music", menu_music(), -6)
    write("level_music", level_music(), -19)
    write("chase_music", chase_music(), -11)
    write("loading_music", loading_music(), -8)
    write("level_complete", win_stinger(), -4)
    write("caught", caught_stinger(), -3)
    write("stinger_spotted", spotted_stinger(), -4)
    for k in range(1, 5):
        s, p = footstep("wood", k)
        write("footstep_wood_%d" % k, s, p)
    for kind in ("tiles", "carpet", "stairs"):
        for k in range(1, 4):
            s, p = footstep(kind, k)
            write("footstep_%s_%d" % (kind, k), s, p)
    write("jump", jump(), -10)
    write("land", land(), -6)
    write("door_open", door_open(), -7)
    write("door_close", door_close(), -6)
    write("door_slam", door_slam(), -3)
    write("creak_1", creak(1), -6)
    write("creak_2", creak(2), -6)
    write("unlock", unlock(), -8)
    write("padlock_fall", padlock_fall(), -7)
    write("window_break", window_break(), -3)
    write("trap_snap", trap_snap(), -4)
    write("pickup", pickup(), -9)
    click = thump("click-t", 600, 400, 0.05, 0.006, 3000, 0.2)
    click[: int(0.02 * R)] += latch("click", 0.7)[: int(0.02 * R)] * 0.5
    write("button_click", fade_edges(click), -10)
    write("throw", throw(), -6)
    write("eat", eat(), -6)
    # At full fear the heartbeat plays at full volume beside a clown's -3 dBFS steps: at -4 dBFS
    # the two together pass the limiter's ceiling only where their peaks meet.
    write("heartbeat", heartbeat(), -4)
    # Breath is noise: kept dark, so it sits under the steps instead of hissing over them.
    write("breath_player", lowpass(breath("breath-player", 2.0, 0.0, 700, 1900, 6.0), 2200, 4), -6)
    write("clown_breath", lowpass(breath("breath-clown", 3.0, 0.8, 420, 1200, 6.0), 2600, 4), -3)
    write("clown_step_1", clown_step(1), -3)
    write("clown_step_2", clown_step(2), -3)
    write("ambient_wind", ambient_wind(), -8)
    write("ambient_rain", ambient_rain(), -8)
    write("ambient_clock", ambient_clock(), -10)
    write("ambient_carnival", ambient_carnival(), -10)
    if VOICES:
        write("clown_laugh", voice_line("laugh", 0.6, 0.2, 0.4), -1)
        write("clown_giggle", voice_line("giggle", 0.3, 0.3, 0.3), -2)
        for v in ("voice_come_and_play", "voice_i_see_you", "voice_dont_hide", "voice_lets_play"):
            write(v, voice_line(v, 0.35, 0.5, 0.45), -2)


if __name__ == "__main__":
    main()
