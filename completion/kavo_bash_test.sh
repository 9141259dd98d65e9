#!/usr/bin/env bash
# Drives the bash completion function the way bash calls it: COMP_WORDS split
# at blanks and at the word-break characters (":" "=" "@" ...), COMP_CWORD,
# COMP_LINE and COMP_POINT, then compares COMPREPLY with what readline should
# insert. A stub kavo first on PATH stands for `kavo tags`.
# Usage: kavo_bash_test.sh SOURCE_DIR
set -u
source_dir=${1:?usage: $0 SOURCE_DIR}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/dirs/alpha" "$work/dirs/beta"
: >"$work/dirs/afile"
cat >"$work/bin/kavo" <<'EOF'
#!/bin/sh
if [ "$1" = tags ]; then cat "$STUB_TAGS_FILE"; fi
EOF
chmod +x "$work/bin/kavo"
PATH="$work/bin:$PATH"
export STUB_TAGS_FILE="$work/tags"
printf '%s\n' meeting review work >"$STUB_TAGS_FILE"

# shellcheck source=kavo.bash
source "$source_dir/completion/kavo.bash" || exit 1
if [[ $(complete -p kavo 2>/dev/null) != "complete -F _kavo kavo" ]]; then
  echo "FAIL: kavo.bash does not register _kavo for kavo"
  exit 1
fi

# shellcheck source=completion_check.sh
source "$source_dir/completion/completion_check.sh" || exit 1
check() { check_completion _kavo "$@"; }

all_ops="add archive config cont delete detail end fuzzyparse help list ls mod modify remove start status stop switch tags"

# Operation words.
check "kavo " "$all_ops" kavo ""
check "kavo s" "start status stop switch" kavo s
check "kavo sw" "switch" kavo sw
check "kavo mo" "mod modify" kavo mo
check "kavo x" "" kavo x
check "kavo Sta" "" kavo Sta

# Tags after +, for the operations that take them; - removes in modify.
check "kavo start +" "+meeting +review +work" kavo start +
check "kavo start 9:00 +w" "+work" kavo start 9 : 00 +w
check "kavo switch +re" "+review" kavo switch +re
check "kavo list :week +m" "+meeting" kavo list : week +m
check "kavo archive +" "+meeting +review +work" kavo archive +
check "kavo mod @3 -m" "-meeting" kavo mod @ 3 -m
check "kavo add -" "" kavo add -
check "kavo stop +" "" kavo stop +
check "kavo start +x" "" kavo start +x

# config: sub-commands and setting keys; dbdir= takes a directory.
check "kavo config " "dbarchname= dbdir= dbname= dbpath list reset roundto=" kavo config ""
check "kavo config db" "dbarchname= dbdir= dbname= dbpath" kavo config db
check "kavo config r" "reset roundto=" kavo config r
check "kavo config list ro" "roundto=" kavo config list ro
check "kavo config roundto=" "" kavo config roundto =
check "kavo config roundto=1" "" kavo config roundto = 1
check "kavo config dbdir=$work/dirs/a" "$work/dirs/alpha/" kavo config dbdir = "$work/dirs/a"
check "kavo config dbdir=$work/dirs/" "$work/dirs/alpha/ $work/dirs/beta/" kavo config dbdir = "$work/dirs/"

# list and ls: the : keywords. Readline replaces only what follows the ":".
check "kavo list :" "day ids month week year" kavo list :
check "kavo ls :we" "week" kavo ls : we
check "kavo list :m" "month" kavo list : m
check "kavo list :ids :y" "year" kavo list : ids : y
check "kavo list d" "" kavo list d

# @all for the operations that stop timers, formats for help.
check "kavo stop @" "@all" kavo stop @
check "kavo end @a" "@all" kavo end @ a
check "kavo switch @" "@all" kavo switch @
check "kavo delete @" "" kavo delete @
check "kavo help " "formats" kavo help ""
check "kavo help formats " "" kavo help formats ""

# A tag holding a blank comes back quoted; without tags nothing is offered.
printf '%s\n' 'client a' >"$STUB_TAGS_FILE"
check "kavo start +c" '+client\ a' kavo start +c
: >"$STUB_TAGS_FILE"
check "kavo start +" "" kavo start +

# Without COMP_LINE (a caller that sets only COMP_WORDS) the word alone counts.
unset COMP_LINE COMP_POINT
COMP_WORDS=(kavo st)
COMP_CWORD=1
COMPREPLY=()
_kavo kavo st kavo
got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
if [[ $got == "start status stop" ]]; then
  passes=$((passes + 1))
else
  echo "FAIL: without COMP_LINE: got [$got]"
  failures=$((failures + 1))
fi

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
