#!/usr/bin/env bash
# The GUI-free tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# Only what those tests need is built (target suite_core_tests: their
# programs and what they depend on), no programs, benches or tools besides.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
t0=$SECONDS
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_GUI=OFF -DSUITE_SANITIZE=ON \
  -DSUITE_SKIP=bench >/dev/null
cmake --build build-asan -j "$(nproc)" --target suite_core_tests
echo "--- sanitizer build: $((SECONDS - t0)) s"
t0=$SECONDS
cd build-asan
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
ctest --output-on-failure -j 2 -L core
echo "--- sanitizer tests: $((SECONDS - t0)) s"
