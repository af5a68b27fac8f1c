#!/usr/bin/env bash
# The installed programs: an install into a fresh prefix holds both programs, the demo, the manual
# pages, the completion and the docs; the installed flipreel finds its own demo from any folder and
# plays it; both manual pages render without a warning; the completion offers what the program has.
source "$(dirname "$0")/lib.sh"

BUILD_DIR=$(dirname "$FLIPREEL_BIN")
PREFIX="$E2E_WORK/prefix"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$E2E_WORK/install.log" 2>&1 || {
    fail "cmake --install failed: $(tail -5 "$E2E_WORK/install.log")"
    e2e_finish
}
for file in bin/flipreel bin/flipreel-edit bin/flipreel-screen share/flipreel/demo/DEMO.S41 \
    share/flipreel/demo/WIDE.S81 share/man/man1/flipreel.1 share/man/man1/flipreel-edit.1 \
    share/man/man1/flipreel-screen.1 share/bash-completion/completions/flipreel \
    share/bash-completion/completions/flipreel-edit share/bash-completion/completions/flipreel-screen \
    share/doc/flipreel/README.md share/doc/flipreel/LICENSE; do
    [ -f "$PREFIX/$file" ] || fail "the install lacks $file"
done
find "$PREFIX" -path "*/flipreel/flipreel-sdl.so" | grep -q . || fail "the install lacks the SDL module"
find "$PREFIX" -path "*/flipreel/flipreel-archive.so" | grep -q . || fail "the install lacks the archive module"
[ ! -e "$PREFIX/share/flipreel/demo/KINEDIT.EXE" ] || fail "the demo holds a stand-in editor"

