#!/usr/bin/env bash
# Builds the game and starts it. Without a display it plays level 1 headless with the autopilot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target grinhouse
bin=build/release/app/grinhouse
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${SDL_VIDEODRIVER:-}" ]; then
  exec "$bin" "$@"
fi
echo "run: no display found, so the game plays level 1 by itself, headless, with the autopilot."
echo "run: (pass your own flags to change that; --help lists them; a display or xvfb-run gives the window)"
if [ $# -eq 0 ]; then
  # A demo settings file of its own, so the player's real progress and options stay untouched.
  exec "$bin" --headless --scene 1 --autopilot --seconds 600 --seed 1 \
    --prefs "${TMPDIR:-/tmp}/grinhouse-demo-prefs.json" --pref AdsRemoved=1 --pref Sensitivity=4.9
fi
exec "$bin" --headless "$@"
