#!/usr/bin/env bash
# The include graph of src/ and tools/ follows the layers of docs/architecture.md: no include runs
# from a lower layer to a higher one, and the two programs of the package (the player, the editor)
# share only the machine, the front-ends with the application shell, and the screen-file code.
# Every top folder of src/ gets its rule from the table below; a folder the table does not name yet
# gets the default (the machine and itself), so a new folder is checked from its first file on.
# Prints every include that breaks a rule; exit 1 if any.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

player="frame menu screenset player"
# Who may include whom: a folder (of src/, or tools) and the folders it may include from.
may_include() {
    case $1 in
    console) echo "console" ;;
    render) echo "console render" ;;
    screenfile) echo "console screenfile" ;;
    host) echo "console render host" ;;
    frame | menu | screenset | player) echo "console screenfile $player" ;;
    editor) echo "console screenfile host editor" ;;
    tools) echo "console render screenfile host $player tools" ;;
    *) echo "console $1" ;;
    esac
}

# Files that wire a program to its front-end: the player's process (its main and command line)
# includes the application shell under host/, and its entry in a web page the browser front-end.
may_also_include() {
    case $1 in
    src/frame/main.cpp | src/frame/options.hpp | src/frame/options.cpp | src/frame/web_main.cpp) echo "host" ;;
    *) echo "" ;;
    esac
}

# The folder a file of src/ or tools/ belongs to.
folder_of() {
    case $1 in
    src/*) local rest=${1#src/} && echo "${rest%%/*}" ;;
    tools/*) echo "tools" ;;
    esac
}

# The folder an include names: its first component, or tools for tools' own headers (export/...).
target_of() {
    local included=$1 from=$2
    local first=${included%%/*}
    if [ "$first" = "$included" ]; then
        echo "$(folder_of "$from")"  # a header beside the file
    elif [ -d "src/$first" ]; then
        echo "$first"
    elif [ "$(folder_of "$from")" = tools ] && [ -e "tools/$included" ]; then
        echo "tools"
    else
        echo "$first"
    fi
}

broken=0
while IFS= read -r file; do
    allowed=" $(may_include "$(folder_of "$file")") $(may_also_include "$file") "
    while IFS= read -r included; do
        target=$(target_of "$included" "$file")
        if [[ $allowed != *" $target "* ]]; then
            echo "$file includes $included, but it may include only from:$allowed"
            broken=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src tools \( -name '*.cpp' -o -name '*.hpp' \) | sort)
if [ "$broken" = 0 ]; then echo "include graph: every include follows the layers"; fi
exit "$broken"
