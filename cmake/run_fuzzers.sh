#!/usr/bin/env bash
# Runs each fuzz target of a build folder for a bounded time on a copy of
# its corpus, so the committed corpus never changes. A crashing, leaking,
# hanging or memory-hungry input is kept in BUILD/artifacts/NAME/ (libFuzzer
# names it crash-..., leak-..., timeout-... or oom-...); once the fault is
# fixed, the input goes to fuzz/corpus/NAME/ and `make test` replays it.
# Usage: run_fuzzers.sh BUILD SECONDS
set -euo pipefail
build=${1:?usage: $0 BUILD SECONDS}
seconds=${2:?usage: $0 BUILD SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
artifacts=$(cd "$build" && pwd)/artifacts
status=0
# Inputs written after this stamp are this run's findings.
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
mkdir -p "$artifacts"
shopt -s nullglob
targets=("$build"/fuzz/*_fuzz)
((${#targets[@]})) || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
for target in "${targets[@]}"; do
  name=$(basename "$target")
  work=$(mktemp -d)
  mkdir -p "$artifacts/$name"
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/"; fi
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts/$name/" "$work" 2>"$work.log"; then
    tail -n 60 "$work.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work.log" || true
  fi
  rm -rf "$work" "$work.log"
done
found=$(find "$artifacts" -type f -newer "$stamp" | sort)
if [ -n "$found" ]; then
  echo "== inputs kept from this run (add each to fuzz/corpus/NAME/ once fixed):"
  echo "$found" | sed 's/^/  /'
else
  echo "== no crashing input found; inputs kept by earlier runs stay in $artifacts/"
fi
exit $status
