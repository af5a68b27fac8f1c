#!/usr/bin/env bash
# flipreel-screen's import and export of art files against an independent renderer: ansilove draws
# the art made by others that its package ships, and Flipreel's rendering of the imported screens
# (8x16 font) must agree with it on at least 98 % of the pixels, screen by screen down a tall art.
# Sets exported as ANSI come back byte for byte, and ansilove draws the ANSI, BIN and XBin exports
# as Flipreel draws the screens. Then the ways an import fails or warns.
#
#     test_art_files.sh FLIPREEL_SCREEN ART_COMPARE DEMO_DIR

set -u
SCREEN_TOOL=$(realpath "$1")
ART_COMPARE=$(realpath "$2")
DEMO_DIR=$(realpath "$3")
EXAMPLES=/usr/share/doc/ansilove/examples
MIN_SHARE=0.98

missing() {
    # On CI every tool is installed by make deps: a missing one is a failure there, not a skip.
    [ -n "${CI:-}" ] && { echo "FAIL: $1 (make deps)"; exit 1; }
    echo "SKIP: $1 (make deps)"
    exit 77
}
for tool in ansilove convert; do command -v "$tool" >/dev/null || missing "$tool is not installed"; done
[ -d "$EXAMPLES" ] || missing "ansilove's examples are not in $EXAMPLES"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-art.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAILED=0
fail() {
    echo "FAIL: $*"
    FAILED=1
}
tool() { "$SCREEN_TOOL" "$@" > out.txt 2> err.txt; }

# ansilove's picture of an art file in 8-bit RGB: 8x16 cells, no ninth column.
ansilove_png() {  # FILE OUTPUT.png [ansilove options]
    local file=$1 out=$2
    shift 2
    ansilove -q -f 80x25 -b 8 "$@" -o "$out.raw.png" "$file" > /dev/null || return 1
    convert "$out.raw.png" -depth 8 "PNG24:$out" || return 1
}

# Each screen file STEM.Sw1, STEM.Sw2, ... against the rows of the picture it stands for.
compare_screens() {  # STEM WIDTH PICTURE
    local stem=$1 width=$2 picture=$3 digit number=0
    digit=$([ "$width" = 40 ] && echo 4 || echo 8)
    for screen in "$stem".S"$digit"?; do
        "$ART_COMPARE" "$screen" "$width" "$picture" $((number * 25)) "$MIN_SHARE" > compare.txt ||
            fail "$screen and $picture differ: $(head -8 compare.txt)"
        head -1 compare.txt
        number=$((number + 1))
    done
    [ "$number" -gt 0 ] || fail "no screen files $stem.S$digit?"
}

# ---- Art by others, imported and drawn by both.
mapfile -t ARTS < <(find "$EXAMPLES" -name '*.ans' | sort)
[ "${#ARTS[@]}" -ge 3 ] || fail "fewer than three ANSI files among ansilove's examples"
index=0
for art in "${ARTS[@]}"; do
    index=$((index + 1))
    stem=ART$index
    tool import "$art" -o "$stem.S81" || fail "import of $art failed: $(cat err.txt)"
    ansilove_png "$art" "$stem.png" || fail "ansilove did not draw $art"
    compare_screens "$stem" 80 "$stem.png"
done

# The tallest of them fills screen after screen, as many as its rows need.
tall_index=1
tall_rows=0
for index in $(seq 1 "${#ARTS[@]}"); do
    rows=$(( $(identify -format '%h' "ART$index.png") / 16 ))
    [ "$rows" -gt "$tall_rows" ] && { tall_rows=$rows; tall_index=$index; }
done
tall_stem=ART$tall_index
screens=$(ls "$tall_stem".S8? | wc -l)
[ "$tall_rows" -gt 25 ] || fail "no example is taller than a screen"
[ "$screens" = $(( (tall_rows + 24) / 25 )) ] || fail "$tall_rows rows gave $screens screens"
tool import "${ARTS[$((tall_index - 1))]}" -o CUT.S81 --screens 1 || fail "import --screens 1 failed: $(cat err.txt)"
[ "$(ls CUT.S8? | wc -l)" = 1 ] || fail "--screens 1 wrote more than one screen"
grep -q "rows; those after row 25 are left out" err.txt || fail "--screens 1 does not say it cut: $(cat err.txt)"
cmp -s CUT.S81 "$tall_stem.S81" || fail "--screens 1 does not keep the first screen as it is"

