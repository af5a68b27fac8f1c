#!/usr/bin/env bash
# flipreel-screen's pictures, each read back by a reader of its own: the GIFs and PNGs by
# ImageMagick's identify, the cast by asciinema replayed into a tmux pane and compared cell by cell
# with the player's own pages in another pane of the same size. Then the ways it fails: a clear
# message, a status that is not 0, and no output file, not even a half-written one.
source "$(dirname "$0")/lib.sh"

cd "$E2E_WORK" || exit 1
export HOME="$E2E_WORK"  # asciinema keeps its settings there

# Runs the tool; its standard output and error go to out.txt and err.txt.
tool() { "$SCREEN_TOOL" "$@" > out.txt 2> err.txt; }

# ---- GIF: frames, delays in hundredths, size, loops.
tool export DEMO -d "$DEMO_DIR" -o demo.gif || fail "export to GIF failed: $(cat err.txt)"
grep -q '^wrote demo.gif: 8 frames, [0-9]* bytes, 4.10 s a cycle, plays for ever$' out.txt ||
    fail "export does not say what it wrote: $(cat out.txt)"
[ "$(identify -format '%n\n' demo.gif | head -1)" = 8 ] || fail "the demo GIF has not 8 frames"
identify -format '%W %H %T\n' demo.gif > frames.txt
[ "$(sort -u frames.txt | cut -d' ' -f1,2 | sort -u)" = "320 200" ] || fail "the GIF is not 320x200: $(cat frames.txt)"
# 512 ms a page, the start times rounded to hundredths: 51 or 52 each, 410 in all.
[ "$(awk '{ s += $3 } END { print s }' frames.txt)" = 410 ] || fail "delays do not add up to 4.10 s: $(cat frames.txt)"
awk '$3 != 51 && $3 != 52 { bad = 1 } END { exit bad }' frames.txt || fail "a page's delay is off: $(cat frames.txt)"
identify -verbose demo.gif | grep -q 'Iterations: 0' || fail "the GIF does not loop for ever"
[ "$(stat -c %s demo.gif)" -lt 102400 ] || fail "the demo GIF at scale 1 is 100 KB or more"

tool export demo -d "$DEMO_DIR" -o fast.gif -s 64 -l 3 || fail "export at speed 64 failed: $(cat err.txt)"
identify -format '%T\n' fast.gif > fast.txt
[ "$(awk '{ s += $1 } END { print s }' fast.txt)" = 51 ] || fail "delays at speed 64 do not add up to 0.51 s"
identify -verbose fast.gif | grep -q 'Iterations: 3' || fail "--loops 3 does not play three times"

# The same set from an archive used as the drive: the same pictures.
(cd "$DEMO_DIR" && zip -q -j "$E2E_WORK/demo.zip" DEMO.S4?) || fail "zip failed"
tool export DEMO -d demo.zip -o zipped.gif || fail "export from an archive failed: $(cat err.txt)"
cmp -s zipped.gif demo.gif || fail "the set from an archive gives another GIF"

tool export WIDE -d "$DEMO_DIR" -o wide.gif --scale 2 --font vga || fail "export of WIDE failed: $(cat err.txt)"
[ "$(identify -format '%n %W %H\n' wide.gif | head -1)" = "3 1280 800" ] ||
    fail "80 columns in vga at scale 2 is not 3 frames of 1280x800: $(identify wide.gif)"

# ---- PNG: a numbered series, and one page.
tool export DEMO -d "$DEMO_DIR" -o 'page-%02d.png' || fail "export to PNG failed: $(cat err.txt)"
[ "$(ls page-*.png | wc -l)" = 8 ] || fail "not 8 PNG files: $(ls)"
for f in page-0{1..8}.png; do
    [ "$(identify -format '%m %W %H %k' "$f")" = "PNG 320 200 16" ] || fail "$f: $(identify "$f")"
