# bash completion for flipreel and flipreel-screen

# Diskette images and archives a drive can be made of, by their usual names.
_flipreel_drive_files='@(img|IMG|ima|IMA|dsk|DSK|vfd|VFD|zip|ZIP|lzh|LZH|arj|ARJ|7z|7Z|cab|CAB|iso|ISO)'

# The screen sets in the folder given with -a/--drive-a (else the working folder), by name.
_flipreel_sets() {
    local folder=. i
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        case ${COMP_WORDS[i]} in
        -a | --drive-a) folder=${COMP_WORDS[i + 1]} ;;
        --drive-a=*) folder=${COMP_WORDS[i]#--drive-a=} ;;
        esac
    done
    [[ -d $folder ]] || return
    local file
    local -A sets=()
    for file in "$folder"/*.[Ss][48][1-8]; do
        [[ -f $file ]] || continue
        file=${file##*/}
        sets[${file%.*}]=1
    done
    COMPREPLY=($(compgen -W "${!sets[*]}" -- "$cur"))
}

_flipreel() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    -a | --drive-a | -b | --drive-b)
        _filedir "$_flipreel_drive_files"
        return
        ;;
    --record-sound)
        _filedir '@(wav|WAV)'
        return
        ;;
    --wide40)
        COMPREPLY=($(compgen -W 'auto on off' -- "$cur"))
        return
        ;;
    --play)
        _flipreel_sets
        return
        ;;
    --set-param)
        COMPREPLY=($(compgen -W '0= 1= 2= 3= 4= 5= 6=' -- "$cur"))
        compopt -o nospace
        return
        ;;
    -h | --help | -V | --version | --show-params)
        return
        ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        # The options as the program itself lists them.
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
} &&
    complete -F _flipreel flipreel

_flipreel_screen() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    --width)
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
    esac
    $split && return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'make show --help --version' -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--width --fg --bg --title-fg' -- "$cur"))
        return
    fi
    case ${words[1]} in
    make) _filedir ;;
    show) _filedir '@(S[48][1-8]|s[48][1-8])' ;;
    *) _filedir ;;
    esac
} &&
    complete -F _flipreel_screen flipreel-screen