# ---- Round trip: the demo's sets and the imported art, out as ANSI and in again.
cp "$DEMO_DIR"/DEMO.S4? "$DEMO_DIR"/WIDE.S8? .
for set in DEMO WIDE $(seq -f "ART%g" 1 "${#ARTS[@]}"); do
    width=$(ls "$set".S4? > /dev/null 2>&1 && echo 40 || echo 80)
    digit=${width:0:1}
    tool export "$set" -o "$set.ans" || fail "export of $set as ANSI failed: $(cat err.txt)"
    grep -q "^wrote $set.ans: ANSI art" out.txt || fail "export does not say what it wrote: $(cat out.txt)"
    mkdir -p back
    tool import "$set.ans" -o "back/$set" || fail "import of $set.ans failed: $(cat err.txt)"
    [ -s err.txt ] && fail "import of our own $set.ans warns: $(cat err.txt)"
    for screen in "$set".S"$digit"?; do
        cmp -s "$screen" "back/$screen" || fail "$screen is not the same after export and import"
    done
    [ "$(ls back/"$set".S"$digit"? | wc -l)" = "$(ls "$set".S"$digit"? | wc -l)" ] ||
        fail "$set comes back with another number of screens"

    # ansilove draws the exports as we draw the screens.
    tool export "$set" -o "$set.bin" || fail "export of $set as BIN failed: $(cat err.txt)"
    tool export "$set" -o "$set.xb" || fail "export of $set as XBin failed: $(cat err.txt)"
    ansilove_png "$set.ans" "$set-ans.png" -c "$width" || fail "ansilove did not draw $set.ans"
    ansilove_png "$set.bin" "$set-bin.png" -t bin -c "$width" || fail "ansilove did not draw $set.bin"
    ansilove_png "$set.xb" "$set-xb.png" -t xb || fail "ansilove did not draw $set.xb"
    compare_screens "$set" "$width" "$set-ans.png"
    compare_screens "$set" "$width" "$set-bin.png"
    compare_screens "$set" "$width" "$set-xb.png"
done

# ---- One screen of a set: one page of art, drawn by ansilove as we draw that screen file.
tool export DEMO -o two.ans --screen 2 || fail "export --screen 2 failed: $(cat err.txt)"
grep -q "^wrote two.ans: ANSI art, 1 screen (DEMO.S42), 40 x 25" out.txt ||
    fail "export --screen 2 does not say it wrote DEMO.S42 alone: $(cat out.txt)"
tool import two.ans -o back/TWO.S41 || fail "import of two.ans failed: $(cat err.txt)"
cmp -s DEMO.S42 back/TWO.S41 || fail "DEMO.S42 is not the same after export --screen 2 and import"
[ -e back/TWO.S42 ] && fail "export --screen 2 wrote more than one screen"
tool export WIDE -o three.bin --screen 3 || fail "export --screen 3 as BIN failed: $(cat err.txt)"
ansilove_png three.bin three-bin.png -t bin -c 80 || fail "ansilove did not draw three.bin"
"$ART_COMPARE" WIDE.S83 80 three-bin.png 0 "$MIN_SHARE" > compare.txt ||
    fail "WIDE.S83 and ansilove's three.bin differ: $(head -8 compare.txt)"
tool export WIDE -o four.ans --screen 4; [ $? = 1 ] || fail "a screen the set lacks is not a failure"
grep -q 'no screen 4 (WIDE.S84)' err.txt || fail "a screen the set lacks is not told: $(cat err.txt)"
[ -e four.ans ] && fail "a failed export --screen leaves a file"
tool export DEMO -o two.gif --screen 2; [ $? = 2 ] || fail "--screen with a GIF is not a usage error"
tool export DEMO -o two.ans --screen 9; [ $? = 2 ] || fail "--screen 9 is not a usage error"

# ---- The kind by content, --from over it, and bad input.
printf '\xc9\xcd\xbb\r\n\xba \xba\r\n\xc8\xcd\xbc\r\n' > box.txt
tool import box.txt -o BOX.S41 || fail "import of a text failed: $(cat err.txt)"
grep -q '(text, 3 x 3)' out.txt || fail "a code page 437 text is not read as text: $(cat out.txt)"
tool import box.txt -o BOX.S41 --from bin || fail "import --from bin failed: $(cat err.txt)"
grep -q '(BIN, ' out.txt || fail "--from bin does not read the text as BIN: $(cat out.txt)"

head -c 20000000 /dev/zero > big.ans
tool import big.ans -o BIG.S81 && fail "a file of 20 MB is imported"
grep -q 'not read' err.txt || fail "a file of 20 MB gives no clear message: $(cat err.txt)"
[ -e BIG.S81 ] && fail "a refused import leaves a screen file"
printf 'XBIN\x1a\x00\x00\x19\x00\x10\x00' > zero.xb
tool import zero.xb -o ZERO.S81 && fail "an XBin of width 0 is imported"
grep -q 'size of 0 x 25' err.txt || fail "an XBin of width 0 gives no clear message: $(cat err.txt)"
printf 'ok\x1b[1;3' > unended.ans
timeout 10 "$SCREEN_TOOL" import unended.ans -o UNENDED.S81 > out.txt 2> err.txt || fail "an unended sequence fails"
grep -q 'never ends' err.txt || fail "an unended sequence is not told: $(cat err.txt)"
tool import box.txt -o BOX.S41 --width 80; [ $? = 1 ] || fail "--width 80 with a 40-column name is taken"
tool import box.txt -o 'BAD NAME.S81'; [ $? = 1 ] || fail "a name the player cannot take is taken"
tool import box.txt -o BOX.S41 --from png; [ $? = 2 ] || fail "--from png is not a usage error"
tool import box.txt -o BOX.S41 --screens 9; [ $? = 2 ] || fail "--screens 9 is not a usage error"

[ "$FAILED" = 0 ] && echo "PASS: art files in and out"
exit "$FAILED"
