#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test. The
# GUI-free tests go first; the GUI tests (engine and whole-program tests,
# mostly waiting on their windows and the simulator) run more at a time:
# on a busy 2-core machine the GUI tests took 114 s two at a time, 84 s
# three at a time and 66-81 s four at a time; three is kept as the reliable
# choice for fresh CI machines.
# The desktop tests (label "desktop": xfwm4 and mutter sessions of their
# own, with the browser on them) run last, two at a time.
# SUITE_TEST_JOBS / SUITE_GUI_TEST_JOBS / SUITE_DESKTOP_TEST_JOBS change how
# many run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$SECONDS
scripts/install-deps.sh
echo "--- dependencies: $((SECONDS - t0)) s"
t0=$SECONDS
scripts/build.sh
echo "--- build: $((SECONDS - t0)) s"
cd build
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
status=0
t0=$SECONDS
ctest --output-on-failure -j "${SUITE_TEST_JOBS:-2}" -LE gui || status=1
echo "--- GUI-free tests: $((SECONDS - t0)) s"
t0=$SECONDS
ctest --output-on-failure -j "${SUITE_GUI_TEST_JOBS:-3}" -L gui -LE desktop || status=1
echo "--- GUI tests: $((SECONDS - t0)) s"
t0=$SECONDS
ctest --output-on-failure -j "${SUITE_DESKTOP_TEST_JOBS:-2}" -L desktop || status=1
echo "--- desktop tests: $((SECONDS - t0)) s"
exit $status