done
cmp -s page-01.png page-02.png && fail "two pages of the series are the same picture"
# The GIFs' frames, each drawn over the ones before (unchanged pixels are transparent in them), are
# the pages of the PNG series pixel for pixel.
same_frames() {  # GIF, PNG pattern (printf), frame count
    convert "$1" -coalesce +repage frame-%d.png || fail "$1 cannot be composed"
    for ((i = 0; i < $3; i++)); do
        # shellcheck disable=SC2059
        page=$(printf "$2" $((i + 1)))
        [ "$(compare -metric AE "frame-$i.png" "$page" null: 2>&1)" = 0 ] || fail "$1: frame $((i + 1)) is not $page"
    done
    rm -f frame-*.png
}
same_frames demo.gif page-%02d.png 8
tool export WIDE -d "$DEMO_DIR" -o 'wide-%02d.png' --scale 2 --font vga || fail "export of WIDE to PNG failed"
same_frames wide.gif wide-%02d.png 3
tool render "$DEMO_DIR/DEMO.S41" -o one.png --border || fail "render failed: $(cat err.txt)"
grep -q '^wrote one.png: [0-9]*x[0-9]* pixels, [0-9]* bytes$' out.txt || fail "render does not say what it wrote"
w=$(identify -format '%W' one.png)
h=$(identify -format '%H' one.png)
[ "$w" -gt 320 ] && [ "$h" -gt 200 ] || fail "the border did not widen the page: ${w}x$h"
# The rendered page is the first page of the series, but for row 25: loading blanks the row's first
# 39 cells of every page, where its notice stood.
tool render "$DEMO_DIR/DEMO.S41" -o plain.png || fail "render without border failed"
convert page-01.png -crop 320x192+0+0 +repage played24.png
convert plain.png -crop 320x192+0+0 +repage plain24.png
[ "$(compare -metric AE played24.png plain24.png null: 2>&1)" = 0 ] || fail "render and export draw page 1 differently"

# ---- The cast, replayed by asciinema, against the player's own pages.
tool export DEMO -d "$DEMO_DIR" -o demo.cast || fail "export to a cast failed: $(cat err.txt)"
# The set-up, eight pages and the end of the cycle, which gives the last page its time.
grep -q '^wrote demo.cast: 10 events, ' out.txt || fail "the cast's summary: $(cat out.txt)"
tail -1 demo.cast | grep -q '^\[4.096000, "o", ""\]$' || fail "the cast does not end at 4.096 s: $(tail -c 80 demo.cast)"
head -1 demo.cast | grep -q '^{"version": 2, "width": 80, "height": 25,' || fail "not an asciicast v2 header"

# A pane's picture: characters and colours of every cell, as tmux keeps them.
pane_picture() { e2e_tmux capture-pane -p -e -t "$1"; }

# asciinema makes its install ID when it first reads its settings: one run first, so that the eight
# below, side by side, never race to make it (a loser finds the file empty: "no install ID found").
asciinema --version >/dev/null || fail "asciinema does not run"

# The recording up to page k (the header, the set-up, k + 1 pages), replayed into a fresh pane.
for k in 0 1 2 3 4 5 6 7; do
    head -n $((k + 3)) demo.cast > "upto$k.cast"
    e2e_tmux new-session -d -s "cast$k" -x 80 -y 25 \
        "env TERM=tmux-256color HOME=$E2E_WORK asciinema cat $E2E_WORK/upto$k.cast; touch $E2E_WORK/cat$k.done; sleep 600"
done
for k in 0 1 2 3 4 5 6 7; do
    for _ in $(seq 50); do [ -f "cat$k.done" ] && break; sleep 0.1; done
    [ -f "cat$k.done" ] || fail "asciinema cat did not finish for page $k"
    pane_picture "cast$k" > "cast$k.txt"
done

