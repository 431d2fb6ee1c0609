#!/usr/bin/env bash
# The suite against the academy simulator: installs what is missing, builds,
# starts academy-sim (exam service, learning site, update servers with a
# newer signed build, course service, transfer server) and the learning
# browser on the site's home page, from which the exam client, the uploader,
# the page functions and the updater are reached.
#
# Everything runs in a private folder (/tmp/academy-demo.XXXXXX): its own
# home, settings, certificate database and runtime folder; the user's real
# settings are never read or written.
#
# With a display you use the browser yourself; the demo ends when you close
# it. Without one (or with DEMO_HEADLESS=1) it runs under a virtual display
# it starts, follows the home page's links one after another, and writes a
# screenshot of each step into <private folder>/shots (DEMO_DOCS=1: the main
# windows' pictures also go to docs/screenshots for the README).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS
if [ "${DEMO_SKIP_BUILD:-}" != 1 ]; then
  scripts/install-deps.sh
  # Only what the demo runs; scripts/test.sh builds the rest into the same tree.
  # (provka-piloted: the exam client's test build, which the unattended run's
  # scripted learner drives; never installed.)
  scripts/build.sh suite_programs provka-piloted
fi
bin=${DEMO_BIN_DIR:-$root/build/bin}
piloted=${DEMO_PILOTED_DIR:-$root/build/piloted}/provka
for p in academy-sim tavlo provka sendo rensa rensa-sign; do
  [ -x "$bin/$p" ] || { echo "run-demo: $bin/$p is missing (build first)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/academy-demo.XXXXXX)
shots=$work/shots
mkdir -p "$shots" "$work/home" "$work/run" "$work/tmp" "$work/machine" "$work/provka"
chmod 700 "$work/run"
headless=${DEMO_HEADLESS:-}
[ -n "${DISPLAY:-}" ] || headless=1

step() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*"; }

# Every process of the demo carries this marker in its environment; the
# clean-up ends exactly those (the programs the browser starts included).
export ACADEMY_DEMO_RUN=$work
cleanup() {
  local pids=() pid
  for env in /proc/[0-9]*/environ; do
    pid=${env#/proc/}; pid=${pid%/environ}
    [ "$pid" = $$ ] && continue
    if { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -qxF "ACADEMY_DEMO_RUN=$work"; then pids+=("$pid"); fi
  done
  ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null || true
  sleep 0.5
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true; done
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- the simulator --------------------------------------------------------
# The site is served from a copy, so the unattended run can hand the home
# page its next step (learning/demo-step.json).
cp -r sim/learning/site "$work/site"
ACADEMY_SIM_LEARNING_SITE=$work/site "$bin/academy-sim" --http-port 0 --https-port 0 \
  --scenario sim/scenarios/suite.json --dns-name www.academy.morvane.com \
  --state-dir "$work/sim" --ready-file "$work/ready" >"$work/sim.log" 2>&1 &
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.1; done
[ -s "$work/ready" ] || { echo "run-demo: the simulator did not start:" >&2; cat "$work/sim.log" >&2; exit 1; }
read -r http_port https_port ca_file <"$work/ready"
sim_http=http://127.0.0.1:$http_port
step "academy simulator on $sim_http and https://127.0.0.1:$https_port (test CA $ca_file)"

# --- the private environment ---------------------------------------------
export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/run SUITE_TEMP_DIR=$work/tmp
export SUITE_MACHINE_SETTINGS=$work/machine TAVLO_SHARE_SUFFIX=demo-$$
export SUITE_CA_FILE=$ca_file SENDO_COURSE_SERVICE_PORT=$https_port PROVKA_HOME=$work/provka
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$XDG_CONFIG_HOME/Morvane"

# The browser trusts the simulator's CA through the (private) user
# certificate database, as it would trust any site the user trusts.
mkdir -p "$HOME/.pki/nssdb"
certutil -N -d "sql:$HOME/.pki/nssdb" --empty-password
certutil -A -d "sql:$HOME/.pki/nssdb" -n academy-sim -t C,, -i "$ca_file"

# Machine settings of the browser: its update server (the manifest of the
# newer build: profile "newer") and the update page's server.
cat >"$SUITE_MACHINE_SETTINGS/registry.ini" <<EOF
[Tavlo]
TrustedDomain=academy.morvane.com
UpdateServer=https://127.0.0.1:$https_port
UpdateWebServer=https://www.academy.morvane.com
Profile=newer
EOF
# The updater's settings for the browser: where update.xml is and the key
# that signs the packages (the simulator's demo signing key).
public_key=$("$bin/rensa-sign" public "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["updater"]["signingKey"])' sim/scenarios/suite.json)")
cat >"$XDG_CONFIG_HOME/Morvane/registry.ini" <<EOF
[Tavlo]
UpdateUrl=$sim_http/update
UpdatePublicKey=$public_key
EOF
# The exam client's own server setting (used when it is started without a link).
printf '[ENVIRONMENT]\nfwqdz=127.0.0.1:%s\n' "$http_port" >"$PROVKA_HOME/confignew.ini"

home_page=https://www.academy.morvane.com/learning/index.html
resolver="--host-resolver-rules=MAP *:443 127.0.0.1:$https_port, MAP *:80 127.0.0.1:$http_port"

# Recorded calls of one service, as "command<TAB>first argument" lines.
calls() {
  curl -s "$sim_http/sim/calls?service=$1" | python3 -c '
import json, sys
for c in json.load(sys.stdin):
    print(c["command"] + "\t" + (c["args"][0] if c["args"] else ""))'
}
# Waits up to $3 seconds for a call of service $1 whose line matches $2.
wait_call() {
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    calls "$1" | grep -E "$2" >/dev/null && return 0
    sleep 0.5
  done
  return 1
}
# Process ids of the demo's programs named $1.
demo_pids() {
  local env pid
  for env in /proc/[0-9]*/environ; do
    pid=${env#/proc/}; pid=${pid%/environ}
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$1" ] || continue
    { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -qxF "ACADEMY_DEMO_RUN=$work" && echo "$pid"
  done
  return 0
}

if [ -z "$headless" ]; then
  export QT_QPA_PLATFORM=xcb
  step "tavlo on $home_page — close the browser to end the demo"
  "$bin/tavlo" "$resolver" "$home_page" >"$work/tavlo.log" 2>&1 || true
  step "calls the simulator received:"
  curl -s "$sim_http/sim/calls" | python3 -c '
import json, sys
for c in json.load(sys.stdin):
    if c["service"] != "learning":
        print(c["service"], c["command"], json.dumps(c["args"], ensure_ascii=False)[:140])'
  exit 0
fi

# --- unattended, under a virtual display ---------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "run-demo: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb
step "virtual display $DISPLAY; screenshots in $shots"

shot_no=0
shot() {
  shot_no=$((shot_no + 1))
  local file=$shots/$(printf '%02d' $shot_no)-$1.png
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size 1280x800 -i "$DISPLAY" -frames:v 1 -y "$file" </dev/null
  step "  screenshot $file"
}
next_step() {
  printf '{"id": "%s"}\n' "$1" >"$work/site/learning/demo-step.json.new"
  mv "$work/site/learning/demo-step.json.new" "$work/site/learning/demo-step.json"
}
window_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
wait_window() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do window_shown "$1" && return 0; sleep 0.5; done
  return 1
}
wait_gone() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do window_shown "$1" || return 0; sleep 0.5; done
  return 1
}

# The exam runs itself: the scripted learner answers, saves and submits;
# both questions at submission are answered "ok". Only the exam client's
# test build follows a script: the browser finds it as the user's own copy
# of the exam client (<data folder>/Tavlo/provka) and starts it first.
[ -x "$piloted" ] || { echo "run-demo: $piloted is missing (build the target provka-piloted)" >&2; exit 1; }
mkdir -p "$XDG_DATA_HOME/Tavlo"
ln -s "$piloted" "$XDG_DATA_HOME/Tavlo/provka"
export PROVKA_AUTOPILOT=$root/scripts/demo-suite.pilot
export SUITE_PROMPT_LOG=$work/prompts.log SUITE_PROMPT_ANSWERS=$work/answers
printf 'ok\nok\n' >"$SUITE_PROMPT_ANSWERS"

step "1. tavlo opens the learning site's home page"
"$bin/tavlo" "$resolver" "$home_page?autoplay=1" >"$work/tavlo.log" 2>&1 &
tavlo_pid=$!
for _ in $(seq 240); do
  xdotool search --onlyvisible --pid "$tavlo_pid" >/dev/null 2>&1 && break
  kill -0 "$tavlo_pid" 2>/dev/null || break
  sleep 0.25
done
if xdotool search --onlyvisible --pid "$tavlo_pid" >/dev/null 2>&1; then
  step "  the browser's window is up, $((SECONDS - started)) s after the run command started"
else
  echo "run-demo: the browser's window did not appear" >&2; tail "$work/tavlo.log" >&2; exit 1
fi
wait_call learning '^GET	/learning/demo-step.json' 60 || { echo "run-demo: the home page did not load" >&2; tail "$work/tavlo.log" >&2; exit 1; }
sleep 2
shot home

step "2. take an exam: the page's provka:// link starts the exam client"
next_step take-exam
wait_call exam '^queryPaper' 60 || { echo "run-demo: the exam client did not fetch the paper" >&2; exit 1; }
sleep 3
shot exam-paper
wait_call exam '^saveAnswer' 60 && step "  the paper was submitted" || step "  the paper was not submitted"
sleep 2
shot exam-judged
sleep 4   # the learner looks at the judged paper, then leaves
step "  the exam client showed: $(cut -f2 "$SUITE_PROMPT_LOG" 2>/dev/null | tr '\n' ' ')"

step "3. upload a resource: the duvi:// link starts the uploader with the course"
next_step upload
wait_call course '^14' 60 || { echo "run-demo: the uploader did not ask the course service" >&2; exit 1; }
sleep 3
shot uploader
# Its window put away, as when closed: the uploader stays in the tray.
for pid in $(demo_pids sendo); do
  for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '' 2>/dev/null); do xdotool windowunmap "$w" || true; done
done

step "4. page functions: the site's page shows the browser's vesk_ values and calls"
next_step page-functions
wait_call learning '^GET	/learning/demo-functions.html' 30 || step "  the page was not loaded"
sleep 3
shot page-functions
next_step home
sleep 3

step "5. update: the button calls vesk_AutoUpdate, the updater takes the newer build"
# The updater's question whether to close the running browser: yes.
printf 'yes\n' >"$SUITE_PROMPT_ANSWERS"
: >"$SUITE_PROMPT_LOG"
next_step check-update
if wait_window '在线升级' 60; then
  sleep 2
  shot updater-start
  wid=$(xdotool search --onlyvisible --name '在线升级' | head -n1)
  # Next (Alt+N): the signed update.xml is read, the package downloaded and checked.
  xdotool windowfocus --sync "$wid" key alt+n || true
  if wait_call updater '^GET	/pkgs/' 30; then
    sleep 3
    shot updater-downloaded
    # "开始安装": the running browser is asked to close, the package runs.
    xdotool mousemove --window "$wid" 353 281 click 1 || true
    for _ in $(seq 40); do [ -s "$HOME/update-installed.txt" ] && break; sleep 0.5; done
    sleep 2
    shot updater-done
    if [ -s "$HOME/update-installed.txt" ]; then
      step "  the package ran: $(cat "$HOME/update-installed.txt")"
    else
      step "  the package did not run"
    fi
    [ -s "$SUITE_PROMPT_LOG" ] && step "  the updater asked: $(cut -f2,3 "$SUITE_PROMPT_LOG" | tr '\t\n' '  ')"
    [ -n "$(demo_pids tavlo)" ] && step "  the browser is still running" || step "  the browser was closed for the update"
  else
    step "  the updater did not download the package"
  fi
else
  step "  the updater window did not appear"
fi

step "calls the simulator received (learning site left out):"
curl -s "$sim_http/sim/calls" | python3 -c '
import json, sys
for c in json.load(sys.stdin):
    if c["service"] != "learning":
        print("  ", c["service"], c["command"], json.dumps(c["args"], ensure_ascii=False)[:120])'
# DEMO_DOCS=1: the README's pictures of the main windows are taken from this run.
if [ "${DEMO_DOCS:-}" = 1 ]; then
  mkdir -p "$root/docs/screenshots"
  for pair in home:tavlo exam-paper:provka uploader:sendo updater-downloaded:rensa page-functions:page-functions; do
    src=$(ls "$shots"/*-"${pair%%:*}".png 2>/dev/null | head -n1)
    [ -n "$src" ] && cp "$src" "$root/docs/screenshots/${pair#*:}.png"
  done
  step "README screenshots copied to docs/screenshots"
fi
step "done; screenshots in $shots"
