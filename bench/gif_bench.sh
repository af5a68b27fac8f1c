#!/usr/bin/env bash
# GIF size: flipreel-screen's export of the demo's sets beside gifsicle -O3 of the same GIF (the
# reference: an optimiser of its own that keeps the frames as they are and recodes them), in one
# run. Sizes do not depend on the machine.
#
#   bash bench/gif_bench.sh BUILD_DIR

set -u
BUILD=$(realpath "${1:-build}")
SCREEN_TOOL=${SCREEN_TOOL:-$BUILD/flipreel-screen}
command -v gifsicle >/dev/null || { echo "gif_bench: gifsicle is needed (make deps)" >&2; exit 1; }
[ -x "$SCREEN_TOOL" ] || { echo "gif_bench: $SCREEN_TOOL is missing (build first)" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-gif-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

echo "| GIF (set, options)          | flipreel-screen | gifsicle -O3 | ratio |"
echo "|---|---|---|---|"
row() {  # label, set, export options...
    local label=$1 set=$2
    shift 2
    "$SCREEN_TOOL" export "$set" -d "$BUILD/demo" -o "$WORK/out.gif" "$@" >/dev/null || {
        echo "gif_bench: export of $set failed" >&2
        return 1
    }
    gifsicle -O3 "$WORK/out.gif" -o "$WORK/o3.gif" || return 1
    local ours theirs
    ours=$(stat -c %s "$WORK/out.gif")
    theirs=$(stat -c %s "$WORK/o3.gif")
    awk -v l="$label" -v a="$ours" -v b="$theirs" 'BEGIN { printf "| %-27s | %13d B | %10d B | %5.3f |\n", l, a, b, a / b }'
}
row "WIDE" WIDE
row "WIDE, --scale 2 --font vga" WIDE --scale 2 --font vga
row "DEMO" DEMO
row "DEMO, --scale 2" DEMO --scale 2
