# flipreel-screen's outputs: what is read is never written over, a failed series keeps the files
# that were there, a request the command line cannot have ends with status 2, and - stands for
# standard input or output where a command can take it.
# Arguments: flipreel binary, flipreel-screen binary, demo folder.

set -u
SCREEN_TOOL=$(realpath "$2")
DEMO_DIR=$(realpath "$3")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-tool-outputs.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() {
    echo "FAIL: $*"
    FAILED=1
}
cd "$WORK" || exit 1

# Runs the tool; its status in STATUS, its message in err.txt.
run() {
    "$SCREEN_TOOL" "$@" >out.bin 2>err.txt
    STATUS=$?
}
expect() {
    local what=$1 status=$2 pattern=$3
    [ "$STATUS" = "$status" ] || fail "$what: exit status $STATUS, not $status ($(cat err.txt))"
    grep -q -- "$pattern" err.txt || fail "$what: message '$(cat err.txt)' lacks '$pattern'"
}

# ---- An output that is what is read: refused, status 2, the input as it was.
(cd "$DEMO_DIR" && zip -q "$WORK/set.gif" DEMO.S4?) || fail "zip"
cp set.gif set.before
run export DEMO --drive set.gif -o set.gif
expect "export onto its drive" 2 "is the drive itself"
cmp -s set.gif set.before || fail "export onto its drive: the archive was changed"
cp "$DEMO_DIR/DEMO.S41" PAGE.PNG
run render PAGE.PNG -o PAGE.PNG
expect "render onto its screen file" 2 "is the screen file itself"
cmp -s PAGE.PNG "$DEMO_DIR/DEMO.S41" || fail "render onto its screen file: the file was changed"
printf 'text\n' >t.txt
run make t.txt t.txt
expect "make onto its text" 2 "is the text file itself"
[ "$(cat t.txt)" = text ] || fail "make onto its text: the text was changed"

# ---- A series that cannot be put in place keeps the files that were there.
for n in 1 2 3 4 6 7 8; do echo "old $n" >"f-0$n.png"; done
mkdir f-05.png
run export DEMO --drive "$DEMO_DIR" -o 'f-%02d.png'
expect "a series over a folder" 1 "f-05.png: it is a folder"
for n in 1 2 3 4 6 7 8; do
    [ "$(cat "f-0$n.png")" = "old $n" ] || fail "the failed series changed f-0$n.png"
done
[ "$(ls -A | grep -c '^\.')" = 0 ] || fail "the failed series left hidden files: $(ls -A | grep '^\.')"

# ---- Requests the command line cannot have: status 2.
run export DEMO --drive "$DEMO_DIR" -o out.bmp
expect "an export of no known kind" 2 "the output's name ends in"
run render PAGE.PNG -o page.txt
expect "a render that is not a PNG" 2 "ends in .png"
run export DEMO --drive "$DEMO_DIR" -o -
expect "export to standard output" 2 "standard output) is not taken"
run render - -o x.png
expect "render from standard input" 2 "standard input) is not taken"
[ -e out.bmp ] || [ -e page.txt ] || [ -e x.png ] && fail "a refused request left an output file"

# ---- A file that cannot be read says why.
run make missing.txt OUT.S41
expect "a missing input" 1 "cannot open missing.txt: No such file or directory"

# ---- - as standard input and output.
printf 'hello from a pipe\n' | "$SCREEN_TOOL" make - - 2>err.txt | "$SCREEN_TOOL" show - >show.txt 2>>err.txt ||
    fail "make - - | show -: $(cat err.txt)"
grep -q ' 1|hello from a pipe' show.txt || fail "make - - | show - lost the text: $(head -3 show.txt)"
"$SCREEN_TOOL" render "$DEMO_DIR/DEMO.S41" -o - >page.png 2>err.txt || fail "render -o -: $(cat err.txt)"
[ "$(head -c 8 page.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "render -o - wrote no PNG"

if [ "$FAILED" = 0 ]; then
    echo "PASS: $(basename "$0")"
    exit 0
fi
exit 1
