#!/usr/bin/env bash
# How much kavo's start-up costs beyond the exec itself: `kavo help` and
# `kavo status` against a static C program that does nothing, each run
# from tmpfs with the configuration and both databases on tmpfs too.
#
#   bench/startup.sh KAVO [KAVO...]     several binaries: before and after
#
# STARTUP_RUNS (default 2000) runs per command, STARTUP_ROUNDS (default 3)
# rounds of all commands, so that a change of load on the machine shows as
# rounds that disagree instead of hiding in one figure. Without hyperfine or
# a static C link it says so and exits 0, so `make bench` goes on.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 KAVO [KAVO...]" >&2
  exit 2
fi
runs=${STARTUP_RUNS:-2000}
rounds=${STARTUP_ROUNDS:-3}
if ! command -v hyperfine >/dev/null 2>&1; then
  echo "startup: hyperfine not found, skipped"
  exit 0
fi

base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/kavo-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf 'int main(void) { return 0; }\n' >"$work/nop.c"
if ! "${CC:-cc}" -O2 -static -o "$work/nop" "$work/nop.c" 2>/dev/null; then
  echo "startup: cannot link a static C program, skipped"
  exit 0
fi

# Every binary is copied to the same place, so all are mapped in alike: one
# that the linker has just written can take 0.1 ms longer to start than a
# copy of it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
commands=("'$work/nop'")
names=("nop")
i=0
for kavo in "$@"; do
  i=$((i + 1))
  cp "$kavo" "$work/kavo$i"
  # The first run creates the configuration and the databases; the
  # measured ones find them in place.
  "$work/kavo$i" status >/dev/null
  for op in help status; do
    commands+=("'$work/kavo$i' $op")
    names+=("$kavo $op")
  done
done

echo "start-up on $(df --output=fstype "$work" | tail -1) in $work, $runs runs per command"
for round in $(seq 1 "$rounds"); do
  if ! hyperfine -N --style none --warmup 100 --runs "$runs" --export-csv "$work/times.csv" \
    "${commands[@]}" >/dev/null 2>"$work/hyperfine.err"; then
    cat "$work/hyperfine.err" >&2
    exit 1
  fi
  echo "round $round: median and min, then each above nop's"
  # CSV columns: command,mean,stddev,median,user,system,min,max (seconds).
  tail -n +2 "$work/times.csv" | cut -d, -f4,7 | paste -d, - <(printf '%s\n' "${names[@]}") |
    awk -F, 'NR == 1 { nop = $1; nopmin = $2 }
             { printf "  %-36s %6.3f %6.3f ms   %+6.3f %+6.3f ms\n", $3, $1 * 1000, $2 * 1000,
                      ($1 - nop) * 1000, ($2 - nopmin) * 1000 }'
done
