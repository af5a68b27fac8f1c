#!/usr/bin/env bash
# The include check's rules on a small tree of its own: what each folder may include, the default
# for a folder the rules do not name, and tools/.
#
#     include_graph_rules.sh CHECK_SCRIPT
set -u
CHECK=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-includes.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAILED=0

# file, its includes (one a line)
put() {
    mkdir -p "$WORK/$(dirname "$1")"
    local file=$1 && shift
    printf '#include "%s"\n' "$@" >"$WORK/$file"
}
put src/console/a.hpp console/b.hpp
put src/editor/e.cpp console/console.hpp screenfile/screen_file.hpp host/shell/shell.hpp editor/e.hpp
put src/menu/m.cpp console/console.hpp frame/program.hpp screenfile/screen_file.hpp
put src/frame/main.cpp host/shell/shell.hpp
put src/newfolder/n.cpp console/console.hpp newfolder/n.hpp n2.hpp
mkdir -p "$WORK/tools/export" && touch "$WORK/tools/export/x.hpp"
put tools/t.cpp export/x.hpp frame/program.hpp host/terminal/palette.hpp

if ! out=$(bash "$CHECK" "$WORK" 2>&1); then
    FAILED=1 && echo "FAIL: a tree that follows the rules was refused: $out"
fi

put src/editor/bad.cpp frame/program.hpp
put src/player/bad.cpp editor/e.hpp
put src/screenset/bad.cpp host/terminal/palette.hpp
put src/newfolder/bad.cpp host/shell/shell.hpp
put src/console/bad.cpp render/render.hpp
put tools/bad.cpp editor/e.hpp
out=$(bash "$CHECK" "$WORK" 2>&1) && { FAILED=1 && echo "FAIL: breaking includes were let through"; }
for broken in "src/editor/bad.cpp includes frame/program.hpp" "src/player/bad.cpp includes editor/e.hpp" \
    "src/screenset/bad.cpp includes host/terminal/palette.hpp" "src/newfolder/bad.cpp includes host/shell/shell.hpp" \
    "src/console/bad.cpp includes render/render.hpp" "tools/bad.cpp includes editor/e.hpp"; do
    grep -qF "$broken" <<<"$out" || { FAILED=1 && echo "FAIL: not told: $broken"; }
done
[ "$(grep -c includes <<<"$out")" = 6 ] || { FAILED=1 && echo "FAIL: more than the six breaks told: $out"; }

[ $FAILED = 0 ] && echo PASS
exit $FAILED
