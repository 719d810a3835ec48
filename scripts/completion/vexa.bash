# bash completion for vexa: its commands, their options, and files where a file is wanted.
_vexa() {
    local cur prev words cword
    _init_completion || return

    local commands="build info extract play render script password convert install uninstall"
    local command="" sub="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            -*) ;;
            *) if [[ -z $command ]]; then command=${words[i]}; elif [[ $command == script || $command == password ]] && [[ -z $sub ]]; then sub=${words[i]}; fi ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    case "$prev" in
        -o|--output|--out|--trace|--audio|--screenshot|--prefix)
            _filedir; return ;;
        --out-dir)
            _filedir -d; return ;;
        --mode) COMPREPLY=($(compgen -W "saver preview config" -- "$cur")); return ;;
        --scale) COMPREPLY=($(compgen -W "fit integer stretch native" -- "$cur")); return ;;
        --screen) COMPREPLY=($(compgen -W "saver native 640x480 800x600 1024x768 1920x1080" -- "$cur")); return ;;
        --bits) COMPREPLY=($(compgen -W "4 8 16 24 32" -- "$cur")); return ;;
        --name|--seconds|--fps|--at|--seed|--jobs|-j|--input|--stack|--max-steps|--timer-resolution|--window|--start-item|--pictures|--sounds)
            return ;;
    esac

    local options=""
    case "$command" in
        build) options="-o --output --content-only --no-check" ;;
        info) options="--json" ;;
        extract) options="" ;;
        play) options="--window --fullscreen --scale --span --screen --bits --timer-resolution --start-item --watch" ;;
        render) options="--out --mode --seconds --fps --at --screen --bits --timer-resolution --seed --input --trace --audio --start-item --jobs -j" ;;
        script)
            case "$sub" in
                "") COMPREPLY=($(compgen -W "run check" -- "$cur")); return ;;
                run) options="--pictures --sounds --stack --max-steps --screen --screenshot --json" ;;
                check) options="" ;;
            esac ;;
        password)
            if [[ -z $sub ]]; then COMPREPLY=($(compgen -W "set clear" -- "$cur")); fi
            return ;;
        convert) options="-o --output --out-dir" ;;
        install) options="--name --system --prefix --only --dry-run" ;;
        uninstall) options="--system --prefix" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    else
        _filedir
    fi
} &&
    complete -F _vexa vexa
