#!/usr/bin/env bash
# Runs a command on the tree inside a Debian 13 (trixie) chroot, by default
# the test command scripts/test.sh:
#     scripts/debian13.sh                    install, build, run every test
#     scripts/debian13.sh COMMAND [ARG...]   any command, run from the tree
#     scripts/debian13.sh --prepare          only make the tarballs (below)
#                                            when they are missing
# Run as root (apt, debootstrap, mounts); needs no standard input.
#
# The chroot is made once with debootstrap and kept as tarballs in the cache
# folder: the bare system, and the system with the suite's packages installed
# (named by the digest of scripts/install-deps.sh, so a changed package list
# makes a new one, from the one before when there is one). Every run unpacks a fresh copy, copies the tree into it
# (the files git knows, not build/), mounts proc, sys, dev, dev/pts, a fresh
# dev/shm and run, and the cache's compiler cache. The command and everything
# it starts run niced, in a mount and process namespace of their own: when
# the run ends, however it ends, its processes and mounts go with it, and the
# copy is removed.
#
# Settings (environment):
#   DEBIAN13_CACHE    cache folder (default ~/.cache/academy-debian13, beside
#                     the machine's own compiler cache)
#   DEBIAN13_MIRROR   Debian mirror (default: the one this machine's apt uses)
#   DEBIAN13_SECURITY security mirror (default: likewise, when there is one)
#   DEBIAN13_REFRESH  1: make the chroot anew instead of using the tarballs
#   DEBIAN13_NICE     niceness of the command (default 15)
#   SUITE_RELEASE_TESTS, SUITE_*_TEST_JOBS are passed on to the command.
set -euo pipefail
suite=trixie
src=$(cd "$(dirname "$0")/.." && pwd)
cache=${DEBIAN13_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/academy-debian13}
niceness=${DEBIAN13_NICE:-15}

log() { echo "debian13: $*" >&2; }
die() { log "$*"; exit 1; }

# The URI of the first enabled "deb" source of the given suite in this
# machine's apt sources, in either source format.
host_source() {
  local want=$1 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v want="$want" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " want " ") && uris != "") {
          split(uris, u, " "); print u[1]; found = 1; exit
        }
        types = suites = uris = ""; enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      tolower($1) == "types:" { $1 = ""; types = $0 }
      tolower($1) == "suites:" { $1 = ""; suites = $0 }
      tolower($1) == "uris:" { $1 = ""; uris = $0; sub(/^ +/, "", uris) }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      END { if (!found) flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v want="$want" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == want) { print $i; exit }
      }' "$f"
  done
}

# ---- inside the namespaces: mounts, chroot, command --------------------------
if [ "${DEBIAN13_INNER:-}" = 1 ]; then
  root=$DEBIAN13_ROOT
  mounted=()
  # shellcheck disable=SC2317 # called by the trap
  unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
    mounted=()
  }
  # PID 1 of its namespace: without handlers, INT and TERM would be ignored.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap unmount_all EXIT
  mnt() { # mnt TARGET MOUNT-ARGS...
    local target=$root/$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
  }
  mount_system() {
    mnt proc -t proc proc
    mnt sys --rbind /sys
    mount --make-rslave "$root/sys"
    mnt dev --bind /dev
    mnt dev/pts --bind /dev/pts
    mnt dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
    mnt run -t tmpfs -o mode=0755,nosuid,nodev run
    mkdir -p "$root/run/lock" "$root/run/user" && chmod 1777 "$root/run/lock"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    # CAs this machine's administrator added (a proxy of its network, say)
    # are trusted inside as outside: npm fetches over https.
    if compgen -G "/usr/local/share/ca-certificates/*" >/dev/null; then
      mkdir -p "$root/usr/local/share/ca-certificates"
      cp -rL /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
      local_cas=1
    fi
  }
  local_cas=0
  trust_local_cas() {
    [ "$local_cas" = 0 ] || chroot_run update-ca-certificates >/dev/null
  }
  # chroot_run COMMAND...: runs from /src with a clean environment, niced.
  chroot_run() {
    nice -n "$niceness" chroot "$root" /usr/bin/env -i \
      HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      DEBIAN_FRONTEND=noninteractive CI="${CI:-}" NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
      SUITE_RELEASE_TESTS="${SUITE_RELEASE_TESTS:-}" SUITE_TEST_JOBS="${SUITE_TEST_JOBS:-}" \
      SUITE_GUI_TEST_JOBS="${SUITE_GUI_TEST_JOBS:-}" SUITE_DESKTOP_TEST_JOBS="${SUITE_DESKTOP_TEST_JOBS:-}" \
      CCACHE_DIR=/var/cache/ccache CCACHE_BASEDIR=/src CCACHE_NOHASHDIR=1 \
      bash -c 'cd /src && exec "$@"' bash "$@" </dev/null
  }

  if [ "$DEBIAN13_STAGE" = prepare ]; then
    # The bare system has the tree: install the suite's packages with its own
    # script, as a user of the test command would, and leave no .debs behind.
    mount_system
    trust_local_cas
    chroot_run scripts/install-deps.sh
    chroot_run apt-get clean
    # A real installation has a machine identity; minbase makes none.
    if [ ! -s "$root/etc/machine-id" ]; then
      tr -d - </proc/sys/kernel/random/uuid >"$root/etc/machine-id"
    fi
    exit 0
  fi

  mount_system
  trust_local_cas
  mnt var/cache/ccache --bind "$cache/ccache"
  status=0
  chroot_run "$@" || status=$?
  exit $status
fi

