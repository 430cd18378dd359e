#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need; quick when all are present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev mold libembree-dev
  libbullet-dev librecast-dev libsdl2-dev nlohmann-json3-dev libstb-dev libglm-dev libtinygltf-dev zlib1g-dev
  libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth mesa-utils libgl1-mesa-dri sox libsox-fmt-all espeak-ng fonts-dejavu-core
  python3 python3-numpy python3-scipy
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
