#!/usr/bin/env bash
# Generates every sound of the game into content/audio/: music, stingers, ambient beds, the
# player's and the clowns' sounds, all synthesised by tools/audio/synth.py (numpy, scipy); the
# clown's voice starts as espeak-ng speech, reshaped by sox and synth.py into a person's voice.
# Written as mono OGG Vorbis at 48000 Hz, the mixer's own rate: nothing is resampled at load.
# Repeatable: every random number comes from a fixed seed.
# Usage: scripts/make-audio.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${1:-content/audio}"
mkdir -p "$OUT"
for tool in sox espeak-ng; do
  command -v "$tool" >/dev/null || { echo "make-audio: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
PY=/usr/bin/python3  # Debian's, with python3-numpy and python3-scipy
"$PY" -c "import numpy, scipy" 2>/dev/null || { echo "make-audio: python3-numpy and python3-scipy are missing (scripts/deps.sh installs them)" >&2; exit 1; }

T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/voice" "$T/wav"

# --- the clown's voice: speech, then a lower, bigger throat (formants down with `speed`, the
# pitch brought part of the way back), uneven timing, a little grit ---------------------------
say() {  # NAME VOICE SPEED PITCH FORMANT_SPEED PITCH_CENTS TEXT
  local name="$1" voice="$2" rate="$3" pitch="$4" fspeed="$5" cents="$6" text="$7"
  espeak-ng -v "$voice" -s "$rate" -p "$pitch" -g 2 -a 160 -w "$T/voice/$name.raw.wav" "$text"
  sox -R "$T/voice/$name.raw.wav" -r 48000 "$T/voice/$name.wav" \
    highpass 90 speed "$fspeed" pitch "$cents" tempo -s 0.92 overdrive 4 0 gain -n -3
}
say voice_lets_play     en-gb-x-rp+m3  120 28 0.86 180 "let's play a game"
say voice_come_and_play en-gb-x-rp+m3  115 24 0.86 200 "come and play with me"
say voice_i_see_you     en-gb-x-rp+m3  110 20 0.84 160 "I... see you"
say voice_dont_hide     en-gb-x-rp+m3  115 30 0.86 220 "don't hide from me"
say laugh               en-us+m7       150 70 0.80 380 "ha ha ha hah, ha ha ha haaa"
say giggle              en-us+m7       190 90 0.92 500 "hee hee hee hee"

# --- everything else, and the voices finished ---------------------------------------------------
"$PY" tools/audio/synth.py "$T/wav" "$T/voice"

# Music and beds are long: a lower quality keeps the browser download small; effects are short
# and keep more detail.
quality() {
  case "$1" in
    *_music|ambient_*|*breath*|heartbeat) echo -1 ;;
    voice_*|clown_laugh|clown_giggle|caught|level_complete) echo 1 ;;
    *) echo 3 ;;
  esac
}
rm -f "$OUT"/*.ogg
for w in "$T"/wav/*.wav; do
  name="$(basename "$w" .wav)"
  sox -R "$w" -r 48000 -c 1 -C "$(quality "$name")" "$OUT/$name.ogg"
done
echo "make-audio: wrote $(ls "$OUT"/*.ogg | wc -l) clips to $OUT ($(du -ch "$OUT"/*.ogg | tail -1 | cut -f1) in all)"
