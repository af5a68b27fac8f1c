# bash completion for flipreel, flipreel-edit and flipreel-screen

# Diskette images and archives a drive can be made of, by their usual names.
_flipreel_drive_files='@(img|IMG|ima|IMA|dsk|DSK|vfd|VFD|zip|ZIP|lzh|LZH|lha|LHA|7z|7Z|cab|CAB|iso|ISO|rar|RAR|tar|TAR|cpio|CPIO)'

# The screen sets in the folder given as drive A: (--demo: the demo folder the program names in its
# help; else the working folder), by name, whatever the case typed.
_flipreel_sets() {
    local folder=. i
    # words and cword are the caller's, with "--option=value" kept as one word.
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        -a | --drive-a | -d | --drive) ((i + 1 < cword)) && folder=${words[i + 1]} ;;
        --drive-a=* | --drive=*) folder=${words[i]#*=} ;;
        --demo) folder=$("${words[0]}" --help 2>/dev/null | sed -n 's/^The demo: //p') ;;
        esac
    done
    folder=${folder/#\~/$HOME}
    [[ -d $folder ]] || return
    local file
    local -A sets=()
    for file in "$folder"/*.[Ss][48][1-8]; do
        [[ -f $file ]] || continue
        file=${file##*/}
        sets[${file%.*}]=1
    done
    local set typed=${cur,,}
    COMPREPLY=()
    for set in "${!sets[@]}"; do
        [[ ${set,,} == "$typed"* ]] && COMPREPLY+=("$set")
    done
}

# The values of the options flipreel and flipreel-edit share, for the word after $prev; false when
# $prev takes no value.
_flipreel_option_value() {
    case $prev in
    -a | --drive-a | -b | --drive-b)
        _filedir "$_flipreel_drive_files"
        ;;
    --record-sound)
        _filedir '@(wav|WAV)'
        ;;
    --wide40)
        COMPREPLY=($(compgen -W 'auto on off' -- "$cur"))
        ;;
    --play)
        _flipreel_sets
        ;;
    --colors)
        COMPREPLY=($(compgen -W '8 16 256 truecolor' -- "$cur"))
        ;;
    --frontend)
        COMPREPLY=($(compgen -W 'terminal window auto' -- "$cur"))
        ;;
    --scale)
        COMPREPLY=($(compgen -W 'aspect integer {1..8}' -- "$cur"))
        ;;
    --font)
        COMPREPLY=($(compgen -W 'cga vga' -- "$cur"))
        ;;
    --screenshot-on-exit)
        _filedir '@(png|PNG)'
        ;;
    -h | --help | -V | --version)
        ;;
    *)
        return 1
        ;;
    esac
}

_flipreel() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    --set-param)
        COMPREPLY=($(compgen -W '0= 1= 2= 3= 4= 5= 6=' -- "$cur"))
        compopt -o nospace
        return
        ;;
    --show-params)
        return
        ;;
    esac
    _flipreel_option_value && return
    $split && return

    if [[ $cur == -* ]]; then
        # The options as the program itself lists them.
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
} &&
    complete -F _flipreel flipreel

# flipreel-edit [OPTION]... [NAME]: the options, or a set of drive A:.
_flipreel_edit() {
    local cur prev words cword split
    _init_completion -s || return

    _flipreel_option_value && return
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    else
        _flipreel_sets
    fi
} &&
    complete -F _flipreel_edit flipreel-edit

_flipreel_screen() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    -w | --width)
        COMPREPLY=($(compgen -W '40 80' -- "$cur"))
        return
        ;;
    --fg | --title-fg)
        COMPREPLY=($(compgen -W '{0..31}' -- "$cur"))
        return
        ;;
    --bg)
        COMPREPLY=($(compgen -W '{0..7}' -- "$cur"))
        return
        ;;
    --font)
        COMPREPLY=($(compgen -W 'cga vga' -- "$cur"))
        return
        ;;
    --scale | -l | --loops | --screen)
        COMPREPLY=($(compgen -W '{1..8}' -- "$cur"))
        return
        ;;
    --blink)
        COMPREPLY=($(compgen -W 'on off' -- "$cur"))
        return
        ;;
    -s | --speed)
        COMPREPLY=($(compgen -W '32 64 128 256 512 1024 2048 4096' -- "$cur"))
        return
        ;;
    --colors)
        COMPREPLY=($(compgen -W '8 16 256 truecolor' -- "$cur"))
        return
        ;;
    -d | --drive)
        _filedir "$_flipreel_drive_files"
        return
        ;;
    -o | --output)
        case ${words[1]} in
        import) _filedir '@(S[48][1-8]|s[48][1-8])' ;;
        *) _filedir '@(png|gif|cast|html|ans|bin|xb)' ;;
        esac
        return
        ;;
    --screens)
        COMPREPLY=($(compgen -W '{1..8}' -- "$cur"))
        return
        ;;
    --from)
        COMPREPLY=($(compgen -W 'ans bin xb txt' -- "$cur"))
        return
        ;;
    esac
    $split && return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'make show render export import --help --version' -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options
        case ${words[1]} in
        make) options='--width --fg --bg --title-fg' ;;
        show) options='--width' ;;
        render) options='--width --output --font --scale --border --blink' ;;
        export) options='--output --drive --speed --loops --font --scale --border --colors --autoplay --screen' ;;
        import) options='--output --width --screens --from' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case ${words[1]} in
    show | render) _filedir '@(S[48][1-8]|s[48][1-8])' ;;
    export) _flipreel_sets ;;
    import) _filedir '@(ans|ANS|bin|BIN|xb|XB|txt|TXT|asc|ASC)' ;;
    *) _filedir ;;
    esac
} &&
    complete -F _flipreel_screen flipreel-screen
