#!/usr/bin/env bash
# test.sh - the browser test: builds the web page, then plays it in headless Chromium with phone
# touch emulation (web/test/browser_test.mjs). When the web build cannot be made here (no
# Emscripten, no Debian sources, no Chromium, no npm registry) it prints "skipped: <reason>"
# and exits 0, so CI stays green on machines without them.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
skip() { echo "skipped: $*"; exit 0; }
t0=$SECONDS

# The game uses C++20 that older Emscripten front ends lack; a one-second probe saves building
# the libraries for nothing.
if ! reason="$(gh_web_tools_missing)"; then
    gh_web_setup_emscripten
    mkdir -p "$GH_WEB_BUILD/probe"
    printf 'struct W { float s = 0; };\nW f(float x) { return W(x); }\n' > "$GH_WEB_BUILD/probe/p.cpp"
    if ! em++ -std=c++20 -c "$GH_WEB_BUILD/probe/p.cpp" -o "$GH_WEB_BUILD/probe/p.o" >/dev/null 2>&1; then
        skip "this Emscripten's compiler lacks C++20 parenthesised aggregate initialisation, which the game uses"
    fi
fi

mkdir -p "$GH_WEB_BUILD"
bash "$GH_ROOT/scripts/web/build.sh" > "$GH_WEB_BUILD/build.log" 2>&1
rc=$?
if [ $rc = 3 ]; then skip "the web build cannot be made here: $(tail -1 "$GH_WEB_BUILD/build.log")"; fi
if [ $rc != 0 ]; then tail -40 "$GH_WEB_BUILD/build.log"; echo "web build failed (full log: $GH_WEB_BUILD/build.log)"; exit 1; fi

if ! command -v chromium >/dev/null 2>&1; then
    [ "$(id -u)" = 0 ] && apt-get install -y -q chromium >/dev/null 2>&1
    command -v chromium >/dev/null 2>&1 || skip "Debian's chromium is not installed and cannot be installed here"
fi
command -v node >/dev/null 2>&1 || skip "node is not installed"
if [ ! -d "$GH_ROOT/web/test/node_modules/playwright-core" ]; then
    (cd "$GH_ROOT/web/test" && npm ci --no-audit --no-fund >/dev/null 2>&1) || skip "playwright-core cannot be installed from npm here"
fi

echo "[web] web build ready after $((SECONDS - t0)) s; running the browser test"
node "$GH_ROOT/web/test/browser_test.mjs"
rc=$?
echo "[web] browser test took $((SECONDS - t0)) s in all"
exit $rc
