#!/usr/bin/env bash
# Long fuzz run: every libFuzzer target of the native-fuzz preset, several
# processes per target side by side, each for the given number of seconds.
# New inputs collect in build/native-fuzz/fuzz-work/<target>; crashes, logs
# and the summary go to build/native-fuzz/fuzz-long/.
#
#   scripts/fuzz.sh [seconds per process, default 600] [processes per target, default 2]
#
# Exits non-zero when any process found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
procs=${2:-2}

cmake --preset native-fuzz >/dev/null
cmake --build --preset native-fuzz
bin=build/native-fuzz/bin
out=build/native-fuzz/fuzz-long
rm -rf "$out"
mkdir -p "$out"

pids=()
names=()
for exe in "$bin"/fuzz_*; do
  name=${exe##*/fuzz_}
  work=build/native-fuzz/fuzz-work/$name
  mkdir -p "$work"
  n=$procs
  [ "$name" = generate ] && n=$((procs * 2)) # the slowest and the widest
  for p in $(seq 1 "$n"); do
    "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -seed="$p" \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$out/$name-$p-" \
      "$work" "tests/fuzz/corpus/$name" >"$out/$name.$p.log" 2>&1 &
    pids+=($!)
    names+=("$name.$p")
  done
done

status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "FAULT in ${names[$i]}: see $out/${names[$i]}.log" >&2
    status=1
  fi
done

total=0
{
  for log in "$out"/*.log; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    runs=${runs:-0}
    total=$((total + runs))
    printf '%-20s %12d executions\n' "$(basename "$log" .log)" "$runs"
  done
  printf '%-20s %12d executions in %d s per process\n' total "$total" "$seconds"
} | tee "$out/summary.txt"
exit $status
