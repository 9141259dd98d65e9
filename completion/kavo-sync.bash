# bash completion for kavo-sync                              -*- shell-script -*-
#
# Installed as share/bash-completion/completions/kavo-sync; it can also be
# sourced directly.

_kavo_sync() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]} command=""
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      init | run | status) command=${COMP_WORDS[i]} ;;
    esac
  done
  local words
  case $command in
    "") words="init run status --help" ;;
    init)
      if [[ ${COMP_WORDS[COMP_CWORD-1]} == --name ]]; then return 0; fi
      if [[ $cur != -* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return 0
      fi
      words="--name --help"
      ;;
    run) words="--dry-run --accept-empty --help" ;;
    status) words="--help" ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
  return 0
}

complete -F _kavo_sync kavo-sync