# The player in a pane of the same size, one terminal cell per half of a 40-column cell as in the
# cast; in the step method each Up shows the next page.
e2e_start 80 25
e2e_keys "$FLIPREEL_BIN --no-sound --wide40=on -a $DEMO_DIR --play DEMO" Enter
e2e_wait_for "D i s p l a y s   t h i s" || e2e_finish
e2e_keys Enter
e2e_wait_for "F L I P R E E L" || e2e_finish
e2e_keys F2
sleep 0.6
for k in 0 1 2 3 4 5 6 7; do
    pane_picture e2e > "player$k.txt"
    e2e_keys Up
    for _ in $(seq 30); do
        sleep 0.1
        pane_picture e2e | cmp -s - "player$k.txt" || break
    done
done
# Every page of the cast is one of the player's pages and the other way round, cell by cell.
for k in 0 1 2 3 4 5 6 7; do
    found=0
    for j in 0 1 2 3 4 5 6 7; do cmp -s "cast$k.txt" "player$j.txt" && found=1; done
    [ "$found" = 1 ] || fail "page $k of the cast is not one the player shows:
$(diff "cast$k.txt" player0.txt | head -5)"
    found=0
    for j in 0 1 2 3 4 5 6 7; do cmp -s "player$k.txt" "cast$j.txt" && found=1; done
    [ "$found" = 1 ] || fail "the player's page $k is not in the cast"
done
[ "$(md5sum cast?.txt | cut -d' ' -f1 | sort -u | wc -l)" = 8 ] || fail "the cast's eight pages are not eight pictures"
e2e_keys F9
e2e_wait_for "A r e   y o u   s u r e"
e2e_keys y
e2e_wait_for "M a i n   M e n u"
e2e_keys F9
e2e_wait_gone "M a i n   M e n u"

# ---- Failures: a message, a status that is not 0, no output left behind.
mkdir -p bad out
printf 'BAD.S41\n' > bad1.txt
"$SCREEN_TOOL" make bad1.txt bad/BAD.S41 2> /dev/null || fail "make failed"
printf 'no screen file here' > bad/BAD.S42
expect_failure() {
    local what=$1 status=$2 pattern=$3
    shift 3
    tool "$@"
    local got=$?
    [ "$got" = "$status" ] || fail "$what: exit status $got, not $status"
    grep -q -- "$pattern" err.txt || fail "$what: message '$(cat err.txt)' lacks '$pattern'"
    [ -z "$(ls -A out)" ] || fail "$what: left $(ls -A out) behind"
}
expect_failure "a set not found" 1 "screen set NOPE not found" export NOPE -d "$DEMO_DIR" -o out/n.gif
expect_failure "a damaged screen file" 1 'loading BAD.S42 ends the player with "Bad file mode' \
    export BAD -d bad -o out/b.gif
expect_failure "a damaged screen file in a series" 1 "Bad file mode" export BAD -d bad -o 'out/b-%d.png'
expect_failure "a damaged screen file rendered" 1 "Bad file mode" render bad/BAD.S42 -o out/b.png
expect_failure "a missing drive" 1 "drive A: nowhere does not exist" export DEMO -d nowhere -o out/d.gif
expect_failure "a drive of no kind" 1 "is not a directory, a FAT diskette image or an archive" \
    export DEMO -d bad1.txt -o out/d.gif
expect_failure "a read-only file system" 1 "cannot write /proc/flipreel.gif" export DEMO -d "$DEMO_DIR" -o /proc/flipreel.gif
expect_failure "a missing folder" 1 "cannot write out/none/x.cast" export DEMO -d "$DEMO_DIR" -o out/none/x.cast
expect_failure "a series in a missing folder" 1 "cannot write out/none/f-1.png" \
    export DEMO -d "$DEMO_DIR" -o 'out/none/f-%d.png'
