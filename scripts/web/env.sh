# env.sh - sourced by the web scripts: paths of the web build and a private Emscripten setup.
#
# Debian's Emscripten keeps its cache read-only (FROZEN_CACHE), so the build works on a writable
# copy of it with its own config; the machine's Emscripten stays as it is.
GH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
GH_WEB_BUILD="${GH_WEB_BUILD:-$GH_ROOT/build/web}"
# Third-party sources and builds are the slow part (minutes): they live in the machine's cache, so
# every clone and CI run after the first reuses them.
GH_WEB_CACHE="${GH_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/grinhouse/web}"
GH_WEB_PREFIX="$GH_WEB_CACHE/prefix"        # where SDL2, Bullet, Recast/Detour, stb are installed
GH_WEB_OUT="$GH_WEB_BUILD/game"             # the game's own CMake tree (page, wasm, data)
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

gh_web_log() { echo "[web] $*"; }

# Prints a reason and returns 1 when the tools of the web build are not here.
gh_web_tools_missing() {
    command -v emcc >/dev/null 2>&1 || { echo "emcc not found (Debian package emscripten)"; return 0; }
    [ -d /usr/share/emscripten/cache/sysroot ] || { echo "Emscripten's sysroot is missing"; return 0; }
    return 1
}

gh_web_setup_emscripten() {
    local dir="$GH_WEB_CACHE/emscripten"
    mkdir -p "$dir"
    if [ ! -f "$dir/cache/sysroot_install.stamp" ]; then
        gh_web_log "copying Emscripten's cache to $dir/cache (once)"
        rm -rf "$dir/cache.part"
        cp -a /usr/share/emscripten/cache "$dir/cache.part"
        rm -f "$dir/cache.part/cache.lock"
        mv "$dir/cache.part" "$dir/cache"
    fi
    sed -e 's/^FROZEN_CACHE *=.*/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten > "$dir/config"
    printf '\nCACHE = %s\n' "'$dir/cache'" >> "$dir/config"
    export EM_CONFIG="$dir/config"
    export EM_CACHE="$dir/cache"
}
