#!/usr/bin/env bash
# Drives kavo-report's bash completion the way bash calls it (COMP_WORDS
# split at the word-break characters) and compares COMPREPLY with what
# readline should insert. A stub kavo first on PATH stands for `kavo tags`.
# Usage: kavo-report_bash_test.sh SOURCE_DIR
set -u
source_dir=${1:?usage: $0 SOURCE_DIR}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
printf '#!/bin/sh\n[ "$1" = tags ] && printf "%%s\\n" meeting review work\n' >"$work/bin/kavo"
chmod +x "$work/bin/kavo"
PATH="$work/bin:$PATH"

# shellcheck source=kavo-report.bash
source "$source_dir/completion/kavo-report.bash" || exit 1
if [[ $(complete -p kavo-report 2>/dev/null) != "complete -F _kavo_report kavo-report" ]]; then
  echo "FAIL: kavo-report.bash does not register _kavo_report"
  exit 1
fi

# shellcheck source=completion_check.sh
source "$source_dir/completion/completion_check.sh" || exit 1
check() { check_completion _kavo_report "$@"; }

check "kavo-report --" "--all --archive --ascii --bill-step --by --chart --currency --entries --format --help --keep-formulas --output --rate --split --title --week-start" kavo-report --
check "kavo-report --a" "--all --archive --ascii" kavo-report --a
check "kavo-report --w" "--week-start" kavo-report --w
check "kavo-report --week-start " "monday sunday" kavo-report --week-start ""
check "kavo-report --bill-step 1" "10m 15m 1h" kavo-report --bill-step 1
check "kavo-report --rate " "" kavo-report --rate ""
check "kavo-report --by " "day month tag week" kavo-report --by ""
check "kavo-report --by w" "week" kavo-report --by w
check "kavo-report --format " "csv html json svg text" kavo-report --format ""
check "kavo-report :" "day month week year" kavo-report :
check "kavo-report :m" "month" kavo-report : m
check "kavo-report :week +" "+meeting +review +work" kavo-report : week +
check "kavo-report +w" "+work" kavo-report +w
check "kavo-report x" "" kavo-report x

((failures == 0))