# ---- outside: the chroot's tarballs, a fresh copy, the namespaces ------------
[ "$(id -u)" -eq 0 ] || die "run as root (debootstrap, chroot and mounts need it)"
prepare_only=0
if [ "${1:-}" = --prepare ]; then
  prepare_only=1
  shift
fi
[ $# -gt 0 ] || set -- scripts/test.sh

tools=()
command -v debootstrap >/dev/null || tools+=(debootstrap)
command -v zstd >/dev/null || tools+=(zstd)
command -v unshare >/dev/null || tools+=(util-linux)
if ((${#tools[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${tools[@]}" </dev/null
fi

host_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=${DEBIAN13_MIRROR:-$(host_source "$host_codename" | head -n1)}
security=${DEBIAN13_SECURITY:-$(host_source "$host_codename-security" | head -n1)}
[ -n "$mirror" ] || die "no Debian mirror in this machine's apt sources: set DEBIAN13_MIRROR"

mkdir -p "$cache/ccache"
# One run at a time makes or replaces the tarballs; the others wait.
exec 9>"$cache/lock"
flock 9

deps_digest=$(sha256sum "$src/scripts/install-deps.sh" | cut -c1-16)
base_tar=$cache/$suite-base.tar.zst
deps_tar=$cache/$suite-deps-$deps_digest.tar.zst

root=$(mktemp -d /var/tmp/debian13-root.XXXXXX)
# A system's root is open to every user (apt fetches as _apt).
chmod 0755 "$root"
cleanup() {
  local status=$?
  # The namespaces took their mounts with them; remove nothing that is still
  # a mount point (a run killed outside its namespace), and stay on this disk.
  if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
    log "mounts are left under $root: not removed"
  else
    rm -rf --one-file-system "$root"
  fi
  exit $status
}
# unshare ignores INT and TERM while its child runs, and the namespace's
# first process defers them until its command ends: on either, end unshare,
# whose child and with it the whole namespace then end.
ns_pid=
stop() {
  [ -z "$ns_pid" ] || kill -KILL "$ns_pid" 2>/dev/null || true
  exit "$1"
}
trap cleanup EXIT
trap 'stop 130' INT
trap 'stop 143' TERM

in_namespace() { # in_namespace STAGE COMMAND...
  local stage=$1 status=0
  shift
  DEBIAN13_INNER=1 DEBIAN13_ROOT=$root DEBIAN13_STAGE=$stage \
    unshare --mount --propagation private --pid --fork --kill-child \
    bash "$src/scripts/debian13.sh" "$@" &
  ns_pid=$!
  wait "$ns_pid" || status=$?
  ns_pid=
  return "$status"
}
pack() { # pack TARBALL: the copy as it is now, without the tree
  local t0=$SECONDS
  tar -C "$root" --one-file-system --numeric-owner --xattrs --acls --exclude=./src \
    -cf - . | zstd -q -T2 -6 -o "$1.part"
  mv "$1.part" "$1"
  log "packed $1 ($(du -h "$1" | cut -f1)) in $((SECONDS - t0)) s"
}
unpack() {
  local t0=$SECONDS
  zstd -q -dc "$1" | tar -C "$root" --numeric-owner --xattrs --acls -xf -
  chmod 0755 "$root"
  log "unpacked $1 in $((SECONDS - t0)) s"
}
copy_tree() {
  rm -rf "$root/src"
  mkdir -p "$root/src"
  if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$src" ls-files -z --cached --others --exclude-standard |
      tar -C "$src" --null --ignore-failed-read -T - -cf - |
      tar -C "$root/src" -xf -
  else
    tar -C "$src" --exclude=./build --exclude='./build-*' -cf - . | tar -C "$root/src" -xf -
  fi
}

if [ "${DEBIAN13_REFRESH:-}" = 1 ]; then
  rm -f "$base_tar" "$cache/$suite-deps-"*.tar.zst
fi

if [ -f "$deps_tar" ]; then
  if [ "$prepare_only" = 1 ]; then
    log "$deps_tar is ready"
    exit 0
  fi
  unpack "$deps_tar"
else
  # A system made for an earlier package list is the quicker start: the
  # install script adds what the list gained (DEBIAN13_REFRESH=1 starts
  # from a bare system instead).
  older=$(ls -t "$cache/$suite-deps-"*.tar.zst 2>/dev/null | head -n1 || true)
  if [ -n "$older" ]; then
    unpack "$older"
  elif [ -f "$base_tar" ]; then
    unpack "$base_tar"
  else
    t0=$SECONDS
    log "debootstrap $suite from $mirror"
    unshare --mount --propagation private \
      debootstrap --variant=minbase --include=ca-certificates \
      "$suite" "$root" "$mirror" </dev/null
    {
      echo "Types: deb"
      echo "URIs: $mirror"
      echo "Suites: $suite $suite-updates"
      echo "Components: main"
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
      if [ -n "$security" ]; then
        echo
        echo "Types: deb"
        echo "URIs: $security"
        echo "Suites: $suite-security"
        echo "Components: main"
        echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
      fi
    } >"$root/etc/apt/sources.list.d/debian.sources"
    rm -f "$root/etc/apt/sources.list"
    log "debootstrap: $((SECONDS - t0)) s"
    pack "$base_tar"
  fi
  copy_tree
  t0=$SECONDS
  in_namespace prepare
  log "packages: $((SECONDS - t0)) s"
  pack "$deps_tar"
  # Tarballs made for an older package list are of no more use.
  for old in "$cache/$suite-deps-"*.tar.zst; do
    [ "$old" = "$deps_tar" ] || rm -f "$old"
  done
  [ "$prepare_only" = 0 ] || exit 0
fi

copy_tree
flock -u 9
exec 9>&-
log "running in the $suite chroot: $*"
in_namespace run "$@"
