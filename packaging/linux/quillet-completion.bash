# bash completion for Quillet's tools: their options, read from their own --help,
# and file names for the options that take a path or a MIDI file.
_quillet_tool()
{
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"

    case "$prev" in
        --config|--raw)
            COMPREPLY=( $(compgen -f -- "$cur") )
            return ;;
        --format)
            COMPREPLY=( $(compgen -W "text json" -- "$cur") )
            return ;;
        --input|--virtual|--bytes|--block|--block-ms|--sample-rate|--block-size|--port|--status|--delay|--max-body)
            return ;;
    esac

    if [[ "$cur" == -* ]]; then
        local options
        options=$("${COMP_WORDS[0]}" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)
        COMPREPLY=( $(compgen -W "$options" -- "$cur") )
    else
        COMPREPLY=( $(compgen -f -- "$cur") )
    fi
}
complete -o filenames -F _quillet_tool quillet-replay quillet-check quillet-bridge quillet-receiver
