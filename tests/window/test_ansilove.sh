# An independent check of the renderer's font and colours: the same page image drawn by the renderer
# (8x16 font) and by ansilove (-t bin, its 80x25 code page 437 font), compared pixel by pixel.
#
#     test_ansilove.sh PAGE_COMPARE

set -u
PAGE_COMPARE=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/window_display.sh"
needs_tools ansilove convert
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-ansilove.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

"$PAGE_COMPARE" make "$WORK/page.bin" || { echo "FAIL: no page image"; exit 1; }
ansilove -q -t bin -c 80 -f 80x25 -b 8 -o "$WORK/ansilove.png" "$WORK/page.bin" >/dev/null ||
    { echo "FAIL: ansilove did not render the page"; exit 1; }
convert "$WORK/ansilove.png" -depth 8 "PNG24:$WORK/ansilove-rgb.png" || { echo "FAIL: convert"; exit 1; }
"$PAGE_COMPARE" compare "$WORK/page.bin" "$WORK/ansilove-rgb.png" 0.98
