# bash completion for kavo-report                            -*- shell-script -*-
#
# Installed as share/bash-completion/completions/kavo-report beside kavo's
# own completion, whose helpers it uses; it can also be sourced directly.

if ! declare -F _kavo_typed_word >/dev/null; then
  for _kavo_report_f in "${BASH_SOURCE[0]%/*}/kavo" "${BASH_SOURCE[0]%/*}/kavo.bash"; do
    if [[ -f $_kavo_report_f ]]; then
      # shellcheck source=kavo.bash
      source "$_kavo_report_f"
      break
    fi
  done
  unset _kavo_report_f
fi

_kavo_report_options="--by --chart --ascii --format --split --keep-formulas --archive --all
  --output --title --entries --week-start --rate --currency --bill-step --help"
_kavo_report_periods=":day :week :month :year"

_kavo_report() {
  COMPREPLY=()
  local typed prev=${COMP_WORDS[COMP_CWORD-1]}
  typed=$(_kavo_typed_word)
  case $prev in
    --by)
      _kavo_add_matching "$typed" tag day week month
      return 0
      ;;
    --format)
      _kavo_add_matching "$typed" text csv json html svg
      return 0
      ;;
    --week-start)
      _kavo_add_matching "$typed" monday sunday
      return 0
      ;;
    --currency)
      _kavo_add_matching "$typed" EUR USD GBP CHF JPY
      return 0
      ;;
    --bill-step)
      _kavo_add_matching "$typed" 5m 6m 10m 15m 30m 1h
      return 0
      ;;
    --output)
      # shellcheck disable=SC2207  # file names, one per line
      COMPREPLY=($(compgen -f -- "$typed"))
      return 0
      ;;
    --title | --rate)
      return 0
      ;;
  esac
  case $typed in
    +*) _kavo_add_tags "$typed" + ;;
    # shellcheck disable=SC2086  # word lists, split on purpose
    :*) _kavo_add_matching "$typed" $_kavo_report_periods ;;
    # shellcheck disable=SC2086
    -*) _kavo_add_matching "$typed" $_kavo_report_options ;;
  esac
  # Readline replaces only the text after the last ":" of the word.
  if [[ $typed == *:* && $COMP_WORDBREAKS == *:* ]]; then
    local before=${typed%:*}: i
    for i in "${!COMPREPLY[@]}"; do
      COMPREPLY[i]=${COMPREPLY[i]#"$before"}
    done
  fi
  return 0
}

complete -F _kavo_report kavo-report
