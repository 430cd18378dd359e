#!/usr/bin/env bash
# bench.sh - start-up and level-1 frame time of the browser build in headless Chromium, beside
# the desktop build's on the same machine. Prints one JSON line per target.
#   desktop-headless: wall time to the first "MainMenu" scene event (the splash's simulated
#            seconds run as fast as they can), and mean frame time of a level-1 run (simulation
#            and interface, no drawing) from frames over wall time
#   desktop-window: the same binary drawing in real time under Xvfb (Mesa's software GL, the
#            nearest match to the browser's SwiftShader): wall time to the first scene and to the
#            menu, and frames per second of level 1 over 10 s
#   browser: page time to the first frame and to the menu, frames per second of level 1 over
#            10 s and the mean work time of the frame function (WebGL2 through SwiftShader)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
DESK="${GH_DESKTOP_BUILD:-$GH_ROOT/build/release}"
BIN="$DESK/app/grinhouse"
SIZE=844x390  # the browser test's phone, held sideways
mkdir -p "$GH_WEB_BUILD"

# Prints the wall milliseconds from $1 (date +%s.%N) at which each scene named in $2.. appears
# on standard input (JSON event lines), as "name=ms" words; stops reading after the last one.
scene_times() {
    local t0="$1"; shift
    local want=("$@") line name
    while [ ${#want[@]} -gt 0 ] && read -r line; do
        case "$line" in *'"kind":"scene"'*) ;; *) continue ;; esac
        for i in "${!want[@]}"; do
            name="${want[$i]}"
            case "$line" in *"\"name\":\"$name\""*)
                awk -v a="$t0" -v b="$(date +%s.%N)" -v n="$name" 'BEGIN { printf "%s=%.0f\n", n, (b - a) * 1000 }'
                unset 'want[i]' ;;
            esac
        done
    done
    cat >/dev/null  # lets the game run on to its end
}
pick() { sed -n "s/^$1=//p" "$2" | head -1; }

# A fresh store for every desktop run, as the browser's new profile has: the machine's own
# settings file may hold a language or a purchase that changes what is shown.
PREFS="$GH_WEB_BUILD/bench_prefs.json"
fresh() { rm -f "$PREFS"; echo "--prefs $PREFS"; }

if [ -x "$BIN" ]; then
    t0=$(date +%s.%N)
    "$BIN" $(fresh) --headless --events - --seconds 4 2>/dev/null | scene_times "$t0" MainMenu > "$GH_WEB_BUILD/bench_headless"
    menu=$(pick MainMenu "$GH_WEB_BUILD/bench_headless")
    s=20; f0=$(date +%s.%N)
    "$BIN" $(fresh) --headless --scene 1 --seconds $s --seed 4 >/dev/null 2>&1
    f1=$(date +%s.%N)
    frame=$(awk -v a="$f0" -v b="$f1" -v n=$((s * 60)) 'BEGIN { printf "%.3f", (b - a) * 1000 / n }')
    echo "{\"target\":\"desktop-headless\",\"mainMenuMs\":${menu:-null},\"level1\":{\"frames\":$((s * 60)),\"meanFrameMs\":$frame}}"

    if command -v xvfb-run >/dev/null 2>&1; then
        X=(xvfb-run -a -s "-screen 0 1280x720x24")
        t0=$(date +%s.%N)
        SDL_AUDIODRIVER=dummy "${X[@]}" "$BIN" $(fresh) --size $SIZE --events - --seconds 4 2>/dev/null |
            scene_times "$t0" Startup MainMenu > "$GH_WEB_BUILD/bench_window"
        first=$(pick Startup "$GH_WEB_BUILD/bench_window"); menu=$(pick MainMenu "$GH_WEB_BUILD/bench_window")
        # Frames of level 1 between its 3rd and 13th second, as the browser's are counted.
        printf '3 probe Player\n13 quit\n' > "$GH_WEB_BUILD/bench_window_timeline"
        SDL_AUDIODRIVER=dummy "${X[@]}" "$BIN" $(fresh) --scene 1 --size $SIZE --seconds 20 --seed 4 --pref 1stTimeInGame=1 \
            --input "$GH_WEB_BUILD/bench_window_timeline" --events - 2>/dev/null > "$GH_WEB_BUILD/bench_window_level"
        fps=$(awk '/"kind":"probe"|"kind":"quit"/ { match($0, /"t":[0-9.]+/); t = substr($0, RSTART + 4, RLENGTH - 4) + 0
                                                   match($0, /"frame":[0-9]+/); f = substr($0, RSTART + 8, RLENGTH - 8) + 0
                                                   if (!n++) { t0 = t; f0 = f } else { t1 = t; f1 = f } }
                   END { if (t1 > t0) printf "%.1f", (f1 - f0) / (t1 - t0); else printf "null" }' \
              "$GH_WEB_BUILD/bench_window_level")
        echo "{\"target\":\"desktop-window\",\"renderer\":\"Mesa software GL under Xvfb\",\"firstSceneMs\":${first:-null},\"mainMenuMs\":${menu:-null},\"level1\":{\"fps\":$fps}}"
    else
        echo "xvfb-run not found: no windowed desktop run"
    fi
else
    echo "desktop build not found at $DESK (build it, or set GH_DESKTOP_BUILD)"
fi
if [ -f "$GH_WEB_OUT/site/grinhouse.html" ] && command -v chromium >/dev/null; then
    node "$GH_ROOT/web/test/browser_test.mjs" --app "$GH_WEB_OUT/site" --bench
else
    echo "browser build not found at $GH_WEB_OUT/site (scripts/web/build.sh makes it)"
fi
