#!/usr/bin/env bash
# Fuzzes each harness of fuzz/ (or the ones named) for the given number of seconds, default 60,
# with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer, in a clang tree of its
# own (build-fuzz). Each starts from its seed corpus (fuzz/corpus/<name>) and keeps what it
# learns in build-fuzz/corpus/<name>; an input that breaks a harness is saved as
# build-fuzz/findings/<name>-crash-... and makes the script fail at the end.
#
#   scripts/fuzz.sh [seconds] [harness...]
#
# VEXO_FUZZ_JOBS sets the build's parallelism (default: every core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
"$top/scripts/setup.sh"

dir=$top/build-fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DVEXO_FUZZ=ON -DVEXO_TESTS=OFF >/dev/null
cmake --build "$dir" -j "${VEXO_FUZZ_JOBS:-$(nproc)}" --target vexo_fuzzers

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for c in "$top"/fuzz/corpus/*/; do names+=("$(basename "$c")"); done
fi
mkdir -p "$dir/findings" "$dir/scratch"
failed=()
for n in "${names[@]}"; do
  mkdir -p "$dir/corpus/$n"
  log=$dir/findings/$n.log
  status=0
  VEXO_SCRATCH=$dir/scratch "$dir/fuzz/fuzz_$n" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$n-" "$dir/corpus/$n" "$top/fuzz/corpus/$n" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "$n: ${runs:-?} runs, nothing found"
  else
    echo "$n: FOUND a fault after ${runs:-?} runs (exit $status); see $log"
    failed+=("$n")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "faults found by: ${failed[*]}"; exit 1; }
