# bash completion for kavo                                   -*- shell-script -*-
#
# Installed as share/bash-completion/completions/kavo, where bash-completion
# loads it on demand; it can also be sourced directly from ~/.bashrc. It uses
# only bash's own completion variables, so bash-completion is not required.

# The operation words, as kavo's command table has them (a test keeps the two
# in step).
_kavo_operations="add archive config cont delete detail end fuzzyparse help list ls mod modify remove start status stop switch tags"

# config: the sub-commands, and the settings that take a value.
_kavo_config_words="list reset dbpath"
_kavo_config_keys="dbdir= dbname= dbarchname= roundto="

# list and ls: the period and numbering keywords.
_kavo_list_keywords=":day :week :month :year :ids"

# Prints the word under the cursor as the user typed it. Readline splits words
# at ":" and "=" (COMP_WORDBREAKS), so "dbdir=" arrives as "dbdir" and "=";
# the text before the cursor back to the last blank puts them together again.
_kavo_typed_word() {
  local word=${COMP_WORDS[COMP_CWORD]}
  if [[ -n ${COMP_LINE+set} ]]; then
    local line=${COMP_LINE:0:${COMP_POINT:-${#COMP_LINE}}}
    local typed=${line##*[[:space:]]}
    if [[ $typed == *"$word" ]]; then
      word=$typed
    fi
  fi
  printf '%s' "$word"
}

# Adds to COMPREPLY each of the remaining arguments that starts with $1.
_kavo_add_matching() {
  local typed=$1 candidate
  shift
  for candidate in "$@"; do
    if [[ $candidate == "$typed"* ]]; then
      COMPREPLY+=("$candidate")
    fi
  done
}

# Adds the tags in use, each after the lead character $2 ("+" or "-").
_kavo_add_tags() {
  local typed=$1 lead=$2 tag
  local -a tags
  mapfile -t tags < <(command kavo tags 2>/dev/null)
  for tag in "${tags[@]}"; do
    [[ -n $tag ]] || continue
    if [[ $lead$tag == "$typed"* ]]; then
      COMPREPLY+=("$(printf '%q' "$lead$tag")")
    fi
  done
}

_kavo() {
  COMPREPLY=()
  local typed
  typed=$(_kavo_typed_word)

  if ((COMP_CWORD == 1)); then
    # shellcheck disable=SC2086  # a word list, split on purpose
    _kavo_add_matching "$typed" $_kavo_operations
    return 0
  fi

  local op=${COMP_WORDS[1]}
  case $op in
    start | switch | cont | add | list | ls | archive | modify | mod)
      if [[ $typed == +* ]]; then
        _kavo_add_tags "$typed" +
      elif [[ $typed == -* && ($op == modify || $op == mod) ]]; then
        _kavo_add_tags "$typed" -
      fi
      ;;
  esac
  case $op in
    config)
      if [[ $typed == dbdir=* ]]; then
        local dir
        while IFS= read -r dir; do
          COMPREPLY+=("dbdir=$dir/")
        done < <(compgen -d -- "${typed#dbdir=}")
        compopt -o nospace 2>/dev/null
      elif [[ $typed != *=* ]]; then
        # shellcheck disable=SC2086
        _kavo_add_matching "$typed" $_kavo_config_words $_kavo_config_keys
        if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
          compopt -o nospace 2>/dev/null
        fi
      fi
      ;;
    list | ls)
      if [[ $typed == :* ]]; then
        # shellcheck disable=SC2086
        _kavo_add_matching "$typed" $_kavo_list_keywords
      fi
      ;;
    stop | end | switch)
      if [[ $typed == @* ]]; then
        _kavo_add_matching "$typed" @all
      fi
      ;;
    help)
      if ((COMP_CWORD == 2)); then
        _kavo_add_matching "$typed" formats
      fi
      ;;
  esac

  # Readline replaces only the text after the last word-break character
  # (":" and "=" among them), keeping a break at "@" or "$" in that text; so
  # drop what lies before it from every candidate.
  local i=${#typed} c
  while ((i > 0)); do
    c=${typed:i-1:1}
    if [[ $COMP_WORDBREAKS == *"$c"* ]]; then
      if [[ $c == '@' || $c == '$' ]]; then
        ((i--))
      fi
      break
    fi
    ((i--))
  done
  local before=${typed:0:i}
  if [[ -n $before ]]; then
    for i in "${!COMPREPLY[@]}"; do
      COMPREPLY[i]=${COMPREPLY[i]#"$before"}
    done
  fi
  return 0
}

complete -F _kavo kavo
