#!/usr/bin/env bash
# build.sh - builds the game for the browser: the page in build/web/game/app, and the site a phone
# downloads (packed content, hashed names, compressed copies) in build/web/game/site.
#
# Installs Debian's emscripten if it is missing (the web build is optional, so it is not in
# scripts/deps.sh), builds SDL2, Bullet and Recast/Detour once from their Debian sources
# (third_party.sh), then configures the "web" preset and builds the page.
# Exit status: 0 built, 3 the tools or the third-party sources cannot be had here, 1 a build error.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

if reason="$(gh_web_tools_missing)"; then
    gh_web_log "$reason; installing emscripten"
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        (apt-get install -y -q emscripten >/dev/null 2>&1 ||
            { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q emscripten >/dev/null 2>&1; }) || true
    fi
    if reason="$(gh_web_tools_missing)"; then echo "$reason"; exit 3; fi
fi
# Fonts are cut to the texts' characters with fontTools and files stored brotli-compressed;
# without these tools the site is only larger.
if ! command -v pyftsubset >/dev/null 2>&1 || ! command -v brotli >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        gh_web_log "installing fonttools and brotli"
        apt-get install -y -q fonttools brotli >/dev/null 2>&1 || true
    fi
fi

bash "$GH_ROOT/scripts/web/third_party.sh"
gh_web_setup_emscripten

cd "$GH_ROOT"
gh_web_log "configuring the web preset in $GH_WEB_OUT"
# The "web" preset's settings, with the paths of this run (GH_WEB_BUILD, GH_WEB_CACHE) and the
# private Emscripten setup of env.sh.
cmake -S "$GH_ROOT" -B "$GH_WEB_OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGH_TESTS=OFF -DGH_BENCH=OFF \
    --toolchain /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DCMAKE_PROJECT_INCLUDE="$GH_ROOT/scripts/web/web.cmake" -DGH_WEB_PREFIX="$GH_WEB_PREFIX" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node >/dev/null
gh_web_log "building the page"
cmake --build "$GH_WEB_OUT" -j"${GH_WEB_JOBS:-$(nproc)}" --target grinhouse gh_web_site
gh_web_log "site: $GH_WEB_OUT/site/grinhouse.html (try it with scripts/web/serve.sh)"
