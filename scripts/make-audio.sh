#!/usr/bin/env bash
# Generates every sound of the game with sox and espeak-ng into content/audio/ (mono OGG Vorbis,
# 22050 Hz, low quality: small files). Repeatable: noise uses sox's fixed random numbers.
# Usage: scripts/make-audio.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${1:-content/audio}"
mkdir -p "$OUT"
command -v sox >/dev/null || { echo "make-audio: sox is missing (scripts/deps.sh installs it)" >&2; exit 1; }
command -v espeak-ng >/dev/null || { echo "make-audio: espeak-ng is missing (scripts/deps.sh installs it)" >&2; exit 1; }

T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
R=22050
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

# syn FILE LEN ARGS... : one mono synth layer at the working rate.
syn() { local f="$1" len="$2"; shift 2; sox -R -n -r $R -c 1 -b 16 "$T/$f" synth "$len" "$@"; }
# mix OUT IN... : sum layers at half level each (headroom; enc normalises at the end).
mix() { local o="$1"; shift; local args=(); for f in "$@"; do args+=(-v 0.5 "$T/$f"); done; sox -R -m "${args[@]}" "$T/$o"; }
# fx IN OUT EFFECTS... : run effects from one working file into another.
fx() { local i="$1" o="$2"; shift 2; sox -R "$T/$i" "$T/$o" "$@"; }
# enc NAME IN PEAK_DB : normalise to a peak and write the OGG.
enc() { sox -R "$T/$2" -r $R -c 1 -C 0 "$OUT/$1.ogg" norm "$3"; }
# note FILE FREQ LEN : a music-box tine, fundamental with two soft overtones and a fast decay.
note() {
  local f="$1" hz="$2" len="$3"
  syn "$f.a.wav" "$len" sine "$hz" fade l 0.003 "$len" "$len" vol 0.6
  syn "$f.b.wav" "$len" sine "$(calc "$hz*2.01")" fade l 0.002 "$len" "$len" vol 0.22
  syn "$f.c.wav" "$len" sine "$(calc "$hz*5.4")" fade l 0.001 "$(calc "$len/3")" "$(calc "$len/3")" vol 0.08 pad 0 "$(calc "$len*2/3")"
  mix "$f" "$f.a.wav" "$f.b.wav" "$f.c.wav"
}
hz() { awk -v n="$1" 'BEGIN { printf "%.3f", 440 * exp((n - 69) / 12 * log(2)) }'; }  # MIDI note to Hz

# --- music -------------------------------------------------------------------------------------

# Level music: a slow eerie drone - a low minor-second cluster that beats, wind, a far high whine.
syn d1.wav 30 sine 55 tremolo 0.11 35 vol 0.5
syn d2.wav 30 sine 58.3 tremolo 0.07 45 vol 0.4
syn d3.wav 30 sine 110.2 tremolo 0.05 60 vol 0.25
syn d4.wav 30 pinknoise vol 0.35 lowpass 380 tremolo 0.09 70
syn d5.wav 30 sine 1244 tremolo 0.13 90 vol 0.03
mix drone.wav d1.wav d2.wav d3.wav d4.wav d5.wav
fx drone.wav drone2.wav gain -6 reverb 60 50 90 fade q 1.5 30 1.5
enc level_music drone2.wav -4

# Chase music: a pulsing low heartbeat at 150 bpm, a tense tremolo string pair and a sawtooth bed.
syn beat.wav 0.4 sine 95:38 fade l 0.002 0.18 0.17 pad 0 0.22 vol 0.9
fx beat.wav beats.wav repeat 39
syn c1.wav 16 sawtooth 73.4 vol 0.3 lowpass 500 tremolo 5 80
syn c2.wav 16 sine 880 tremolo 10 70 vol 0.07
syn c3.wav 16 sine 932 tremolo 10.5 70 vol 0.07
syn c4.wav 16 sine 1318 tremolo 2.5 100 vol 0.04
mix chase.wav beats.wav c1.wav c2.wav c3.wav c4.wav
fx chase.wav chase2.wav gain -6 reverb 30 50 40
enc chase_music chase2.wav -2

