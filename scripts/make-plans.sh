#!/bin/sh
# Copies the level plans that the build draws (BUILD/content/plans/N.png) into docs/plans/, so
# the committed plans match the level sources. Build the levels first:
#   cmake --build build/release --target levels && scripts/make-plans.sh build/release
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/release"}
plans="$build/content/plans"
if [ ! -d "$plans" ]; then
    echo "make-plans: no plans in $plans (build the \"levels\" target first)" >&2
    exit 1
fi
mkdir -p "$root/docs/plans"
missing=0
for src in "$root"/content/levels/*.level; do
    n=$(basename "$src" .level)
    if [ ! -f "$plans/$n.png" ]; then
        echo "make-plans: $plans/$n.png is missing (level $n did not build?)" >&2
        missing=1
        continue
    fi
    if [ "$plans/$n.png" -ot "$src" ]; then
        echo "make-plans: $plans/$n.png is older than $src; rebuild the levels" >&2
        missing=1
        continue
    fi
    cp "$plans/$n.png" "$root/docs/plans/$n.png"
    echo "docs/plans/$n.png"
done
exit $missing
