#!/usr/bin/env bash
# third_party.sh - fetches the Debian sources of SDL2, Bullet and Recast/Detour and builds them
# once with Emscripten into build/web/cache/prefix. Later runs reuse what is there.
#
# The sources come through `apt-get source` with a private apt setup (own sources list, lists
# and cache folders under build/web/cache/apt): deb-src lines for the same Debian release as the
# machine's own lists, which stay untouched.
# Exit status: 0 built (or already there), 3 sources could not be fetched, 1 a build failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
gh_web_setup_emscripten

APT_DIR="$GH_WEB_CACHE/apt"
SRC_DIR="$GH_WEB_CACHE/src"
JOBS="${GH_WEB_JOBS:-$(nproc)}"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/archives/partial" "$APT_DIR/sources.list.d" "$SRC_DIR" "$GH_WEB_PREFIX"

# deb-src twins of the machine's Debian entries (one-line .list files and deb822 .sources files).
write_apt_config() {
    : > "$APT_DIR/sources.list"
    rm -f "$APT_DIR/sources.list.d/"*
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        grep -E '^[[:space:]]*deb[[:space:]]' "$f" | grep -i debian |
            sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >> "$APT_DIR/sources.list" || true
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Keeps the stanzas that point at Debian and turns their binary type into the source type.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ && !/Enabled:[ \t]*no/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" > "$APT_DIR/sources.list.d/$(basename "$f")"
    done
    cat > "$APT_DIR/apt.conf" <<CONF
Dir::Etc::sourcelist "$APT_DIR/sources.list";
Dir::Etc::sourceparts "$APT_DIR/sources.list.d";
Dir::State::Lists "$APT_DIR/lists";
Dir::Cache "$APT_DIR";
Dir::Cache::archives "$APT_DIR/archives";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Sandbox::User "root";
CONF
}

fetch_source() {  # $1 = Debian source package; prints the unpacked folder
    local pkg="$1" dir
    dir="$(find "$SRC_DIR" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -1)"
    if [ -z "$dir" ]; then
        (cd "$SRC_DIR" && APT_CONFIG="$APT_DIR/apt.conf" apt-get source -q "$pkg" >&2) || return 1
        dir="$(find "$SRC_DIR" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -1)"
    fi
    [ -n "$dir" ] && echo "$dir"
}

# Our own header, not a library: refreshed on every run so an edit reaches the next build.
mkdir -p "$GH_WEB_PREFIX/include"
cp "$GH_ROOT/scripts/web/coroutine" "$GH_WEB_PREFIX/include/coroutine.part"
cmp -s "$GH_WEB_PREFIX/include/coroutine.part" "$GH_WEB_PREFIX/include/coroutine" ||
    mv "$GH_WEB_PREFIX/include/coroutine.part" "$GH_WEB_PREFIX/include/coroutine"
rm -f "$GH_WEB_PREFIX/include/coroutine.part"
# Header-only libraries the game took up after a cache was first built are staged on every run
# (tinygltf for the models), from the machine's own Debian packages.
for h in tiny_gltf.h; do
    if [ -f "/usr/include/$h" ] && ! cmp -s "/usr/include/$h" "$GH_WEB_PREFIX/include/$h"; then
        cp "/usr/include/$h" "$GH_WEB_PREFIX/include/$h"
    fi
done

need_sources=0
for stamp in sdl2 bullet recast stb; do [ -f "$GH_WEB_PREFIX/.$stamp.done" ] || need_sources=1; done
[ "$need_sources" = 0 ] && { gh_web_log "third-party libraries already built in $GH_WEB_PREFIX"; exit 0; }

write_apt_config
if [ ! -f "$APT_DIR/.updated" ]; then
    gh_web_log "reading the Debian source lists (private apt setup in $APT_DIR)"
    APT_CONFIG="$APT_DIR/apt.conf" apt-get update -q >&2 || { echo "apt-get update for sources failed"; exit 3; }
    touch "$APT_DIR/.updated"
fi

EMCMAKE_ARGS=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$GH_WEB_PREFIX"
              -DCMAKE_FIND_ROOT_PATH="$GH_WEB_PREFIX" -DBUILD_SHARED_LIBS=OFF)