# Menu music: a slow music box in A minor that slightly wavers, played twice.
menu_notes=(81 84 88 93 92 88 89 88 86 84 83 80 81 84 88 95 93 88 89 86 83 81 0 0)
files=()
i=0
for n in "${menu_notes[@]}"; do
  if [ "$n" = 0 ]; then syn "m$i.wav" 0.5 sine 1 vol 0; else note "m$i.wav" "$(hz "$n")" 0.5; fi
  files+=("$T/m$i.wav"); i=$((i + 1))
done
sox "${files[@]}" "$T/menu1.wav"
sox "$T/menu1.wav" "$T/menu1.wav" "$T/menu2.wav"
fx menu2.wav menu3.wav speed 0.94 tremolo 0.3 15 gain -6 reverb 70 50 80
enc menu_music menu3.wav -3

# Loading music: a soft A minor pad with a distant bell every two seconds.
syn l1.wav 20 sine 110 tremolo 0.2 30 vol 0.35
syn l2.wav 20 sine 130.8 tremolo 0.17 40 vol 0.25
syn l3.wav 20 sine 164.8 tremolo 0.23 40 vol 0.22
note bell.wav "$(hz 88)" 2.0
fx bell.wav bells.wav vol 0.6 repeat 9
mix loading.wav l1.wav l2.wav l3.wav bells.wav
fx loading.wav loading2.wav gain -6 reverb 80 50 100 fade q 1 20 1.5
enc loading_music loading2.wav -4

# Level complete: a rising major arpeggio of bells ending on a held chord.
files=()
i=0
for n in 72 76 79 84; do note "j$i.wav" "$(hz "$n")" 0.16; files+=("$T/j$i.wav"); i=$((i + 1)); done
sox "${files[@]}" "$T/jarp.wav"
note jc1.wav "$(hz 84)" 1.6
note jc2.wav "$(hz 88)" 1.6
note jc3.wav "$(hz 91)" 1.6
mix jchord.wav jc1.wav jc2.wav jc3.wav
sox "$T/jarp.wav" "$T/jchord.wav" "$T/jingle.wav"
fx jingle.wav jingle2.wav gain -6 reverb 40 50 60
enc level_complete jingle2.wav -2

# --- player ------------------------------------------------------------------------------------

# Wooden footsteps: a knock and a short filtered scuff; four variants differ in pitch and board.
step() {
  local name="$1" knock="$2" board="$3" scuff="$4"
  syn "$name.k.wav" 0.14 sine "$knock:$((knock / 2))" fade l 0.001 0.14 0.13 vol 0.8
  syn "$name.b.wav" 0.14 sine "$board" fade l 0.001 0.07 0.069 pad 0 0.07 vol 0.15
  syn "$name.n.wav" 0.14 brownnoise vol 0.4 lowpass "$scuff" highpass 90 fade l 0.002 0.12 0.11
  mix "$name.wav" "$name.k.wav" "$name.b.wav" "$name.n.wav"
  fx "$name.wav" "$name.r.wav" pad 0 0.06 gain -6 reverb 15 50 20
}
step fs1 150 410 900;  enc footstep_wood_1 fs1.r.wav -6
step fs2 132 380 780;  enc footstep_wood_2 fs2.r.wav -6
step fs3 168 450 1000; enc footstep_wood_3 fs3.r.wav -6
step fs4 140 520 850;  enc footstep_wood_4 fs4.r.wav -6

# Jump: a push-off thump and a breath of cloth.
syn jp1.wav 0.3 sine 120:70 fade l 0.001 0.1 0.09 pad 0 0.2 vol 0.6
syn jp2.wav 0.3 pinknoise vol 0.5 bandpass 1400 1.2o fade q 0.06 0.3 0.2
mix jump.wav jp1.wav jp2.wav
enc jump jump.wav -5

