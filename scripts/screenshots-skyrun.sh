#!/usr/bin/env bash
# Pictures of skyrun for the README, on a private X server: the start view, and the view after
# the simulated device has flown the eye up, back and round to the left, over the whole town. The driver runs
# from the build tree on the simulated 1400 VXT, in a private runtime folder. Needs a release
# build (built here if missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
suite=$build/suite
out=$root/docs/screenshots
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
nice ninja -C "$build" -j2 knt_window_shot motiond devsim skyrun velmo mapxport mxappdll \
  novadev classicdev regstore procnamer motiond_en_us skyrun_en_us >/dev/null

. "$root/scripts/private-display.sh"
export LC_ALL=en_US.UTF-8
export KINETRA_RUNTIME_DIR=$tmp/run KINETRA_PORTS=$tmp/ports
export KINETRA_MACHINE_SETTINGS=$tmp/machine.reg KINETRA_USER_SETTINGS=$tmp/user.reg
export KINETRA_USER_PROFILES=$tmp/profiles KINETRA_MSGBOX_LOG=$tmp/messages.log
mkdir -p "$tmp/ports" "$tmp/profiles" "$out"

mkfifo "$tmp/moves"
"$suite/devsim" --model 1400 --port 1 --ports "$tmp/ports" "$tmp/moves" >"$tmp/devsim.out" &
pids+=($!)
exec 3>"$tmp/moves"  # held open, so the simulator waits for lines instead of ending
for _ in $(seq 100); do grep -q "devsim: ready" "$tmp/devsim.out" 2>/dev/null && break; sleep 0.1; done

touch "$tmp/started"
"$suite/motiond" -quiet -log -com 1 >"$tmp/motiond.out" 2>&1 &
pids+=($!)
stop_driver() { "$suite/motiond" -shutdown -quiet >/dev/null 2>&1 || true; }
trap 'stop_driver; cleanup' EXIT
# skyrun ends at once while no driver serves it: wait until the driver has entered its loop
# (it starts a fresh log).
log=$suite/kinetra.log
for _ in $(seq 300); do
  [ "$log" -nt "$tmp/started" ] && grep -q "numWaitHdls" "$log" 2>/dev/null && break
  sleep 0.1
done
"$suite/skyrun" >"$tmp/skyrun.out" 2>&1 &
pids+=($!)

"$build/tests/knt_window_shot" --focus 1500 Skyrun "$out/skyrun-start.png"
echo "wrote $out/skyrun-start.png"

# The driver serves skyrun now that it is in front: up, back and a turn to the left.
{
  for _ in 1 2 3; do echo "motion 0 1500 0 0 0 0"; done
  for _ in 1 2 3 4 5 6; do echo "motion 0 0 -3000 0 0 0"; done
  for _ in 1 2; do echo "motion 0 0 0 0 150 0"; done
  echo "zero"
} >&3
"$build/tests/knt_window_shot" --focus 2000 Skyrun "$out/skyrun-moved.png"
echo "wrote $out/skyrun-moved.png"
