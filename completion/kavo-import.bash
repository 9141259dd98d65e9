# bash completion for kavo-import                           -*- shell-script -*-
#
# Installed as share/bash-completion/completions/kavo-import, where
# bash-completion loads it on demand; it can also be sourced from ~/.bashrc.
# Uses only bash's own completion variables.

_kavo_import_options="--format --dry-run --help"
_kavo_import_formats="json timewarrior watson"

_kavo_import() {
  COMPREPLY=()
  local word=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} candidate
  if [[ $prev == --format ]]; then
    for candidate in $_kavo_import_formats; do
      [[ $candidate == "$word"* ]] && COMPREPLY+=("$candidate")
    done
  elif [[ $word == -* ]]; then
    for candidate in $_kavo_import_options; do
      [[ $candidate == "$word"* ]] && COMPREPLY+=("$candidate")
    done
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$word")
  fi
  return 0
}

complete -F _kavo_import kavo-import
