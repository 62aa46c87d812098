#!/usr/bin/env bash
# Runs the fuzz targets side by side, each for as long as asked, at low priority, and reports
# how many inputs each ran and what it found.
#
#   scripts/fuzz.sh [seconds per target, default 300] [target ...]
#
# Targets: restock_code, request_framing (both by default). The corpus each run grows is kept
# in build/fuzz/corpus-<target> for the next run; findings are written to
# build/fuzz/finding-<target>-*; the full output is in build/fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
shift || true
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then targets=(restock_code request_framing); fi

if [ ! -f build/build.ninja ]; then cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build build --target fuzzers >/dev/null

pids=()
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus-$target"
  nice -n 19 "./build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/finding-$target-" "build/fuzz/corpus-$target" "fuzz/corpus/$target" \
    >"build/fuzz/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
total=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then verdict="no findings"; else verdict="FINDING (see build/fuzz/$target.log)"; failed=1; fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "build/fuzz/$target.log" | tail -1)
  runs="${runs:-0}"
  total=$((total + runs))
  echo "$target: $runs inputs in ${seconds}s, $verdict"
done
echo "total: $total inputs"
exit "$failed"
