#!/usr/bin/env bash
# Drives the bash completion of kavo-export, kavo-import and kavo-sync the way bash
# calls it (COMP_WORDS split at blanks and ":", COMP_CWORD, COMP_LINE,
# COMP_POINT) and compares COMPREPLY with what readline should insert. A
# stub kavo first on PATH stands for `kavo tags`.
# Usage: companions_bash_test.sh SOURCE_DIR
set -u
source_dir=${1:?usage: $0 SOURCE_DIR}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files"
: >"$work/files/backup.json"
: >"$work/files/frames"
printf '#!/bin/sh\n[ "$1" = tags ] && printf "%%s\\n" work "client a" review\n' >"$work/bin/kavo"
chmod +x "$work/bin/kavo"
PATH="$work/bin:$PATH"
cd "$work/files" || exit 1

for name in kavo-export kavo-import kavo-sync; do
  # shellcheck disable=SC1090
  source "$source_dir/completion/$name.bash" || exit 1
  fn=_${name//-/_}
  if [[ $(complete -p "$name" 2>/dev/null) != "complete -F $fn $name" ]]; then
    echo "FAIL: $name.bash does not register $fn for $name"
    exit 1
  fi
done

# shellcheck source=completion_check.sh
source "$source_dir/completion/completion_check.sh" || exit 1

check_completion _kavo_export "kavo-export --f" "--format" kavo-export --f
check_completion _kavo_export "kavo-export --a" "--all --archive" kavo-export --a
check_completion _kavo_export "kavo-export --format " "csv ical json timewarrior" kavo-export --format ""
check_completion _kavo_export "kavo-export --format t" "timewarrior" kavo-export --format t
check_completion _kavo_export "kavo-export --output b" "backup.json" kavo-export --output b
check_completion _kavo_export "kavo-export +" '+client\ a +review +work' kavo-export +
check_completion _kavo_export "kavo-export :week +w" "+work" kavo-export : week +w
check_completion _kavo_export "kavo-export :" "day month week year" kavo-export :
check_completion _kavo_export "kavo-export :m" "month" kavo-export : m
check_completion _kavo_export "kavo-export x" "" kavo-export x

check_completion _kavo_import "kavo-import --" "--dry-run --format --help" kavo-import --
check_completion _kavo_import "kavo-import --format " "json timewarrior watson" kavo-import --format ""
check_completion _kavo_import "kavo-import --format w" "watson" kavo-import --format w
check_completion _kavo_import "kavo-import f" "frames" kavo-import f
check_completion _kavo_import "kavo-import --dry-run " "backup.json frames" kavo-import --dry-run ""

mkdir -p "$work/files/hours.git"
check_completion _kavo_sync "kavo-sync " "--help init run status" kavo-sync ""
check_completion _kavo_sync "kavo-sync r" "run" kavo-sync r
check_completion _kavo_sync "kavo-sync run --" "--accept-empty --dry-run --help" kavo-sync run --
check_completion _kavo_sync "kavo-sync init h" "hours.git" kavo-sync init h
check_completion _kavo_sync "kavo-sync init x --" "--help --name" kavo-sync init x --
check_completion _kavo_sync "kavo-sync init x --name " "" kavo-sync init x --name ""

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
