#!/usr/bin/env bash
# Pictures of the configuration program for the README: the detection dialog after it found a
# simulated 1400 VXT on COM1, and the language dialog. Runs everything on a private X server in
# a temporary, isolated settings and port map; needs a release build (built here if missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=$root/docs/screenshots
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
nice ninja -C "$build" -j2 config knt_window_shot devsim >/dev/null
suite=$build/suite

. "$root/scripts/private-display.sh"
mkdir -m 700 "$tmp/run" "$tmp/ports"
export KINETRA_RUNTIME_DIR=$tmp/run KINETRA_PORTS=$tmp/ports
export KINETRA_MACHINE_SETTINGS=$tmp/machine.reg KINETRA_USER_SETTINGS=$tmp/user.reg
export KINETRA_MSGBOX_LOG=$tmp/msgbox.log

# The simulator reads its script from a FIFO kept open, so that it runs until killed.
mkfifo "$tmp/script"
"$suite/devsim" --model 1400 --port 1 "$tmp/script" >/dev/null &
pids+=($!)
exec 4<>"$tmp/script"
for _ in $(seq 100); do [ -e "$tmp/ports/com1" ] && break; sleep 0.1; done

mkdir -p "$out"
shot() {  # shot TITLE FILE ARGS...: runs config with ARGS and pictures its window TITLE
  local title=$1 file=$2
  shift 2
  env LC_ALL="${LANGUAGE_OF_DESKTOP:-en_US.UTF-8}" "$suite/config" "$@" 2>/dev/null &
  local config=$!
  # COM1 is selected at once and detected; the detection takes a few seconds.
  sleep "${SETTLE:-8}"
  "$build/tests/knt_window_shot" "$title" "$out/$file"
  kill "$config" 2>/dev/null || true
  wait "$config" 2>/dev/null || true
}
shot "Kinetra Device Detection" config-detection.png en_us
# Installing on a German desktop: the language dialog asks, with English preselected.
SETTLE=2 LANGUAGE_OF_DESKTOP=de_DE.UTF-8 shot "Kinetra Language" config-language.png -install
echo "wrote $out/config-detection.png and $out/config-language.png"
