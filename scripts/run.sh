#!/usr/bin/env bash
# The suite's main job on a fresh Debian machine: installs what the suite needs to build and
# run, builds its programs and libraries (no tests or benchmarks) and runs it on the simulated
# device (scripts/demo.sh; its options pass through).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh run
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache} CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKNT_TESTS=OFF \
  -DKNT_BENCH=OFF >/dev/null
cmake --build build/release --target suite -j "$(nproc)"
exec scripts/demo.sh "$@"
