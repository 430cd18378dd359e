#!/usr/bin/env bash
# bench.sh - start-up and level-1 frame time of the browser build in headless Chromium, beside
# the desktop build's on the same machine. Prints one JSON line per target.
#   desktop: wall time to the first "MainMenu" scene event, and mean frame time of a headless
#            level-1 run (simulation and interface, no drawing) from frames over wall time
#   browser: page time to the first frame and to the menu, and mean work time of the frame
#            function over 10 s of level 1 (WebGL2 through SwiftShader)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
DESK="${GH_DESKTOP_BUILD:-$GH_ROOT/build/release}"
BIN="$DESK/app/grinhouse"
if [ -x "$BIN" ]; then
    t0=$(date +%s.%N)
    "$BIN" --headless --events - --seconds 20 2>/dev/null | while read -r line; do
        case "$line" in *'"kind":"scene"'*'"MainMenu"'*) echo "$(date +%s.%N)"; break ;; esac
    done > "$GH_WEB_BUILD/menu_at" 2>/dev/null
    menu=$(awk -v a="$t0" '{ printf "%.0f", ($1 - a) * 1000 }' "$GH_WEB_BUILD/menu_at" 2>/dev/null)
    s=20; f0=$(date +%s.%N)
    "$BIN" --headless --scene 1 --seconds $s --seed 4 >/dev/null 2>&1
    f1=$(date +%s.%N)
    frame=$(awk -v a="$f0" -v b="$f1" -v n=$((s * 60)) 'BEGIN { printf "%.3f", (b - a) * 1000 / n }')
    echo "{\"target\":\"desktop-headless\",\"mainMenuMs\":${menu:-null},\"level1\":{\"frames\":$((s * 60)),\"meanFrameMs\":$frame}}"
else
    echo "desktop build not found at $DESK (build it, or set GH_DESKTOP_BUILD)"
fi
if [ -f "$GH_WEB_OUT/app/grinhouse.html" ] && command -v chromium >/dev/null; then
    node "$GH_ROOT/web/test/browser_test.mjs" --bench
else
    echo "browser build not found at $GH_WEB_OUT/app (scripts/web/build.sh makes it)"
fi
