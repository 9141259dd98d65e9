#!/usr/bin/env bash
# Makes the two peer files the import tests read, so that the tests never
# need the peers themselves:
#   timewarrior-export.json  what Timewarrior's own `timew export` prints
#                            for 3,000 intervals tracked with `timew track`
#                            (and one left running), in a throwaway database;
#   timewarrior-totals.txt   Timewarrior's own `timew summary` total per tag;
#   watson-frames.json       a Watson frames file of 1,200 frames, written
#                            from the format's description.
# The intervals are pseudo-random but fixed (the seed below), so running the
# script again gives the same files. Needs timew (Debian timewarrior).
# Usage: make_fixtures.sh [OUT_DIR]   (default: this script's directory)
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")" && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TIMEWARRIORDB=$work/timew TZ=UTC
mkdir -p "$TIMEWARRIORDB/data"
: >"$TIMEWARRIORDB/timewarrior.cfg"

tags=(work meeting review lunch "client a" "Küche" "日本語" "emoji 🚀" support)
RANDOM=4242
t=$(date -u -d 2023-01-02T08:00:00Z +%s)
stamp() { date -u -d "@$1" +%Y-%m-%dT%H:%M:%SZ; }
for ((i = 0; i < 3000; i++)); do
  len=$(((RANDOM % 12 + 1) * 900 + RANDOM % 60))
  gap=$(((RANDOM % 8) * 1800 + RANDOM % 300 + 60))
  picked=()
  n=$((RANDOM % 4))
  for ((k = 0; k < n; k++)); do picked+=("${tags[RANDOM % ${#tags[@]}]}"); done
  if ((i == 1500)); then picked=(a b c d e f g h i j k l); fi
  timew track "$(stamp "$t")" - "$(stamp $((t + len)))" "${picked[@]}" :yes >/dev/null
  if ((i % 250 == 7)); then timew annotate @1 "note $i" >/dev/null; fi
  t=$((t + len + gap))
done

{
  for tag in "${tags[@]}" a; do
    total=$(timew summary 2023-01-01 - 2025-01-01 "$tag" :yes | awk 'NF == 1 && $1 ~ /^[0-9]+:[0-9][0-9]:[0-9][0-9]$/ {v=$1} END {print v}')
    printf '%s\t%s\n' "$tag" "$total"
  done
} >"$out/timewarrior-totals.txt"
# Left running: an interval without an end. Its start is after every
# summary above, so the totals count finished intervals only.
timew start "$(stamp "$t")" work "client a" :yes >/dev/null
timew export >"$out/timewarrior-export.json"

# Watson: [start, stop, project, id, tags, updated_at], oldest first.
RANDOM=777
projects=(kavo "house work" "Übersetzung" infra)
wtags=(bug feature "code review" "café" docs)
t=$(date -u -d 2024-02-01T07:00:00Z +%s)
{
  printf '['
  for ((i = 0; i < 1200; i++)); do
    len=$(((RANDOM % 16 + 1) * 600 + RANDOM % 60))
    gap=$(((RANDOM % 6) * 1200 + 120))
    p=${projects[RANDOM % ${#projects[@]}]}
    n=$((RANDOM % 3))
    tl=""
    first=$((RANDOM % ${#wtags[@]}))
    for ((k = 0; k < n; k++)); do
      tl+="${tl:+, }\"${wtags[(first + k) % ${#wtags[@]}]}\""
    done
    id=$(printf '%08x%08x%08x%08x' $((RANDOM * 32768 + RANDOM)) $((RANDOM * 32768 + RANDOM)) \
      $((RANDOM * 32768 + RANDOM)) $((i + 1)))
    ((i > 0)) && printf ','
    printf '\n    [\n        %d,\n        %d,\n        "%s",\n        "%s",\n        [%s],\n        %d\n    ]' \
      "$t" $((t + len)) "$p" "$id" "$tl" $((t + len + 30))
    t=$((t + len + gap))
  done
  printf '\n]'
} >"$out/watson-frames.json"
