#!/usr/bin/env bash
# Fills an empty kavo configuration home with a fixed month of entries,
# January 2025 in Europe/Berlin, for the browser check and the README's
# screenshot of kavo-report's page.
# Usage: report_history.sh KAVO_BINARY CONFIG_HOME
set -euo pipefail
kavo=${1:?usage: $0 KAVO_BINARY CONFIG_HOME}
home=${2:?usage: $0 KAVO_BINARY CONFIG_HOME}
export XDG_CONFIG_HOME=$home HOME=$home TZ=Europe/Berlin

add() {  # add DAY START_HOUR START_MINUTE END_HOUR END_MINUTE TAG...
  local date tags=("${@:6}")
  date=$(printf '01/%02d/2025' "$1")
  "$kavo" add "$date $(printf '%02d:%02d' "$2" "$3")-$date $(printf '%02d:%02d' "$4" "$5")" \
    "${tags[@]/#/+}" >/dev/null
}

clients=(acme hooli wonka)
for day in $(seq 1 31); do
  weekday=$(date -u -d "2025-01-$(printf %02d "$day")" +%u)  # 1 = Monday
  client=${clients[$((day % 3))]}
  if ((weekday <= 5)); then
    add "$day" 8 $((30 + day % 4 * 5)) 12 $((10 + day % 5 * 10)) "$client" development
    add "$day" 13 0 $((15 + day % 3)) $((day % 2 * 30 + 5)) "$client"
    if ((weekday == 2)); then add "$day" 17 0 17 45 meeting "$client"; fi
    if ((weekday == 5)); then add "$day" 16 0 16 50 review; fi
  elif ((weekday == 6 && day % 2 == 0)); then
    add "$day" 10 0 11 20 admin
  fi
done
