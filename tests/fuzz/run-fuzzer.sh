#!/usr/bin/env bash
# One libFuzzer run, as ctest runs it in the fuzz tree (label fuzzing, test preset fuzzing, with
# the fuzz preset's sanitizer options): FUZZER for FUZZ_SECONDS (default 60) on a scratch copy of
# its committed corpus, judged by scripts/fuzz-verdict. The inputs of a finding are left in
# WORK_DIR/crashes/, the output in WORK_DIR/logs/NAME.log. Exits 0 for a clean run, 1 for a
# finding, 2 for a set-up fault (a sanitizer that could not symbolize), which is no finding.
# Usage: run-fuzzer.sh NAME FUZZER CORPUS WORK_DIR
set -euo pipefail
name=$1 fuzzer=$2 corpus=$3 work=$4
seconds=${FUZZ_SECONDS:-60}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work/corpus/$name"
mkdir -p "$work/corpus/$name" "$work/crashes" "$work/logs"
cp -r "$corpus/." "$work/corpus/$name/"
log=$work/logs/$name.log
status=0
# Bounded even if the fuzzer itself hangs on its way out.
timeout $((seconds + 120)) "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$work/crashes/$name-" \
  "$work/corpus/$name" "$corpus" >"$log" 2>&1 || status=$?
verdict=0
"$source_dir/scripts/fuzz-verdict" "$name" "$status" "$log" || verdict=$?
case $verdict in
  0) echo "$name: $(grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" | tr -s ' ' | tr '\n' ' ')" ;;
  2) ;;
  *) tail -n 40 "$log" ;;
esac
exit "$verdict"
