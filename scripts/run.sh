#!/usr/bin/env bash
# The suite's main job on a fresh Debian machine: installs what is needed, builds the suite
# and runs it on the simulated device (scripts/demo.sh; its options pass through).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache} CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"
exec scripts/demo.sh "$@"
