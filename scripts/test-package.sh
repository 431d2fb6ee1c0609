#!/usr/bin/env bash
# The Debian package, end to end, on this machine: builds it from an already
# built tree (default build/) with cpack, checks it with lintian (no error,
# no warning), installs it with apt-get (which pulls its dependencies),
# checks the installed programs, their links, manual pages and AppStream
# metadata and the scheme handlers the desktop reports, then removes it with
# --purge and checks that none of its files is left.
#
# Called by CI (.ci/run) after the build, as root on a fresh Debian 12:
#     scripts/test-package.sh [build-dir]
# It changes the machine's installed packages: run it on a machine (or
# container) that may be changed so, never beside a real installation.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d /tmp/academy-package.XXXXXX)
# A check that fails after installing leaves the machine as it found it.
installed_here=0
cleanup() {
  if [ "$installed_here" -eq 1 ] &&
     dpkg-query -W -f='${Status}' academy-suite 2>/dev/null | grep -q "install ok installed"; then
    $SUDO apt-get remove --purge -y -q academy-suite >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-package: FAILED: $*" >&2; exit 1; }
step() { echo "test-package: $*"; }

[ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build tree"
step "building the package from $build"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/academy-suite_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no academy-suite_*.deb in $work/out"
dpkg-deb -f "$deb" Package Version Depends
dpkg-deb -f "$deb" Depends | grep -q 'libqt6webenginecore6' || fail "Depends lacks the engine's libraries"

# Debian's own checker: no error and no warning, and none of its hardening
# tags (some of which are only informational). The package's overrides
# (usr/share/lintian/overrides) each say why; they are listed as "O:" lines
# with their reason and do not count.
step "lintian $(basename "$deb")"
lint_status=0
lintian --show-overrides --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || lint_status=$?
sed 's/^/  /' "$work/lintian.log"
[ "$lint_status" -ne 1 ] || fail "lintian could not check the package"
if [ "$lint_status" -ne 0 ] || grep -qE '^[EW]: ' "$work/lintian.log"; then
  fail "lintian reports errors or warnings"
fi
if grep -qE '^[EWIP]: [^ ]+: hardening-' "$work/lintian.log"; then
  fail "lintian finds binaries that are not hardened"
fi

if dpkg -s academy-suite >/dev/null 2>&1; then
  fail "academy-suite is already installed here; this check needs a machine without it"
fi
step "installing $(basename "$deb")"
installed_here=1
$SUDO apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
dpkg -L academy-suite >"$work/files"

for p in tavlo provka rensa sendo; do
  [ -x "/usr/lib/academy-suite/$p" ] || fail "/usr/lib/academy-suite/$p missing"
  [ "$(readlink -f "/usr/bin/$p")" = "/usr/lib/academy-suite/$p" ] || fail "/usr/bin/$p does not lead to /usr/lib/academy-suite/$p"
  if ldd "/usr/lib/academy-suite/$p" | grep -q 'not found'; then
    ldd "/usr/lib/academy-suite/$p" | grep 'not found'; fail "$p lacks libraries"
  fi
done
# Every ELF file the package installs (the programs and libqrres.so) is
# built as Debian builds its packages: each verdict of hardening-check
# (devscripts) is "yes". Two verdicts are judged otherwise:
# - PIE is a property of executables; for a shared library the checker's
#   verdict is "no, regular shared library (ignored)".
# - A program is marked for control-flow protection (IBT, SHSTK) only when
#   every object linked into it is. Where the C library's own start files
#   carry no mark (Debian 12's do not), no program can be marked; there its
#   code must show the landing instructions (endbr64) that -fcf-protection
#   puts at the start of every function reachable by an indirect call:
#   hundreds in each of ours, the few of the compiler's start files without
#   it.
# - Stack clash protection is recognised by the checker only in its loop
#   form, which the compiler emits for frames of many pages; a program
#   whose largest frames are smaller gets "unknown". There its code must
#   show the probe the compiler puts into a frame over a page instead: a
#   page taken off the stack pointer and touched at once; and a program
#   without any frame over a page must have been compiled with the
#   protection, as every compilation unit of its unstripped copy in the
#   build tree records.
# - Fortify is recognised by the checker only from a checked variant of a
#   C library function in the binary; the compiler puts one in only where
#   a call's size is neither proven safe at compile time nor unknown. A
#   library with no such call (libqrres.so: every buffer it fills is either
#   a fixed size the compiler proves or the caller's) gets "no, only
#   unprotected functions found"; there every compilation unit of its copy
#   in the build tree must have been compiled optimised with
#   _FORTIFY_SOURCE, as the build's compile commands say.
# - Branch protection is judged only on arm64, the one architecture it has.
start_files_marked=0
readelf -n "$(gcc -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' && start_files_marked=1
elfs=0
while read -r f; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  file -b "$f" | grep -q '^ELF' || continue
  elfs=$((elfs + 1))
  hardening-check "$f" >"$work/hardening.log" 2>&1 || true
  sed 's/^/  /' "$work/hardening.log"
  verdicts=$(tail -n +2 "$work/hardening.log")
  [ "$(printf '%s\n' "$verdicts" | grep -c ':')" -ge 7 ] || fail "hardening-check gave no verdicts for $f"
  while IFS= read -r line; do
    name=${line%%:*}; name=${name# }; verdict=${line#*: }
    case "$verdict" in yes*) continue ;; esac
    if [ "$name" = "Position Independent Executable" ] && [[ "$f" == *.so ]] &&
       [ "$verdict" = "no, regular shared library (ignored)" ]; then
      continue
    fi
    # Branch protection (BTI, PAC) is an arm64 property; newer checkers
    # report it on every architecture.
    if [ "$name" = "Branch Protection" ] && [ "$(dpkg --print-architecture)" != arm64 ]; then
      continue
    fi
    if [ "$name" = "Control flow integrity" ] && [ "$start_files_marked" -eq 0 ]; then
      landings=$(objdump -d --no-show-raw-insn "$f" | grep -c 'endbr64' || true)
      [ "$landings" -ge 100 ] || fail "$f: control-flow protection: only $landings endbr64 instructions"
      echo "  $f: $landings endbr64 landings (the C library's start files carry no IBT/SHSTK mark)"
      continue
    fi
    if [ "$name" = "Stack clash protection" ] && [[ "$verdict" == unknown* ]]; then
      probes=$(objdump -d --no-show-raw-insn -M intel "$f" |
        awk '/sub +rsp,0x1000$/ { page = 1; next } page && /or +QWORD PTR \[rsp\],0x0$/ { n++ } { page = 0 } END { print n + 0 }')
      if [ "$probes" -ge 1 ]; then
        echo "  $f: $probes page probes (stack clash protection of frames under the checker's loop form)"
        continue
      fi
      built=$(find "$build/bin" "$build/lib" -maxdepth 1 -name "$(basename "$f")" -type f | head -n1)
      [ -n "$built" ] || fail "$f: $name: $verdict, no page probe, and no copy in $build to read its compile options"
      readelf --debug-dump=info "$built" 2>/dev/null | sed -n 's/.*DW_AT_producer *: *//p' >"$work/producers"
      units=$(grep -c . "$work/producers" || true)
      [ "$units" -ge 1 ] && ! grep -qv -- '-fstack-clash-protection' "$work/producers" ||
        fail "$f: $name: $verdict, no page probe, and not every unit of $built was compiled with -fstack-clash-protection"
      echo "  $f: no frame over a page; all $units compilation units built with -fstack-clash-protection"
      continue
    fi
    if [ "$name" = "Fortify Source functions" ] && [[ "$verdict" == "no, only unprotected functions found"* ]]; then
      built=$(find "$build/bin" "$build/lib" -maxdepth 1 -name "$(basename "$f")" -type f | head -n1)
      [ -n "$built" ] || fail "$f: $name: $verdict, and no copy in $build to read its compile commands"
      units=$(python3 - "$built" "$build/compile_commands.json" <<'PY'
import json, os, re, subprocess, sys
built, commands = sys.argv[1], sys.argv[2]
info = subprocess.run(["readelf", "--debug-dump=info", built], capture_output=True, text=True).stdout
# The units' sources: DW_AT_name right after a compile unit's producer.
names, take = [], False
for line in info.splitlines():
    if "DW_TAG_compile_unit" in line:
        take = True
    elif take and "DW_AT_name" in line:
        # "DW_AT_name : (indirect line string, offset: 0x65): ../a.cpp"
        names.append(re.sub(r"^\s*\([^)]*\):\s*", "", line.split(":", 1)[1]).strip())
        take = False
by_file = {os.path.realpath(os.path.join(c["directory"], c["file"])): c.get("command", " ".join(c.get("arguments", [])))
           for c in json.load(open(commands))}
ours = [n for n in names if n.endswith((".cpp", ".c", ".cc"))]
bad = []
for n in ours:
    cmd = next((v for k, v in by_file.items() if k.endswith(os.path.normpath(n).lstrip("./"))), None)
    if cmd is None or "-D_FORTIFY_SOURCE=" not in cmd or " -O2" not in cmd:
        bad.append(n)
if not ours or bad:
    print("not:" + (" ".join(bad) or "no units"))
else:
    print(len(ours))
PY
)
      [[ "$units" =~ ^[0-9]+$ ]] || fail "$f: $name: $verdict, and its units were not all built with fortify: $units"
      echo "  $f: no call the compiler could not size; all $units compilation units built optimised with _FORTIFY_SOURCE"
      continue
    fi
    fail "$f: $name: $verdict"
  done <<<"$verdicts"
done <"$work/files"
[ "$elfs" -ge 5 ] || fail "only $elfs ELF files installed, expected the four programs and libqrres.so"
step "the $elfs installed programs and libraries are hardened"

for f in /usr/lib/academy-suite/libqrres.so /usr/lib/academy-suite/components.manifest \
         /usr/share/applications/{tavlo,provka,sendo,rensa}.desktop \
         /usr/share/icons/hicolor/scalable/apps/academy-{tavlo,provka,sendo,rensa}.svg; do
  [ -f "$f" ] || fail "$f missing"
done
step "programs, plugin, desktop entries and icons are in place"
desktop-file-validate /usr/share/wayland-sessions/academy-exam.desktop || fail "the exam session's entry is not valid"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/wayland-sessions/academy-exam.desktop)
[ -x "$exec_line" ] && sh -n "$exec_line" || fail "the exam session's command $exec_line is not an executable script"
step "the exam session's entry and its command are in place"

# A manual page for each program, found by man(1) as a user asks for it;
# the AppStream metadata the software centres read passes their validator.
for p in tavlo provka rensa sendo; do
  [ "$(man -w "$p" 2>/dev/null)" = "/usr/share/man/man1/$p.1.gz" ] || fail "man -w $p does not find /usr/share/man/man1/$p.1.gz"
  MANWIDTH=80 man -P cat "$p" 2>"$work/man.err" | grep -q "^NAME" || fail "man $p shows no page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man $p reports problems"; }
