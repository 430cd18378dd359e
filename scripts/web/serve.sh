#!/usr/bin/env bash
# serve.sh - serves the browser build's site on http://127.0.0.1:PORT/grinhouse.html (default 8430),
# precompressed as a deployment would (serve.py). Builds it first when it is not there. On a phone:
# forward the port (for example with adb reverse). GH_ADS_SWITCH=off answers the remote switch.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
PORT="${1:-8430}"
[ -f "$GH_WEB_OUT/site/grinhouse.html" ] || bash "$GH_ROOT/scripts/web/build.sh"
exec python3 "$GH_ROOT/scripts/web/serve.py" "$GH_WEB_OUT/site" "$PORT"
