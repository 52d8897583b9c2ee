#!/usr/bin/env bash
# A picture of evtprobe for the README: the main job's run step (scripts/demo.sh) on a private
# X server, with evtprobe in front listing the simulated device's events. Needs a release build
# (built here if missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=$root/docs/screenshots
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
nice ninja -C "$build" -j2 >/dev/null

. "$root/scripts/private-display.sh"
export LC_ALL=en_US.UTF-8

# The moves wait until evtprobe has been put in front.
{
  echo "pause 3000"
  echo "motion 0 0 -420 0 0 0"; echo "motion 0 0 -610 0 0 0"; echo "zero"
  echo "motion 0 0 0 0 0 350"; echo "zero"
  echo "buttons 1"; echo "buttons"; echo "buttons 5"; echo "buttons"
  echo "motion 120 -40 0 15 0 0"; echo "zero"
} >"$tmp/moves"
KNT_SUITE_DIR=$build/suite "$root/scripts/demo.sh" --once --script "$tmp/moves" >"$tmp/demo.out" 2>&1 &
pids+=($!)
mkdir -p "$out"
"$build/tests/knt_window_shot" --focus 6000 "Kinetra event test" "$out/evtprobe.png"
echo "wrote $out/evtprobe.png"
