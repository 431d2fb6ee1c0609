#!/usr/bin/env bash
# Installs what is missing, builds the suite, starts the academy simulator on
# loopback with the exam scenario and starts the exam client against it for a
# whole exam. With a display you take the exam yourself; without one a
# scripted learner takes it offscreen and the messages and the calls the
# simulator received are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

work=$(mktemp -d /tmp/academy-demo.XXXXXX)
build/bin/academy-sim --http-port 0 --https-port 0 --scenario sim/scenarios/exam.json \
  --state-dir "$work/sim" --ready-file "$work/ready" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.1; done
read -r http_port _ <"$work/ready"
echo "academy simulator on http://127.0.0.1:$http_port"

export PROVKA_HOME="$work/provka"
mkdir -p "$PROVKA_HOME"
launch="provka://learner01|shengji|exam-demo|127.0.0.1:$http_port/"
if [ -z "${DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
  export SUITE_PROMPT_LOG="$work/prompts.log" SUITE_PROMPT_ANSWERS="$work/answers"
  export PROVKA_AUTOPILOT="$PWD/scripts/demo-exam.pilot"
  printf 'ok\nok\n' >"$SUITE_PROMPT_ANSWERS"   # both submission questions
  echo "no display: a scripted learner takes the exam offscreen"
  timeout 120 build/bin/provka "$launch" 2>/dev/null && echo "exam client ended normally" || echo "exam client ended with $?"
  echo "--- what the client showed:"; cat "$SUITE_PROMPT_LOG" 2>/dev/null || true
else
  build/bin/provka "$launch" || true
fi
echo "--- calls the simulator received:"
curl -s "http://127.0.0.1:$http_port/sim/calls?service=exam" | python3 -c '
import json, sys
for c in json.load(sys.stdin):
    print(c["command"], json.dumps(c["args"], ensure_ascii=False)[:160])'
