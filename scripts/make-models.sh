#!/usr/bin/env bash
# Rebuilds every model under content/models/ from the scripts in tools/art/ with Blender in
# background mode (installed from Debian when missing), then checks them against the model
# contract. Fixed seeds: running it twice gives the same files.
#   bash scripts/make-models.sh            # everything
#   bash scripts/make-models.sh key_gold   # only the named models
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v blender >/dev/null; then
  echo "make-models: installing blender"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO flock /tmp/grinhouse-apt.lock apt-get install -y -qq blender
fi
out=content/models
mkdir -p "$out"
export PYTHONHASHSEED=0 PYTHONDONTWRITEBYTECODE=1
export GH_ART_TMP="${TMPDIR:-/tmp}/grinhouse-art-$$"
trap 'rm -rf "$GH_ART_TMP"' EXIT
blend() { blender -b --factory-startup -t 1 --python-exit-code 1 --python "$@" >"$GH_ART_TMP.$(basename "${@: -1}").log" 2>&1 \
  || { echo "make-models: failed: $*"; cat "$GH_ART_TMP.$(basename "${@: -1}").log" | tail -20; return 1; }; }
export -f blend
mkdir -p "$GH_ART_TMP"
jobs=()
for script in objects furniture; do
  [ -f "tools/art/$script.py" ] || continue
  while read -r name; do jobs+=("tools/art/$script.py -- $name $out/$name.glb"); done < <(
    blender -b --factory-startup --python "tools/art/$script.py" -- --list 2>/dev/null | sed -n 's/^MODEL //p')
done
jobs+=("tools/art/clown.py -- $out/clown.glb")
if (($#)); then
  keep=()
  for j in "${jobs[@]}"; do for n in "$@"; do [[ "$j" == *" $out/$n.glb" ]] && keep+=("$j"); done; done
  jobs=("${keep[@]}")
fi
echo "make-models: building ${#jobs[@]} models"
printf '%s\n' "${jobs[@]}" | xargs -P 4 -I{} bash -c 'blend {}'
python3 tools/art/check_models.py "$out"/*.glb
echo "make-models: all models gzipped: $(cat "$out"/*.glb | gzip -9 | wc -c) bytes"
