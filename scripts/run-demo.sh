#!/usr/bin/env bash
# Installs what is missing, builds the suite, starts the academy simulator on
# loopback with the demo scenario and starts the exam client against it.
# Without a display the client runs offscreen and its messages are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

work=$(mktemp -d /tmp/academy-demo.XXXXXX)
build/bin/academy-sim --http-port 0 --https-port 0 --scenario sim/scenarios/demo.json \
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
  export QT_QPA_PLATFORM=offscreen SUITE_PROMPT_LOG="$work/prompts.log" SUITE_PROMPT_ANSWERS="$work/answers"
  : >"$SUITE_PROMPT_ANSWERS"
  echo "no display: running the exam client offscreen for 10 seconds"
  timeout 10 build/bin/provka "$launch" || true
  echo "--- messages the client showed:"; cat "$SUITE_PROMPT_LOG" 2>/dev/null || true
else
  build/bin/provka "$launch" || true
fi
echo "--- calls the simulator received:"
curl -s "http://127.0.0.1:$http_port/sim/calls"; echo
