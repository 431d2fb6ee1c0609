#!/usr/bin/env bash
# The readers of outside input under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer: builds the harnesses of fuzz/ with clang in
# build-fuzz (only the GUI-free libraries they need) and runs each from its
# seeds (fuzz/corpus/<name>) for a fixed time with the input size that
# fuzz/harnesses.txt gives it. Fails on a crash, a leak, undefined
# behaviour, a time-out or memory beyond the limit in any harness; the
# input that did it is kept in build-fuzz/artifacts.
#
#   scripts/test-fuzz.sh [NAME...]      only these harnesses
#   FUZZ_SECONDS=N                      per harness (default 8)
#   FUZZ_RUNS=N                         a number of runs instead of a time
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${FUZZ_SECONDS:-8}
t0=$SECONDS
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DSUITE_GUI=OFF -DSUITE_SANITIZE=ON -DSUITE_FUZZ=ON -DSUITE_SKIP=bench >/dev/null
targets=(suite_fuzzers)
if (($#)); then
  targets=()
  for name in "$@"; do targets+=("fuzz_$name"); done
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
echo "--- fuzz build: $((SECONDS - t0)) s"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/artifacts build-fuzz/logs
failed=()
while read -r name maxlen _; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  if (($#)) && [[ " $* " != *" $name "* ]]; then continue; fi
  work=build-fuzz/corpus/$name
  rm -rf "$work" && mkdir -p "$work"
  budget=(-max_total_time="$seconds")
  [[ -n "${FUZZ_RUNS:-}" ]] && budget=(-runs="$FUZZ_RUNS")
  t1=$SECONDS
  if build-fuzz/fuzz/fuzz_"$name" "${budget[@]}" -max_len="$maxlen" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$name"- \
      "$work" fuzz/corpus/"$name" >build-fuzz/logs/"$name".log 2>&1; then
    stats=$(grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' build-fuzz/logs/"$name".log |
      sed 's/stat:://' | tr '\n' ' ')
    cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' build-fuzz/logs/"$name".log | tail -1)
    echo "--- $name: ok in $((SECONDS - t1)) s, $stats$cov"
  else
    echo "--- $name: FAILED (build-fuzz/logs/$name.log)"
    grep -E 'ERROR:|runtime error|property does not hold|SUMMARY' build-fuzz/logs/"$name".log | head -5 || true
    failed+=("$name")
  fi
done <fuzz/harnesses.txt
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
