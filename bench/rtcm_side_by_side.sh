#!/usr/bin/env bash
# RTCM 3 decoding beside convbin (Debian package rtklib), one thread each, on
# the same input: the station capture repeated (600 times, 29.3 MB). Prints
# rtcm_decode_rate's three depths, convbin's rate (RTCM 3 to RINEX
# observation and navigation files) and each depth's ratio to it; best of
# RUNS for both, in MB per second of CPU time (steadier than wall time on a
# shared machine).
#   bench/rtcm_side_by_side.sh [build dir, default build/release]
# Settings: REPEATS (600), RUNS (3), CAPTURE_TIME. Run from the repository root.
set -euo pipefail
build=${1:-build/release}
repeats=${REPEATS:-600}
runs=${RUNS:-3}
command -v convbin >/dev/null || { echo "convbin not found (apt-get install rtklib)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ours=$("$build/bench/rtcm_decode_rate" "$repeats" "$runs" "$work/in.rtcm3")
echo "$ours"

# convbin needs a rough time for the GPS week of the stream: the capture's
# own (its Galileo and BeiDou ephemerides give the week, its MSM epochs the
# time of day); CAPTURE_TIME overrides it for another file.
# Its CPU time (user + system), as the other side counts it.
capture_time=${CAPTURE_TIME:-"2026/07/05 16:38:21"}
best=0
for _ in $(seq "$runs"); do
  /usr/bin/time -o "$work/cpu" -f "%U %S" convbin -r rtcm3 -tr "${capture_time% *}" "${capture_time#* }" -d "$work" \
    "$work/in.rtcm3" >/dev/null 2>&1
  cpu=$(awk '{print $1 + $2}' "$work/cpu")
  best=$(echo "m = $(stat -c %s "$work/in.rtcm3") / 1000000 / $cpu; if (m > $best) m else $best" | bc -l)
done
printf '%-22s %10.1f MB/s\n' convbin "$best"
awk -v cb="$best" '/ MB\/s/ { split($0, a, / +[0-9.]+ MB\/s/); match($0, /[0-9.]+ MB\/s/);
  printf "%-22s %10.1fx convbin\n", a[1], substr($0, RSTART, RLENGTH - 5) / cb }' <<<"$ours"
