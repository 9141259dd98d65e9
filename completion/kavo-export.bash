# bash completion for kavo-export                           -*- shell-script -*-
#
# Installed as share/bash-completion/completions/kavo-export, where
# bash-completion loads it on demand; it can also be sourced from ~/.bashrc.
# Uses only bash's own completion variables.

_kavo_export_options="--format --output --archive --all --keep-formulas --help"
_kavo_export_formats="json csv ical timewarrior"
_kavo_export_keywords=":day :week :month :year"

_kavo_export() {
  COMPREPLY=()
  local word=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  # Readline splits words at ":" (COMP_WORDBREAKS): ":week" arrives as ":"
  # and "week". The text before the cursor back to the last blank is what
  # was typed.
  local typed=$word
  if [[ -n ${COMP_LINE+set} ]]; then
    local line=${COMP_LINE:0:${COMP_POINT:-${#COMP_LINE}}}
    typed=${line##*[[:space:]]}
  fi
  local candidate tag
  case $prev in
    --format)
      for candidate in $_kavo_export_formats; do
        [[ $candidate == "$word"* ]] && COMPREPLY+=("$candidate")
      done
      return 0
      ;;
    --output)
      mapfile -t COMPREPLY < <(compgen -f -- "$word")
      return 0
      ;;
  esac
  case $typed in
    +*)
      while IFS= read -r tag; do
        [[ -n $tag && +$tag == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "+$tag")")
      done < <(command kavo tags 2>/dev/null)
      ;;
    :*)
      for candidate in $_kavo_export_keywords; do
        # Readline replaces only the text after the ":".
        [[ $candidate == "$typed"* ]] && COMPREPLY+=("${candidate#:}")
      done
      ;;
    -*)
      for candidate in $_kavo_export_options; do
        [[ $candidate == "$typed"* ]] && COMPREPLY+=("$candidate")
      done
      ;;
  esac
  return 0
}

complete -F _kavo_export kavo-export
