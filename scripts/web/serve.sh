#!/usr/bin/env bash
# serve.sh - serves the browser build on http://127.0.0.1:PORT/grinhouse.html (default 8430).
# Builds it first when it is not there. On a phone: forward the port (for example with adb reverse).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
PORT="${1:-8430}"
[ -f "$GH_WEB_OUT/app/grinhouse.html" ] || bash "$GH_ROOT/scripts/web/build.sh"
echo "serving http://127.0.0.1:$PORT/grinhouse.html (Ctrl-C stops)"
cd "$GH_WEB_OUT/app" && exec python3 -m http.server "$PORT" --bind 127.0.0.1