# Land: a heavier body thump on boards.
syn ld1.wav 0.35 sine 85:40 fade l 0.001 0.3 0.28 vol 0.9
syn ld2.wav 0.35 brownnoise vol 0.7 lowpass 500 fade l 0.001 0.25 0.24
syn ld3.wav 0.35 sine 300 fade l 0.001 0.08 0.07 pad 0 0.27 vol 0.15
mix land.wav ld1.wav ld2.wav ld3.wav
fx land.wav land2.wav gain -6 reverb 20 50 25
enc land land2.wav -3

# Door open: latch click, then a long creak (a rough sawtooth whose pitch drifts up).
syn dl.wav 0.03 square 2400 vol 0.15 highpass 1500 fade l 0 0.03 0.029
syn dc.wav 1.4 sawtooth 170:290 vol 1.0 tremolo 38 85 bandpass 1100 1o fade q 0.15 1.4 0.5
syn dc2.wav 1.4 sawtooth 340:600 vol 0.4 tremolo 41 90 bandpass 2200 1o fade q 0.2 1.4 0.6
sox -R -m -v 0.5 "$T/dc.wav" -v 0.5 "$T/dc2.wav" "$T/dcr.wav"
fx dcr.wav dcr2.wav pad 0.06 0
sox -R -m -v 0.5 "$T/dl.wav" -v 0.5 "$T/dcr2.wav" "$T/door_open.wav"
fx door_open.wav door_open2.wav gain -6 reverb 30 50 40
enc door_open door_open2.wav -3

# Door close: a soft creak, the slab hitting the frame and the latch.
syn dk1.wav 0.5 sine 70:40 fade l 0.001 0.45 0.44 vol 0.9
syn dk2.wav 0.5 brownnoise vol 0.8 lowpass 350 fade l 0.001 0.3 0.29
syn dk3.wav 0.5 square 2200 vol 0.3 highpass 1500 fade l 0 0.02 0.019 pad 0.06 0.42
mix dk.wav dk1.wav dk2.wav dk3.wav
syn dkc.wav 0.5 sawtooth 260:200 vol 0.25 tremolo 36 85 bandpass 1000 2o fade q 0.1 0.5 0.2
sox "$T/dkc.wav" "$T/dk.wav" "$T/door_close.wav"
fx door_close.wav door_close2.wav gain -6 reverb 30 50 40
enc door_close door_close2.wav -2

# Unlock: a key turning - two metallic clicks and a small ring.
syn u1.wav 0.02 square 3200 vol 0.3 highpass 2000 fade l 0 0.02 0.019
syn u2.wav 0.25 sine 2600 fade l 0 0.25 0.24 vol 0.2
mix uc.wav u1.wav u2.wav
fx uc.wav uc2.wav pad 0.09 0
sox -R -m -v 0.4 "$T/uc.wav" -v 0.5 "$T/uc2.wav" "$T/unlock.wav"
enc unlock unlock.wav -4

# Padlock fall: a metal lump hitting the floor, a smaller bounce and a rattle.
clank() {
  local f="$1" len="$2"
  syn "$f.1.wav" "$len" sine 1240 fade l 0 "$len" "$len" vol 0.35
  syn "$f.2.wav" "$len" sine 1873 fade l 0 "$len" "$len" vol 0.25
  syn "$f.3.wav" "$len" sine 3150 fade l 0 "$(calc "$len/2")" "$(calc "$len/2")" pad 0 "$(calc "$len/2")" vol 0.2
  syn "$f.4.wav" "$len" brownnoise vol 0.7 lowpass 600 fade l 0 0.12 0.11 pad 0 "$(calc "$len-0.12")"
  mix "$f" "$f.1.wav" "$f.2.wav" "$f.3.wav" "$f.4.wav"
}
clank pf1.wav 0.45
clank pf2.wav 0.3
fx pf2.wav pf2b.wav vol 0.5 pad 0.28 0
clank pf3.wav 0.2
fx pf3.wav pf3b.wav vol 0.25 pad 0.47 0
sox -R -m -v 0.5 "$T/pf1.wav" -v 0.5 "$T/pf2b.wav" -v 0.5 "$T/pf3b.wav" "$T/padlock.wav"
fx padlock.wav padlock2.wav gain -6 reverb 25 50 30
enc padlock_fall padlock2.wav -2

