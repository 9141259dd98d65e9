# Sourced by the bash completion tests: drives a completion function the
# way bash calls it and counts what matches.
passes=0
failures=0

# check_completion FUNCTION LINE EXPECTED WORD...: LINE is the text before
# the cursor, EXPECTED the sorted candidates joined by blanks, the WORDs are
# COMP_WORDS as bash splits LINE (the last one is under the cursor).
check_completion() {
  local fn=$1 line=$2 expected=$3
  shift 3
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  if [[ $got == "$expected" ]]; then
    passes=$((passes + 1))
  else
    echo "FAIL: '$line': expected [$expected], got [$got]"
    failures=$((failures + 1))
  fi
}
