#!/usr/bin/env bash
# Configures and builds the suite into build/ (programs in build/bin).
#     scripts/build.sh              everything: programs, tests, benchmarks
#     scripts/build.sh TARGET...    only those targets and what they need
#                                   (the run command builds suite_programs)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j "$(nproc)" "${targets[@]}"
