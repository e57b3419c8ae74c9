#!/usr/bin/env bash
# Runs the fuzz targets of a build for a bounded time each, in turn:
#   fuzz/run.sh <build dir> [seconds, default 120] [target...]
# Without targets, every one with seeds in fuzz/corpus/. Each starts from
# its committed seeds, copied into <build dir>/corpus/<target>/, where the
# inputs it finds are kept for the next run. A failing input is left as
# <build dir>/artifacts/<target>-crash-* (or -timeout-, -oom-); the script
# runs the other targets and then fails, naming the ones that failed.
# Inputs are as long as the largest seed unless the target is named below;
# those start at their full length, since libFuzzer's length control would
# otherwise hold them at the largest seed.
set -uo pipefail
build_dir=${1:?build dir}
seconds=${2:-120}
shift $(($# < 2 ? $# : 2))
seeds=$(cd "$(dirname "$0")" && pwd)/corpus

# A whole RTCM 3 frame: a 1023-byte payload, its head and CRC; for the
# converter, its settings line and a few full-size frames of one epoch.
declare -A max_len=([rtcm_messages_fuzzer]=1029 [rtcm_converter_fuzzer]=4096)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$seeds"/*/; do targets+=("$(basename "$d")"); done
fi

mkdir -p "$build_dir/artifacts" "$build_dir/logs"
failed=()
for t in "${targets[@]}"; do
  work=$build_dir/corpus/$t
  mkdir -p "$work"
  cp -n "$seeds/$t"/* "$work"/
  echo "fuzz: $t for ${seconds}s"
  len=()
  [ -n "${max_len[$t]:-}" ] && len=(-max_len="${max_len[$t]}" -len_control=0)
  if ! "$build_dir/fuzz/$t" "$work" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "${len[@]}" \
      -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$t-" >"$build_dir/logs/$t.log" 2>&1; then
    failed+=("$t")
    tail -n 40 "$build_dir/logs/$t.log"
  fi
  grep -h 'DONE' "$build_dir/logs/$t.log" | sed 's/^/  /'
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (inputs in $build_dir/artifacts, logs in $build_dir/logs)" >&2
  exit 1
fi
