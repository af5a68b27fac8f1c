#!/usr/bin/env bash
# The include graph of src/ follows the layers of docs/architecture.md: no include runs from a lower
# layer to a higher one. console/ (the machine and the port) includes only itself; render/ the
# console; host/ (the front-ends) the console and render/; screenfile/ (the screen file format both
# programs share) the console; the player (frame/, menu/, screenset/, player/) the console,
# screenfile/ and itself, never a front-end; the editor (editor/) the console, screenfile/ and itself,
# never the player. Only frame/main.cpp, which wires a front-end to the console and the program,
# includes host/. Prints every include that breaks this; exit 1 if any.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}/src"

may_include() {
    case $1 in
    console) echo "console" ;;
    render) echo "console render" ;;
    host) echo "console render host" ;;
    screenfile) echo "console screenfile" ;;
    frame | menu | screenset | player) echo "console screenfile frame menu screenset player" ;;
    editor) echo "console screenfile editor" ;;
    *) echo "" ;;
    esac
}

broken=0
while IFS= read -r file; do
    folder=${file%%/*}
    allowed=" $(may_include "$folder") "
    [ "$file" = frame/main.cpp ] && allowed="$allowed host "
    while IFS= read -r included; do
        target=${included%%/*}
        [ "$target" = "$included" ] && target=$folder  # a header beside the file
        if [[ $allowed != *" $target "* ]]; then
            echo "$file includes $included, but it may include only from:$allowed"
            broken=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.hpp' | sed 's|^\./||' | sort)
if [ "$broken" = 0 ]; then echo "include graph: every include follows the layers"; fi
exit "$broken"
