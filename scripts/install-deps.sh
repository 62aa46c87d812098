#!/usr/bin/env bash
# Installs every build, run and test dependency from Debian 12 packages.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config ccache \
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-httpserver-dev qt6-websockets-dev libqt6opengl6-dev \
  libqt6svg6 qt6-qpa-plugins qt6-translations-l10n libgl1-mesa-dev libglx-dev \
  libsqlite3-dev libsodium-dev libqrencode-dev nlohmann-json3-dev \
  poppler-utils zbar-tools fonts-dejavu-core xauth xvfb xdotool sqlite3 imagemagick \
  curl iproute2 \
  g++-mingw-w64-x86-64 wine64 python3 \
  lintian desktop-file-utils appstream \
  clang libclang-rt-14-dev