expect_failure "an unknown output kind" 2 "ends in .gif, .cast" export DEMO -d "$DEMO_DIR" -o out/x.jpg
expect_failure "-- before a name like an option" 1 "'-x' is not a set name" export -d "$DEMO_DIR" -o out/x.gif -- -x
expect_failure "no output named" 2 "export wants -o" export DEMO -d "$DEMO_DIR"
expect_failure "a delay the player has not" 2 "--speed is one of 32, 64" export DEMO -s 100 -o out/x.gif
expect_failure "an option of another command" 2 "--speed is not an option of render" \
    render "$DEMO_DIR/DEMO.S41" -s 64 -o out/x.png
expect_failure "an unknown option" 2 "unknown option --frobnicate" export DEMO --frobnicate -o out/x.gif
expect_failure "a missing value" 2 "option -o wants a value" export DEMO -o
expect_failure "no command" 2 "no command given" -d "$DEMO_DIR"
[ -z "$(ls -A "$DEMO_DIR" | grep -v -E '^(DEMO\.S4[1-8]|WIDE\.S8[1-3])$')" ] ||
    fail "something was left in the demo folder: $(ls -A "$DEMO_DIR")"

# ---- A long export: blinking as frames of their own, a progress line on the terminal while it works,
# and nothing left behind when a signal ends it.
mkdir -p blink
line=$(printf '%040d' 0)
for n in 1 2 3 4 5 6 7 8; do
    for _ in $(seq 25); do echo "${line//0/$n}"; done > "blink$n.txt"
    "$SCREEN_TOOL" make --fg 30 --title-fg 30 "blink$n.txt" "blink/BLINK.S4$n" || fail "make of a blinking screen failed"
done
# Every cell blinks, so every frame is a whole picture: a few seconds of work at scale 4.
long_export="$SCREEN_TOOL export BLINK -d blink --scale 4 --font vga --speed 4096"
e2e_keys "clear; $long_export -o long.gif; echo EXPORT-ENDED" Enter
e2e_wait_for "flipreel-screen: " 20 || fail "no progress line on the terminal"
e2e_wait_for "EXPORT-ENDED" 60
e2e_expect_absent "flipreel-screen: "
identify -ping -format '%T\n' long.gif > long.txt
# 4.096 s a page, the characters changing every 16/60 s: about 15 frames a page, 32.77 s in all.
[ "$(wc -l < long.txt)" -gt 100 ] || fail "blinking gave only $(wc -l < long.txt) frames"
[ "$(awk '{ s += $1 } END { print s }' long.txt)" = 3277 ] || fail "the blinking frames do not add up to 32.77 s"

$long_export -o out/cut.gif > /dev/null 2>&1 &
pid=$!
for _ in $(seq 50); do ls -A out | grep -q '^\.cut\.gif\.' && break; sleep 0.1; done
ls -A out | grep -q '^\.cut\.gif\.' || fail "no temporary file while the export works"
sleep 0.3
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" = 143 ] || fail "SIGTERM did not end the export as a signal does (status $status)"
[ -z "$(ls -A out)" ] || fail "SIGTERM left $(ls -A out) behind"

# ---- Help and version: on standard output, at most 80 columns, failing when it cannot be written.
tool --help || fail "--help failed"
awk 'length($0) > 80 { print; bad = 1 } END { exit bad }' out.txt || fail "--help has lines over 80 columns"
for word in make show render export --output --speed --loops --drive --colors --font --scale --border --blink \
    "Exit status"; do
    grep -q -- "$word" out.txt || fail "--help does not mention $word"
done
tool -V && grep -q '^flipreel-screen [0-9]' out.txt || fail "-V does not print the version"
"$SCREEN_TOOL" --help > /dev/full 2> err.txt && fail "--help >/dev/full succeeded"
"$SCREEN_TOOL" --version > /dev/full 2> err.txt && fail "--version >/dev/full succeeded"
grep -q "cannot write" err.txt || fail "no message when the version cannot be written: $(cat err.txt)"

e2e_finish
