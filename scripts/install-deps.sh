#!/usr/bin/env bash
# Installs the Debian packages the suite builds and tests with (skipped when all are there).
set -euo pipefail
packages=(
  cmake ninja-build g++ ccache pkg-config clang libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev qt6-translations-l10n
  libx11-dev libxtst-dev libxres-dev xvfb xauth x11-utils libglib2.0-dev
  qt6-tools-dev
  python3-ezdxf libdxflib-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