# The manual pages: no warning from groff or man, and the sections a reader looks for.
for page in flipreel flipreel-edit flipreel-screen; do
    file="$PREFIX/share/man/man1/$page.1"
    warnings=$(groff -ww -z -man "$file" 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$E2E_WORK/man.err")
    [ -s "$E2E_WORK/man.err" ] && fail "man -l $page.1: $(cat "$E2E_WORK/man.err")"
    # A word groff hyphenates ends its line in U+2010; a hyphen of the text stays "-".
    hyphenated=$(printf '%s\n' "$text" | grep -- '‐$' || true)
    [ -z "$hyphenated" ] || fail "$page.1 splits words across lines: $hyphenated"
    for section in NAME SYNOPSIS OPTIONS FILES "EXIT STATUS" EXAMPLES; do
        printf '%s\n' "$text" | grep -q "^$section" || fail "$page.1 has no $section section"
    done
done
# Every option --help lists is in the manual page and in the README's table of options.
help_options=$("$PREFIX/bin/flipreel" --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+')
[ "$(printf '%s\n' "$help_options" | wc -l)" -ge 10 ] || fail "--help lists too few options: $help_options"
manual=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$PREFIX/share/man/man1/flipreel.1")
readme_table=$(grep '^| `-' "$(dirname "$0")/../../README.md")
for option in $help_options; do
    printf '%s\n' "$manual" | grep -qE -- "^ +(-[a-zA-Z], )?$option([ =]|$)" || fail "flipreel.1 does not describe $option"
    printf '%s\n' "$readme_table" | grep -qE -- "\`$option[ =\`]" || fail "the README's table lacks $option"
done

# The completion, as bash-completion loads it; a drive is a folder or an image or archive file.
mkdir -p "$E2E_WORK/drives/sets"
touch "$E2E_WORK/drives/disk.img" "$E2E_WORK/drives/old.zip" "$E2E_WORK/drives/notes.txt"
completions=$(
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion || exit 1
        source "$1/share/bash-completion/completions/flipreel" || exit 1
        source "$1/share/bash-completion/completions/flipreel-screen" || exit 1
        source "$1/share/bash-completion/completions/flipreel-edit" || exit 1
        PATH="$1/bin:$PATH"
        complete_line() {
            COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            COMPREPLY=(); "_${1//-/_}" "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
            echo "$*: ${COMPREPLY[*]}"
        }
        complete_line flipreel --dr
        complete_line flipreel --wide40 ""
        complete_line flipreel -a "$1/share/flipreel/demo" --play ""
        complete_line flipreel --demo --play d
        complete_line flipreel-edit -a "$1/share/flipreel/demo" ""
        complete_line flipreel-edit --wi
        complete_line flipreel-screen ""
        complete_line flipreel-screen export --drive="$1/share/flipreel/demo" ""
        complete_line flipreel-screen import --fr
        complete_line flipreel-screen import --from ""
        cd "$2" && complete_line flipreel --drive-b ""
    ' _ "$PREFIX" "$E2E_WORK/drives" 2>&1
)
printf '%s\n' "$completions" | grep -qx -- "flipreel --dr: --drive-a --drive-b" || fail "completion of --dr: $completions"
printf '%s\n' "$completions" | grep -qx -- "flipreel --wide40 : auto on off" || fail "completion of --wide40: $completions"
printf '%s\n' "$completions" | grep -q -- "--play : .*DEMO" || fail "completion of --play: $completions"
# --demo's folder, and a name typed in small letters.
printf '%s\n' "$completions" | grep -qx -- "flipreel --demo --play d: DEMO" ||
    fail "completion of --demo --play d: $completions"
printf '%s\n' "$completions" | grep -q -- "flipreel-edit -a .* : .*WIDE" || fail "completion of a set to edit: $completions"
printf '%s\n' "$completions" | grep -qx -- "flipreel-edit --wi: --wide40= --window" || fail "completion of the editor's options: $completions"
printf '%s\n' "$completions" | grep -qx -- "flipreel-screen : make show render export import --help --version" ||
    fail "completion of flipreel-screen's commands: $completions"
printf '%s\n' "$completions" | grep -q -- "export --drive=.* : .*DEMO" || fail "completion of export: $completions"
printf '%s\n' "$completions" | grep -qx -- "flipreel-screen import --fr: --from" || fail "completion of import's options: $completions"
printf '%s\n' "$completions" | grep -qx -- "flipreel-screen import --from : ans bin xb txt" ||
    fail "completion of import's kinds: $completions"
drive_line=$(printf '%s\n' "$completions" | grep -- "--drive-b :")
for name in sets disk.img old.zip; do
    printf '%s\n' "$drive_line" | grep -qw -- "$name" || fail "completion of --drive-b lacks $name: $drive_line"
done
printf '%s\n' "$drive_line" | grep -q "notes.txt" && fail "completion of --drive-b offers notes.txt: $drive_line"

# The installed flipreel, run from a folder of its own, opens on the demo's help page and plays it.
mkdir -p "$E2E_WORK/elsewhere"
"$PREFIX/bin/flipreel" --help | grep -qF "$PREFIX/share/flipreel/demo" || fail "--help does not name the installed demo"
e2e_start 100 30
e2e_keys "cd elsewhere && $PREFIX/bin/flipreel --no-sound --wide40=off --demo --play demo; echo \"EXIT=\$?\" > ../exit.status; stty -a > ../stty.after" Enter
e2e_wait_for "Help Screen" || e2e_finish
e2e_keys Enter
e2e_wait_for "FLIPREEL DEMO"
# The page counter moves on: the animation plays.
first=$(e2e_screen | grep -o "[1-8]/8" | head -1)
waited=0
while [ "$(e2e_screen | grep -o "[1-8]/8" | head -1)" = "$first" ] && [ "$waited" -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
[ "$(e2e_screen | grep -o "[1-8]/8" | head -1)" != "$first" ] || fail "the demo stays on page $first"
e2e_keys F9
e2e_wait_for "Are you sure"
e2e_keys y
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status)"
e2e_expect_terminal_restored
e2e_finish
