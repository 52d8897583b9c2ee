#!/usr/bin/env bash
# Pictures of solidview for the README, each on a private X server: the built-in pyramid, a lit
# and smoothly shaded DXF drawing and the same as a wireframe (in eyepoint control, which shows no
# selection), and the corner ticks around the selected layer.
# Needs a release build (built here if missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=$root/docs/screenshots
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
nice ninja -C "$build" -j2 solidview knt_window_shot >/dev/null

. "$root/scripts/private-display.sh"
export LC_ALL=en_US.UTF-8
mkdir -p "$out"
python3 "$root/demos/solidview/samples/make_torus.py" >"$tmp/torus.dxf"
cd "$tmp"  # no solidview.dxf or solidview.dat here: without a file the pyramid is shown

# shot NAME OPTIONS...: the window titled NAME, a moment after it appeared (loading done).
shot() {
  local name=$1
  shift
  "$build/suite/solidview" -width 480 -height 400 -name "$name" "$@" >"$tmp/$name.log" 2>&1 &
  local pid=$!
  "$build/tests/knt_window_shot" --focus 2000 "$name" "$out/solidview-$name.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "wrote $out/solidview-$name.png"
}
shot pyramid -file none.dat
shot shaded -dxf -smoothnorm -eyepoint -file torus.dxf
shot wires -dxf -wireframe -eyepoint -file torus.dxf
shot selection -dxf -smoothnorm -selobject 0 -file torus.dxf