# Throw: a whoosh that swells and fades.
syn th1.wav 0.5 pinknoise vol 0.8 bandpass 700 1.5o fade h 0.22 0.5 0.28
syn th2.wav 0.5 pinknoise vol 0.4 bandpass 1800 2o fade h 0.28 0.5 0.22
mix throw.wav th1.wav th2.wav
fx throw.wav throw2.wav phaser 0.6 0.66 3 0.6 2 -t
enc throw throw2.wav -4

# Eat: three crunchy bites.
bite() { syn "$1" 0.16 whitenoise vol 0.7 tremolo 43 95 bandpass 2600 0.9o fade l 0.002 0.16 0.15; }
bite b1.wav; bite b2.wav; bite b3.wav
syn bsil.wav 0.09 sine 1 vol 0
fx b2.wav b2s.wav speed 0.9
fx b3.wav b3s.wav speed 1.1
sox "$T/b1.wav" "$T/bsil.wav" "$T/b2s.wav" "$T/bsil.wav" "$T/b3s.wav" "$T/eat.wav"
enc eat eat.wav -5

# Caught: a distorted shriek rising over a heavy hit.
syn sc1.wav 1.4 sawtooth 620:1150 tremolo 7 45 fade q 0.03 1.4 0.5 vol 0.35
syn sc2.wav 1.4 sawtooth 655:1230 tremolo 6.3 45 fade q 0.05 1.4 0.6 vol 0.3
syn sc3.wav 1.4 square 1310:2050 tremolo 9 60 fade q 0.05 1.4 0.7 vol 0.08
mix scream.wav sc1.wav sc2.wav sc3.wav
fx scream.wav scream2.wav overdrive 12 30 bandpass 1500 0.7o
syn hit1.wav 1.4 sine 65:30 fade l 0 0.6 0.59 pad 0 0.8 vol 1.0
syn hit2.wav 1.4 brownnoise vol 0.9 lowpass 300 fade l 0 0.4 0.39 pad 0 1.0
mix caught.wav scream2.wav hit1.wav hit2.wav
fx caught.wav caught2.wav gain -6 reverb 50 50 70
enc caught caught2.wav -1

# Window break: a crack, a burst of bright noise and scattered tinkles of glass.
syn wb1.wav 1.2 whitenoise vol 0.6 highpass 2500 fade l 0 0.35 0.34 pad 0 0.85
syn wb2.wav 1.2 sine 90:50 fade l 0 0.15 0.14 pad 0 1.05 vol 0.6
layers=(wb1.wav wb2.wav)
k=0
for spec in "4100 0.05" "5300 0.12" "3600 0.2" "6200 0.28" "4700 0.37" "5900 0.5" "3900 0.63" "6700 0.8"; do
  set -- $spec
  syn "wt$k.wav" 0.25 sine "$1" fade l 0 0.25 0.24 vol 0.18
  fx "wt$k.wav" "wtp$k.wav" pad "$2" 0
  layers+=("wtp$k.wav"); k=$((k + 1))
done
mix window.wav "${layers[@]}"
fx window.wav window2.wav gain -6 reverb 35 50 50
enc window_break window2.wav -1

# Set trap snap: a spring release click, the jaws' clap and a short metal ring.
syn ts1.wav 0.4 square 2800 vol 0.3 highpass 1800 fade l 0 0.015 0.014 pad 0 0.385
syn ts2.wav 0.4 whitenoise vol 0.8 bandpass 1800 1o fade l 0 0.06 0.059 pad 0.02 0.32
syn ts3.wav 0.4 sine 1650 fade l 0 0.35 0.34 pad 0.02 0.03 vol 0.25
syn ts4.wav 0.4 sine 2470 fade l 0 0.25 0.24 pad 0.02 0.13 vol 0.15
mix trap.wav ts1.wav ts2.wav ts3.wav ts4.wav
enc trap_snap trap.wav -2

