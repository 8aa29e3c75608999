# bash completion of vtx52: subcommands, printer names, job ids, maintenance operations and the
# job options of vtx52 print -o, all asked of vtx52 itself so that they match the installed one.

_vtx52_printers() {
  vtx52 printer list 2>/dev/null | awk -F'\t' 'NF > 1 {print $1}'
}

_vtx52() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  local commands="print jobs cancel printer maintain status statusd cups decode info version"
  if [[ $cword -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help" -- "$cur")
    return
  fi
  local command=${words[1]}
  case $prev in
    -p | --printer | -a | --all)
      if [[ $command != jobs ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_vtx52_printers)" -- "$cur")
        return
      fi
      ;;
    -o | --option)
      local names
      names=$(vtx52 print --help 2>/dev/null | sed -n 's/^  \([a-z-]*\)=.*/\1=/p')
      compopt -o nospace 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
      return
      ;;
    --form | --record-form)
      mapfile -t COMPREPLY < <(compgen -f -X '!*.ofe' -- "$cur")
      return
      ;;
  esac
  case $command in
    print | decode)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      ;;
    jobs | status)
      mapfile -t COMPREPLY < <(compgen -W "$(_vtx52_printers) --help" -- "$cur")
      ;;
    cancel)
      local ids
      ids=$(vtx52 jobs 2>/dev/null | awk 'NR > 1 && $1 ~ /-[0-9]+$/ {print $1}')
      mapfile -t COMPREPLY < <(compgen -W "$ids -a --help" -- "$cur")
      ;;
    maintain)
      if [[ $cword -eq 2 ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_vtx52_printers) --list --help" -- "$cur")
      else
        local operations
        operations=$(vtx52 maintain --list 2>/dev/null | sed -n 's/^  \([a-z0-9-]*\).*/\1/p')
        mapfile -t COMPREPLY < <(compgen -W "$operations" -- "$cur")
      fi
      ;;
    printer)
      if [[ $cword -eq 2 ]]; then
        mapfile -t COMPREPLY < <(compgen -W "add list default show remove data defaults caps" \
          -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -W "$(_vtx52_printers)" -- "$cur")
      fi
      ;;
    cups)
      mapfile -t COMPREPLY < <(compgen -W "ppd install remove" -- "$cur")
      ;;
    statusd)
      mapfile -t COMPREPLY < <(compgen -W "install start stop" -- "$cur")
      ;;
  esac
}

complete -F _vtx52 vtx52
