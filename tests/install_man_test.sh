#!/usr/bin/env bash
# Renders the man page the way man does and fails on any warning or error
# that groff reports, then checks that the sections a reader looks for are
# there. Exits 77 (skipped) when groff is not installed.
# Usage: install_man_test.sh PAGE [SECTION ...]   (default: kavo(1)'s sections)
set -u
page=${1:?usage: $0 PAGE [SECTION ...]}
shift
sections=("$@")
if ((${#sections[@]} == 0)); then
  sections=(NAME SYNOPSIS DESCRIPTION OPERATIONS "TIME FORMATS" FILES ENVIRONMENT "EXIT STATUS"
    EXAMPLES)
fi
if ! command -v groff >/dev/null 2>&1; then
  echo "groff not installed (apt-get install groff-base)"
  exit 77
fi
if [[ ! -s $page ]]; then
  echo "FAIL: $page missing or empty"
  exit 1
fi

messages=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1 >/dev/null)
status=$?
if [[ $status -ne 0 || -n $messages ]]; then
  printf '%s\n' "$messages"
  echo "FAIL: groff reported problems in $page (exit $status)"
  exit 1
fi

text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
for section in "${sections[@]}"; do
  if ! grep -qx "$section" <<<"$text"; then
    echo "FAIL: section $section missing"
    exit 1
  fi
done
echo "man page renders without warnings"
