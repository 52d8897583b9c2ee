#!/usr/bin/env bash
# Runs the driver suite from the build tree on a device: the simulated 1400 VXT playing a
# demonstration by default. Events are shown by evtprobe when there is a display, else by
# kntmon in this terminal. Everything runs in a private runtime folder that Ctrl-C removes,
# together with every process this script started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'USAGE'
Usage: scripts/demo.sh [--device PATH] [--interactive] [--script FILE] [--once] [--console]
  (none)          the simulated 1400 VXT plays scripts/demo-moves.txt in a loop
  --device PATH   use a real device on serial port PATH (for example /dev/ttyUSB0)
  --model NAME    the simulated model (1400, 1400L, 1210A, 1210B, 1210C, 1310A, 1310C)
  --interactive   drive the simulator yourself: type its script lines (devsim --help)
  --script FILE   play FILE instead of the demonstration
  --once          play the script once, then keep running until Ctrl-C
  --console       show events with kntmon even when there is a display
Environment: KNT_SUITE_DIR, the suite folder (default build/release/suite).
USAGE
}

device="" model=1400 interactive=0 script=$root/scripts/demo-moves.txt once=0 console=0
while [ $# -gt 0 ]; do
  case "$1" in
    --device) device=$2; shift 2 ;;
    --model) model=$2; shift 2 ;;
    --interactive) interactive=1; shift ;;
    --script) script=$2; shift 2 ;;
    --once) once=1; shift ;;
    --console) console=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

suite=${KNT_SUITE_DIR:-$root/build/release/suite}
[ -x "$suite/motiond" ] || { echo "demo: no suite in $suite (build it with scripts/run.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kinetra-demo.XXXXXX")
export KINETRA_RUNTIME_DIR=$work/run KINETRA_PORTS=$work/ports KINETRA_USER_PORTS=$work/user-ports
export KINETRA_MACHINE_SETTINGS=$work/machine.reg KINETRA_USER_SETTINGS=$work/user.reg
export KINETRA_USER_PROFILES=$work/profiles KINETRA_MSGBOX_LOG=$work/messages.log
mkdir -p "$work/ports" "$work/profiles"
echo "demo: private runtime folder $work"
state=${XDG_STATE_HOME:-$HOME/.local/state}/kinetra
log=$suite/kinetra.log
[ -w "$suite" ] || log=$state/kinetra.log

pids=()
cleanup() {
  trap - EXIT INT TERM
  "$suite/motiond" -shutdown -quiet >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
  echo "demo: stopped everything it started"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -n "$device" ]; then
  ln -s "$device" "$work/ports/com1"
  echo "demo: using the device on $device"
else
  mkfifo "$work/moves"
  "$suite/devsim" --model "$model" --port 1 --ports "$work/ports" "$work/moves" >"$work/devsim.out" &
  pids+=($!)
  exec 3>"$work/moves"  # held open, so the simulator waits for lines instead of ending
  for _ in $(seq 100); do grep -q "devsim: ready" "$work/devsim.out" 2>/dev/null && break; sleep 0.1; done
  echo "demo: simulated $model on COM1 (devsim, pid ${pids[0]})"
fi

touch "$work/started"
"$suite/motiond" -log -com 1 &
pids+=($!)
echo "demo: motiond started (pid $!), log: $log"
# Ready once it has loaded its layers and entered its loop (the server starts a fresh log).
for _ in $(seq 300); do
  [ "$log" -nt "$work/started" ] && grep -q "numWaitHdls" "$log" 2>/dev/null && break
  kill -0 "${pids[-1]}" 2>/dev/null || { echo "demo: motiond ended; see $log" >&2; exit 1; }
  sleep 0.1
done

if [ -n "${DISPLAY:-}" ] && [ "$console" = 0 ] && [ -x "$suite/evtprobe" ]; then
  echo "demo: evtprobe shows the events while it is in front; close it or press Ctrl-C to stop"
  "$suite/evtprobe" &
else
  echo "demo: kntmon prints the events; press Ctrl-C to stop"
  "$suite/kntmon" &
fi
viewer=$!
pids+=($viewer)

if [ -z "$device" ]; then
  if [ "$interactive" = 1 ]; then
    echo "demo: type simulator lines (devsim --help lists them); Ctrl-D or Ctrl-C to stop"
    cat >&3 || true
    exit 0
  elif [ "$once" = 1 ]; then
    cat "$script" >&3
  else
    { while cat "$script"; do :; done; } >&3 &
    pids+=($!)
  fi
fi
wait "$viewer" || true