# Pickup: a short soft rising blip.
syn pk1.wav 0.14 sine 620:990 fade q 0.005 0.14 0.1 vol 0.5
syn pk2.wav 0.14 sine 1240:1980 fade q 0.005 0.14 0.1 vol 0.12
mix pickup.wav pk1.wav pk2.wav
enc pickup pickup.wav -6

# Button click: a tiny dry tick.
syn bc1.wav 0.04 square 1800 vol 0.3 highpass 900 fade l 0 0.025 0.024 pad 0 0.015
syn bc2.wav 0.04 sine 900 fade l 0 0.03 0.029 pad 0 0.01 vol 0.3
mix click.wav bc1.wav bc2.wav
enc button_click click.wav -8

# --- clowns ------------------------------------------------------------------------------------

# Clown footsteps: heavier boots - a deep thud, a wooden knock and a squeak of big shoes.
cstep() {
  local name="$1" thud="$2" squeak="$3"
  syn "$name.t.wav" 0.3 sine "$thud:$((thud / 2))" fade l 0.001 0.28 0.27 vol 1.0
  syn "$name.n.wav" 0.3 brownnoise vol 0.8 lowpass 450 fade l 0.002 0.22 0.21
  syn "$name.k.wav" 0.3 sine 260 fade l 0.001 0.09 0.089 pad 0 0.21 vol 0.25
  syn "$name.s.wav" 0.3 sine "$squeak:$((squeak + 300))" fade q 0.02 0.12 0.08 pad 0.1 0.08 vol 0.06
  mix "$name.wav" "$name.t.wav" "$name.n.wav" "$name.k.wav" "$name.s.wav"
  fx "$name.wav" "$name.r.wav" pad 0 0.08 gain -6 reverb 25 50 35
}
cstep cs1 90 1500; enc clown_step_1 cs1.r.wav -3
cstep cs2 78 1350; enc clown_step_2 cs2.r.wav -3

# Clown laugh: a croaking spoken laugh, pitched about, doubled and drenched in echo.
espeak-ng -v en+croak -s 150 -p 85 -a 180 -w "$T/laugh_raw.wav" "ha ha ha ha ha, hee hee hee hee"
fx laugh_raw.wav laugh1.wav rate $R pitch 250 tremolo 6 40
fx laugh_raw.wav laugh2.wav rate $R pitch -500 vol 0.5
sox -R -m -v 0.5 "$T/laugh1.wav" -v 0.5 "$T/laugh2.wav" "$T/laugh.wav"
fx laugh.wav laugh3.wav overdrive 6 20 echo 0.8 0.7 120 0.35 260 0.2 gain -6 reverb 60 50 80
enc clown_laugh laugh3.wav -1

# --- menu voice lines ----------------------------------------------------------------------------

# Whispered phrases, slowed, lowered and with a ghostly double and echo.
voice() {
  local name="$1" text="$2"
  espeak-ng -v en+whisper -s 105 -p 20 -a 200 -w "$T/$name.raw.wav" "$text"
  fx "$name.raw.wav" "$name.a.wav" rate $R pitch -180
  fx "$name.raw.wav" "$name.b.wav" rate $R pitch -700 vol 0.4 pad 0.03 0
  sox -R -m -v 0.5 "$T/$name.a.wav" -v 0.5 "$T/$name.b.wav" "$T/$name.m.wav"
  fx "$name.m.wav" "$name.e.wav" echo 0.8 0.6 180 0.3 350 0.15 gain -6 reverb 50 50 70
  enc "$name" "$name.e.wav" -2
}
voice voice_come_and_play "come and play with me"
voice voice_i_see_you "I see you"
voice voice_dont_hide "don't hide from me"
voice voice_lets_play "let's play a game"

echo "make-audio: wrote $(ls "$OUT"/*.ogg | wc -l) clips to $OUT ($(du -ch "$OUT"/*.ogg | tail -1 | cut -f1) in all)"
