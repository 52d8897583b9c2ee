#!/usr/bin/env bash
# Installs what is needed, checks the code style (first, to fail fast), then builds and runs
# every test: the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, a
# short run of every fuzz target, and finally the whole suite (unit, end-to-end and display
# tests) in the release build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh test
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout, so that a clone in another folder reuses the cache.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true

echo "== style (clang-format-14, the repository's .clang-format)"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror

echo "== layering (no include of a higher layer)"
scripts/check-layers.sh

echo "== sanitizer build (unit tests)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKNT_SANITIZE=ON -DKNT_GUI=OFF -DKNT_BENCH=OFF \
  -DKNT_TESTS=ON >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -L unit -j "$jobs" --output-on-failure

echo "== fuzz targets (${KNT_FUZZ_SECONDS:=20} s each)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKNT_FUZZ=ON -DKNT_GUI=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$jobs"
if [ -d build/fuzz/fuzz ]; then
  for fuzzer in build/fuzz/fuzz/*; do
    name=$(basename "$fuzzer")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=()
    [ -f "build/fuzz/fuzz-seeds/$name" ] && seeds=("$(cat "build/fuzz/fuzz-seeds/$name")")
    options=()  # a target's own limits come last and win
    [ -f "build/fuzz/fuzz-options/$name" ] && read -ra options <"build/fuzz/fuzz-options/$name"
    "$fuzzer" -max_total_time="$KNT_FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 "${options[@]}" \
      -print_final_stats=0 "$corpus" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1 \
      || { tail -50 "build/fuzz/$name.log"; exit 1; }
    echo "$name: clean for $KNT_FUZZ_SECONDS s"
  done
fi

echo "== release build (all tests)"
# The main job may have left this folder configured without tests and benchmarks.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKNT_TESTS=ON \
  -DKNT_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure
