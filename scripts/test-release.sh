#!/usr/bin/env bash
# The checks of the Debian release this runs on, as a newcomer's machine of
# that release would see them (CI runs it inside a Debian 13 chroot made by
# scripts/debian13.sh, after the Debian 12 phases on the machine itself):
#   1. the README's run command, unattended: the simulator and the five
#      roads (exam judged, upload, page functions, signed update installed)
#   2. the whole build (tests, benchmarks) and the GUI-free tests; with
#      SUITE_RELEASE_TESTS=all the README's test command instead (every
#      test, GUI and desktop tests included)
#   3. the package built for this release, lintian of this release clean,
#      installed, checked and purged
# Prints how long each step took; every step runs even when one fails.
set -uo pipefail
cd "$(dirname "$0")/.."
release=$(. /etc/os-release && echo "${PRETTY_NAME:-unknown}")
echo "test-release: $release, Qt $(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo '(not installed yet)')"
status=0
step() {
  local name=$1 t0=$SECONDS rc=0
  shift
  echo "--- $name"
  "$@" || rc=$?
  echo "--- $name: $((SECONDS - t0)) s, $([ "$rc" -eq 0 ] && echo passed || echo "FAILED ($rc)")"
  [ "$rc" -eq 0 ] || status=1
}
gui_free_tests() {
  scripts/build.sh &&
    (cd build && QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
      ctest --output-on-failure -j "${SUITE_TEST_JOBS:-2}" -LE gui)
}
step "run command (five roads)" env DEMO_HEADLESS=1 scripts/run-demo.sh
if [ "${SUITE_RELEASE_TESTS:-}" = all ]; then
  step "test command" scripts/test.sh
else
  step "build and GUI-free tests" gui_free_tests
fi
step "package" scripts/test-package.sh build
exit $status
