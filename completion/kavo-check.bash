# bash completion for kavo-check                             -*- shell-script -*-
#
# Installed as share/bash-completion/completions/kavo-check; it can also be
# sourced directly.

_kavo_check() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  if [[ $prev == --salvage ]]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
  fi
  local options="--json --compact --no-backup --salvage --help"
  if [[ $cur == -* || -z $cur ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  fi
  return 0
}

complete -o filenames -F _kavo_check kavo-check