build_sdl2() {
    local src; src="$(fetch_source libsdl2)" || { echo "apt-get source libsdl2 failed"; exit 3; }
    gh_web_log "building SDL2 from $src (its configure step takes minutes; done once)"
    # Emscripten's own video, audio and event backends; no threads (the game never starts one).
    emcmake cmake -S "$src" -B "$GH_WEB_CACHE/build-sdl2" "${EMCMAKE_ARGS[@]}" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF >&2
    cmake --build "$GH_WEB_CACHE/build-sdl2" -j"$JOBS" >&2
    cmake --install "$GH_WEB_CACHE/build-sdl2" >&2
    touch "$GH_WEB_PREFIX/.sdl2.done"
}

build_bullet() {
    local src; src="$(fetch_source bullet)" || { echo "apt-get source bullet failed"; exit 3; }
    gh_web_log "building Bullet from $src"
    emcmake cmake -S "$src" -B "$GH_WEB_CACHE/build-bullet" "${EMCMAKE_ARGS[@]}" \
        -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF \
        -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON \
        -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF >&2
    cmake --build "$GH_WEB_CACHE/build-bullet" -j"$JOBS" >&2
    cmake --install "$GH_WEB_CACHE/build-bullet" >&2
    touch "$GH_WEB_PREFIX/.bullet.done"
}

build_recast() {
    local src; src="$(fetch_source recastnavigation)" || { echo "apt-get source recastnavigation failed"; exit 3; }
    gh_web_log "building Recast/Detour from $src"
    emcmake cmake -S "$src" -B "$GH_WEB_CACHE/build-recast" "${EMCMAKE_ARGS[@]}" \
        -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF -DRECASTNAVIGATION_EXAMPLES=OFF >&2
    cmake --build "$GH_WEB_CACHE/build-recast" -j"$JOBS" >&2
    cmake --install "$GH_WEB_CACHE/build-recast" >&2
    touch "$GH_WEB_PREFIX/.recast.done"
}

# stb is a set of single-file libraries: its implementations compiled from the installed headers,
# plus the header-only json and glm, so the cross build finds everything inside its own prefix.
build_header_libs() {
    gh_web_log "compiling stb's implementations and staging the header-only libraries"
    local inc="$GH_WEB_PREFIX/include"
    mkdir -p "$inc" "$GH_WEB_PREFIX/lib/pkgconfig" "$GH_WEB_PREFIX/share/cmake"
    rm -rf "$inc/stb" "$inc/nlohmann" "$inc/glm"
    cp -a /usr/include/stb /usr/include/nlohmann /usr/include/glm "$inc/"
    # The renderer names its entry points with the GL typedefs; WebGL2 serves the same ones.
    mkdir -p "$inc/GL" && cp /usr/include/GL/glcorearb.h "$inc/GL/"
    cp -a /usr/share/cmake/nlohmann_json "$GH_WEB_PREFIX/share/cmake/"
    local glmcfg; glmcfg="$(dirname "$(find /usr/lib /usr/share -name glmConfig.cmake 2>/dev/null | head -1)")"
    rm -rf "$GH_WEB_PREFIX/share/cmake/glm"; mkdir -p "$GH_WEB_PREFIX/share/cmake/glm"
    cp -a "$glmcfg"/. "$GH_WEB_PREFIX/share/cmake/glm/"
    local o="$GH_WEB_CACHE/build-stb"; mkdir -p "$o"
    emcc -O2 -c "$GH_ROOT/scripts/web/stb_impl.c" -I"$inc/stb" -o "$o/stb_impl.o"
    emar rcs "$GH_WEB_PREFIX/lib/libstb.a" "$o/stb_impl.o"
    cat > "$GH_WEB_PREFIX/lib/pkgconfig/stb.pc" <<PC
prefix=$GH_WEB_PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include/stb
Name: stb
Description: single-file image, font and audio libraries (implementations built for the web)
Version: 0.0
Libs: -L\${libdir} -lstb
Cflags: -I\${includedir}
PC
    touch "$GH_WEB_PREFIX/.stb.done"
}

[ -f "$GH_WEB_PREFIX/.stb.done" ] || build_header_libs
# The glTF reader is a single header over the json and stb above; staged on every run, so a prefix
# made before the game read models gets it too.
cp -u /usr/include/tiny_gltf.h "$GH_WEB_PREFIX/include/"
[ -f "$GH_WEB_PREFIX/.recast.done" ] || build_recast
[ -f "$GH_WEB_PREFIX/.bullet.done" ] || build_bullet
[ -f "$GH_WEB_PREFIX/.sdl2.done" ] || build_sdl2
gh_web_log "third-party libraries ready in $GH_WEB_PREFIX"
