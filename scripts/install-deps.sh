#!/usr/bin/env bash
# Installs the Debian packages the suite needs (skipped when all are there):
#   scripts/install-deps.sh run    what building and running the suite needs (scripts/run.sh)
#   scripts/install-deps.sh [test] that and what the tests, fuzzers, benchmarks and the
#                                  package check need (scripts/test.sh)
set -euo pipefail
run_packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev qt6-tools-dev qt6-translations-l10n
  libx11-dev libxtst-dev libxres-dev libglib2.0-dev
)
test_packages=(
  clang libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils openbox
  python3-ezdxf libdxflib-dev
  scdoc dpkg-dev file lintian desktop-file-utils systemd
)
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
