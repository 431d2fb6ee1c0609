#!/usr/bin/env bash
# Installs the Debian 12 and 13 packages the suite needs to build, run and test.
# Idempotent: apt-get skips what is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-l10n-tools
  libcurl4-openssl-dev curl rapidjson-dev libcpp-httplib-dev libssl-dev openssl
  googletest libgtest-dev libavformat-dev libavcodec-dev
  libx11-dev libxcb1-dev libxcb-res0-dev xvfb x11-utils x11-xserver-utils xdotool xdg-utils fonts-noto-cjk python3
  ffmpeg trayer libnss3-tools
  # devscripts: hardening-check, for the package test.
  desktop-file-utils dpkg-dev devscripts file lintian appstream man-db
  python3-spyne
  nodejs
  xfwm4 dbus-x11 mutter xwayland qt6-wayland imagemagick
  # Wayland protocols beyond the toolkit's own (shortcuts inhibitor, activation).
  qt6-wayland-dev qt6-wayland-dev-tools qt6-base-private-dev wayland-protocols
  # The exam session's kiosk compositor.
  cage
  # The accessibility bus (its launcher and registry), for tests that read the
  # programs as a screen reader does.
  at-spi2-core
  # Another X client's clipboard, for the exam's clipboard test.
  xclip
  # Chinese input methods the exam's answer boxes are tested with.
  ibus ibus-libpinyin fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6
  # The sanitizer and libFuzzer runtimes of the distribution's default clang
  # (libclang-rt-14-dev on Debian 12; the versioned name changes with it).
  clang libclang-rt-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm comes with some nodejs builds; Debian ships it apart.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
