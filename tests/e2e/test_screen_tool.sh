# flipreel-screen and the generated demo folder, run as a user would (no terminal needed).
# Arguments: flipreel binary, flipreel-screen binary, demo folder.

set -u
SCREEN_TOOL=$(realpath "$2")
DEMO_DIR=$(realpath "$3")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-tool.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() {
    echo "FAIL: $*"
    FAILED=1
}

# The byte at an offset of a file, as a decimal number.
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

cd "$WORK" || exit 1

# make, then show: the text comes back, box drawing and accents through code page 437.
printf 'Title line\n\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 caf\xc3\xa9\tX\r\n' > two.txt
"$SCREEN_TOOL" make --fg 14 --bg 4 --title-fg 15 two.txt TWO.S41 2> make.err || fail "make failed: $(cat make.err)"
[ -s make.err ] && fail "make warned without cause: $(cat make.err)"
[ "$(stat -c %s TWO.S41)" = 2007 ] || fail "a 40-column screen file is not 7 + 2000 bytes"
[ "$(byte_at TWO.S41 0)" = 253 ] || fail "first byte is not 0xFD"
[ "$(byte_at TWO.S41 5)" = 208 ] && [ "$(byte_at TWO.S41 6)" = 7 ] || fail "length field is not 2000"
[ "$(byte_at TWO.S41 8)" = $((4 * 16 + 15)) ] || fail "title row attribute is not white on red"
[ "$(byte_at TWO.S41 $((7 + 81)))" = $((4 * 16 + 14)) ] || fail "text attribute is not yellow on red"
[ "$(byte_at TWO.S41 $((7 + 80)))" = 201 ] || fail "the double corner is not code 201"
"$SCREEN_TOOL" show TWO.S41 > show.out || fail "show failed"
grep -q 'length 2000' show.out || fail "show does not print the length"
grep -q 'segment 0xB800' show.out || fail "show does not print the segment"
grep -qF ' 1|Title line' show.out || fail "row 1 not shown: $(head -3 show.out)"
grep -qF ' 2|╔═╗ café        X ' show.out || fail "row 2 not shown as UTF-8: $(sed -n 4p show.out)"
[ "$(grep -c '^..|' show.out)" = 25 ] || fail "show does not print 25 rows"

# The width follows the name unless given; an 80-column file is 7 + 4000 bytes.
"$SCREEN_TOOL" make two.txt WIDE.S81 2>/dev/null || fail "make at 80 columns failed"
[ "$(stat -c %s WIDE.S81)" = 4007 ] || fail "an 80-column screen file is not 7 + 4000 bytes"
"$SCREEN_TOOL" make --width 80 two.txt FORCED.S41 2>/dev/null && [ "$(stat -c %s FORCED.S41)" = 4007 ] ||
    fail "--width 80 not honoured"

# Too much text is cut with a warning; the run still succeeds.
for i in $(seq 1 30); do printf 'row %-40s|\n' "$i"; done > long.txt
"$SCREEN_TOOL" make long.txt LONG.S41 2> long.err || fail "make of a long text failed"
grep -q 'longer than 40 columns were cut' long.err || fail "no warning for long lines: $(cat long.err)"
grep -q 'after row 25 were left out' long.err || fail "no warning for extra rows: $(cat long.err)"
"$SCREEN_TOOL" show LONG.S41 | grep -q '^25|row 25 *$' || fail "row 25 not cut to 40 columns"

# Errors: one line on stderr, a non-zero exit, no output file.
expect_error() {
    local what=$1 pattern=$2
    shift 2
    rm -f OUT.S41
    if "$SCREEN_TOOL" "$@" > err.out 2> err.txt; then fail "$what: succeeded"; return; fi
    [ "$(wc -l < err.txt)" = 1 ] || fail "$what: not a single line: $(cat err.txt)"
    grep -q "$pattern" err.txt || fail "$what: message '$(cat err.txt)' lacks '$pattern'"
}
printf 'x \xe4\xb8\xad\n' > cjk.txt
printf 'bad \xff\n' > bad.txt
expect_error "width 50" "40 or 80" make --width 50 two.txt OUT.S41
expect_error "colour 99" "0 to 31" make --fg 99 two.txt OUT.S41
expect_error "background 8" "0 to 7" make --bg 8 two.txt OUT.S41
expect_error "missing input" "cannot open" make nothing.txt OUT.S41
expect_error "no code page glyph" "U+4E2D" make cjk.txt OUT.S41
expect_error "invalid UTF-8" "not valid UTF-8" make bad.txt OUT.S41
expect_error "one name only" "INPUT" make two.txt
expect_error "unknown option" "unknown option" make --colour 3 two.txt OUT.S41
expect_error "not a screen file" "not a screen file" show two.txt
expect_error "unknown command" "unknown command" draw
[ -e OUT.S41 ] && fail "an output file was left after an error"
head -c 1007 TWO.S41 > CUT.S41
"$SCREEN_TOOL" show CUT.S41 | grep -q 'ends 1000 bytes before' || fail "show does not report a cut file"

# The demo folder: eight 40-column screens that differ, three 80-column ones, the stand-in editor.
for n in 1 2 3 4 5 6 7 8; do
    f="$DEMO_DIR/DEMO.S4$n"
    [ -f "$f" ] || { fail "missing $f"; continue; }
    "$SCREEN_TOOL" show "$f" | grep -q 'length 2000' || fail "$f is not a full 40-column screen"
    "$SCREEN_TOOL" show "$f" | grep -q 'FLIPREEL DEMO' || fail "$f has no title"
done
[ "$(ls "$DEMO_DIR"/DEMO.S4? | xargs -n1 md5sum | awk '{print $1}' | sort -u | wc -l)" = 8 ] || fail "two demo screens are equal"
for n in 1 2 3; do
    "$SCREEN_TOOL" show "$DEMO_DIR/WIDE.S8$n" | grep -q 'length 4000' || fail "WIDE.S8$n is not a full 80-column screen"
done
[ ! -e "$DEMO_DIR/KINEDIT.EXE" ] || fail "the demo still holds a stand-in editor"

# Generation is deterministic.
mkdir again
"$(dirname "$SCREEN_TOOL")/flipreel-make-demo" again || fail "flipreel-make-demo failed"
for f in DEMO.S41 DEMO.S42 DEMO.S43 DEMO.S44 DEMO.S45 DEMO.S46 DEMO.S47 DEMO.S48 WIDE.S81 WIDE.S82 WIDE.S83; do
    cmp -s "$DEMO_DIR/$f" "again/$f" || fail "a second generation of $f differs from the first"
done

if [ "$FAILED" = 0 ]; then
    echo "PASS: $(basename "$0")"
    exit 0
fi
exit 1
