#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from the build folder, checked by lintian
# (no errors), its unit accepted by systemd-analyze and its desktop entries by
# desktop-file-validate; then its files, unpacked into a temporary root, run: the unpacked
# kinetra-driver serves the simulated device to the unpacked kinetra-monitor.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
driver_pid="" devsim_pid="" feeder_pid=""
cleanup() {
  for pid in $feeder_pid $driver_pid $devsim_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
step() { echo "== $*"; }
fail() { echo "FAIL: $*"; exit 1; }

for tool in cpack lintian dpkg-deb systemd-analyze desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh test)"
done

step "cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { tail -30 "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/package/*.deb)
echo "$deb: $(du -h "$deb" | cut -f1)"

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin

step "systemd-analyze verify"
unit=$work/kinetra-driver.service  # the unpacked programs stand in for the installed ones
sed -E "s#^(Exec[A-Za-z]*=)#\1$bin/#" "$root/usr/lib/systemd/user/kinetra-driver.service" >"$unit"
mkdir -m 0700 "$work/xdg-runtime"
XDG_RUNTIME_DIR=$work/xdg-runtime systemd-analyze --user --man=no verify "$unit" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "systemd-analyze verify"; }
[ ! -s "$work/verify.log" ] || { cat "$work/verify.log"; fail "systemd-analyze warns"; }

step "desktop-file-validate"
entries=("$root"/usr/share/applications/*.desktop "$root"/usr/share/kinetra/autostart/*.desktop)
desktop-file-validate "${entries[@]}" || fail "desktop-file-validate"
for entry in "${entries[@]}"; do
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$bin/$program" ] || fail "$entry starts $program, which the package lacks"
done

step "the unpacked driver serves the unpacked monitor"
export KINETRA_RUNTIME_DIR=$work/run KINETRA_PORTS=$work/ports KINETRA_MSGBOX_LOG=$work/boxes
export KINETRA_USER_PORTS=$work/user-ports
export KINETRA_MACHINE_SETTINGS=$work/machine.reg KINETRA_USER_SETTINGS=$work/user.reg
export KINETRA_USER_PROFILES=$work/profiles XDG_STATE_HOME=$work/state
unset DISPLAY
mkdir -p "$KINETRA_PORTS"
mkfifo "$work/moves"
"$root/usr/lib/kinetra/devsim" --port 1 "$work/moves" >"$work/devsim.out" 2>&1 &
devsim_pid=$!
exec 3<>"$work/moves"  # held open, so the simulator waits for lines
for _ in $(seq 300); do grep -q "devsim: ready" "$work/devsim.out" && break; sleep 0.1; done
grep -q "devsim: ready" "$work/devsim.out" || fail "the simulator did not start"
"$bin/kinetra-driver" -log -com 1 2>"$work/driver.err" &
driver_pid=$!
log=$root/usr/lib/kinetra/kinetra.log
# The simulator keeps moving; the monitor says 2 until a driver serves, then gets the motion.
while kill -0 "$devsim_pid" 2>/dev/null; do echo "motion 100 0 0 0 0 0"; sleep 0.1; done >&3 &
feeder_pid=$!
status=2
for _ in $(seq 120); do
  status=0
  timeout 20 "$bin/kinetra-monitor" --count 2 >"$work/events" 2>"$work/monitor.err" || status=$?
  [ $status -ne 2 ] && break
  kill -0 "$driver_pid" 2>/dev/null || fail "the driver ended: $(cat "$work/boxes" 2>/dev/null)"
  sleep 0.5
done
[ $status -eq 0 ] || fail "kinetra-monitor ended with $status: $(cat "$work/monitor.err")
$(tail -20 "$log" 2>/dev/null)"
grep -q '^motion ' "$work/events" || fail "no motion event: $(cat "$work/events")"
# As from the login entry or the unit: a second driver ends at once, quietly and with 0.
timeout 30 "$bin/kinetra-driver" -quiet >"$work/second.out" 2>&1 || fail "a second kinetra-driver -quiet ended with $?"
[ ! -s "$work/second.out" ] && [ ! -s "$work/boxes" ] || fail "a second driver said: $(cat "$work/second.out" "$work/boxes")"
"$bin/kinetra-driver" -shutdown -quiet || fail "kinetra-driver -shutdown"
wait "$driver_pid" || fail "the driver ended with $?"
driver_pid=""
[ ! -s "$work/driver.err" ] || fail "the driver printed: $(cat "$work/driver.err")"
echo "package_test: $(basename "$deb") installs, checks and serves"
