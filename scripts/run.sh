#!/usr/bin/env bash
# Builds the game and starts it. Without a display it plays level 1 headless with the autopilot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release -DGH_TESTS=OFF -DGH_BENCH=OFF >/dev/null
cmake --build --preset release --target grinhouse
bin=build/release/app/grinhouse
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${SDL_VIDEODRIVER:-}" ]; then
  exec "$bin" "$@"
fi
echo "run: no display found; playing level 1 headless with the autopilot (pass your own flags to change that)."
if [ $# -eq 0 ]; then
  exec "$bin" --headless --scene 1 --autopilot --seconds 600 --events -
fi
exec "$bin" --headless "$@"
