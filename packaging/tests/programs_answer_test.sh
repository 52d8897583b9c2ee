#!/usr/bin/env bash
# Every program of the suite answers --help (the usage on standard output, status 0) and
# --version (one line: its name ... the version; status 0) before anything else, refuses an
# unknown option, and a windowed program without a display says so and ends with status 1.
# Usage: programs_answer_test.sh SUITE_DIR VERSION PROGRAM... [-- WINDOWED_PROGRAM...]
set -uo pipefail
suite=$1 version=$2
shift 2
programs=() windowed=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do programs+=("$1"); shift; done
[ $# -gt 0 ] && shift && windowed=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing here may reach the machine's suite or desktop.
export KINETRA_RUNTIME_DIR=$work/run KINETRA_PORTS=$work/ports KINETRA_MSGBOX_LOG=$work/boxes
export KINETRA_MACHINE_SETTINGS=$work/machine.reg KINETRA_USER_SETTINGS=$work/user.reg
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "${programs[@]}" "${windowed[@]}"; do
  path=$suite/$program
  timeout 20 "$path" --help >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 0 ] || fail "$program --help ended with $status: $(head -3 "$work/err")"
  [ -s "$work/out" ] || fail "$program --help printed no usage"
  timeout 20 "$path" --version >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 0 ] || fail "$program --version ended with $status"
  [ "$(wc -l <"$work/out")" -eq 1 ] && grep -q "^$program .*$version\$" "$work/out" ||
    fail "$program --version printed \"$(head -3 "$work/out")\""
  timeout 20 "$path" --no-such-option >"$work/out" 2>"$work/err"
  status=$?
  [ $status -ne 0 ] || fail "$program accepted an unknown option"
  [ -s "$work/err" ] || fail "$program said nothing about an unknown option"
done

for program in "${windowed[@]}"; do
  for display in "" ":79"; do  # none set, and one nobody serves
    env -u QT_QPA_PLATFORM DISPLAY="$display" timeout 20 "$suite/$program" >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 1 ] || fail "$program with DISPLAY=\"$display\" ended with $status"
    [ -s "$work/err" ] || fail "$program did not say that there is no display"
  done
done
[ $failures -eq 0 ] && echo "programs_answer_test: ${#programs[@]} programs and ${#windowed[@]} windowed ones answered"
exit $((failures > 0))