done
step "man tavlo, man provka, man rensa and man sendo show their pages"
metainfo=(/usr/share/metainfo/com.morvane.academy.{tavlo,provka,sendo}.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
step "AppStream metadata of tavlo, provka and sendo is valid"
for f in /usr/share/doc/academy-suite/copyright /usr/share/doc/academy-suite/changelog.gz; do
  [ -f "$f" ] || fail "$f missing"
done

# The scheme handlers as a desktop asks for them (a fresh user, no desktop
# environment: xdg-mime's generic look-up in the system's applications).
query() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    HOME="$work/user" XDG_CONFIG_HOME="$work/user/.config" XDG_DATA_HOME="$work/user/.local/share" \
    xdg-mime query default "x-scheme-handler/$1"
}
mkdir -p "$work/user"
for pair in provka:provka.desktop duvi:sendo.desktop norbhttp:tavlo.desktop; do
  got=$(query "${pair%%:*}")
  [ "$got" = "${pair#*:}" ] || fail "xdg-mime query default x-scheme-handler/${pair%%:*} gave '$got', not ${pair#*:}"
  step "x-scheme-handler/${pair%%:*} -> $got"
done

# The installed exam client, started through its link on the search path,
# ends with its own message when the exam server cannot be reached.
mkdir -p "$work/provka"
printf 'ok\n' >"$work/provka/answers"
status=0
env PROVKA_HOME="$work/provka" SUITE_PROMPT_LOG="$work/provka/prompts.log" SUITE_PROMPT_ANSWERS="$work/provka/answers" \
  SUITE_OPEN_COMMAND=/bin/true QT_QPA_PLATFORM=offscreen \
  timeout 60 provka 'provka://s|shengji|e|127.0.0.1:1/' >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the installed provka ended with $status, not 1"
grep -q '系统与服务器通信错误' "$work/provka/prompts.log" || fail "the installed provka did not show its message"
step "the installed provka runs: $(cut -f2 "$work/provka/prompts.log")"

step "removing the package"
$SUDO apt-get remove --purge -y -q academy-suite >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
! dpkg -s academy-suite >/dev/null 2>&1 || fail "academy-suite is still known to dpkg"
left=0
while read -r f; do
  # Shared folders (/usr, /usr/share/applications, ...) stay; our own go.
  if [ -d "$f" ] && [ ! -L "$f" ]; then
    case "$f" in /usr/lib/academy-suite*) [ -e "$f" ] && { echo "left: $f"; left=1; } ;; esac
  elif [ -e "$f" ] || [ -L "$f" ]; then
    echo "left: $f"; left=1
  fi
done <"$work/files"
[ "$left" -eq 0 ] || fail "files of the package are left after the purge"
got=$(query provka || true)
[ "$got" != provka.desktop ] || fail "provka.desktop is still the provka handler after the purge"
step "installed, checked and removed cleanly"
