#!/usr/bin/env bash
# Pictures of the UI layer's windows for the README, on a private X server: the second panel
# mirroring two held device buttons, the first panel, the tray menu, every page of the third
# panel and the key-sequence dialog, in English and in German (velmo_shots hosts the layer as
# the window tests do), and the second panel of the real driver serving the main job's run
# (scripts/demo.sh) with evtprobe in front. Needs a release build (built here if missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=$root/docs/screenshots
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
nice ninja -C "$build" -j2 velmo_shots knt_window_shot motiond devsim evtprobe kntmon velmo \
  mapxport mxappdll novadev classicdev regstore procnamer motiond_en_us motiond_de_de \
  evtprobe_en_us >/dev/null

. "$root/scripts/private-display.sh"
export LC_ALL=en_US.UTF-8
mkdir -p "$out"
KNT_SUITE_DIR=$build/suite "$build/tests/velmo_shots" "$out"
# In German only the third panel's pages and the key-sequence dialog are shown.
mkdir "$tmp/de"
LC_ALL=de_DE.UTF-8 KNT_SUITE_DIR=$build/suite "$build/tests/velmo_shots" "$tmp/de" -de >/dev/null
cp "$tmp"/de/velmo-third-*-de.png "$tmp/de/velmo-key-sequence-de.png" "$out/"

# The real driver: the panels open when evtprobe asks for them.
{
  echo "pause 3000"
  echo "buttons 1 2"; echo "pause 30000"
} >"$tmp/moves"
KNT_SUITE_DIR=$build/suite "$root/scripts/demo.sh" --once --script "$tmp/moves" >"$tmp/demo.out" 2>&1 &
pids+=($!)
"$build/tests/knt_window_shot" "Kinetra" "$out/velmo-driver-panel.png"
echo "wrote $out/velmo-driver-panel.png"
