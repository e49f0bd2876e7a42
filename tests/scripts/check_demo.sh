#!/bin/sh
# scripts/run.sh starts the demonstration's Tarvel so that it can never set
# this machine's clock, whoever runs it and whatever capabilities the program
# file carries, with "Enable Time Update" unticked in its settings; --real
# starts it as it is. A probe (tests/scripts/demo_probe.cpp) stands in for
# tarvel and reports its NoNewPrivs and capability sets and the settings file
# it was given.
# usage: check_demo.sh <source folder> <build folder> <probe>
set -eu
src=$1
build=$2
probe=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-demo-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -m 1777 "$work/tmp"

failed=0
fail() {
  echo "check_demo.sh: $case_name: $*" >&2
  failed=1
}

# The value of a line of the probe's /proc/self/status ("NoNewPrivs").
status() { sed -n "s/^probe status $1:[[:space:]]*//p" "$report"; }
# Whether a capability mask (hexadecimal) holds CAP_SYS_TIME, bit 25.
has_sys_time() { [ $(((0x$1 >> 25) & 1)) -eq 1 ]; }
own() { sed -n "s/^$1:[[:space:]]*//p" /proc/self/status; }

# run <program> <run.sh option or ""> [command that runs run.sh as another user]
run() {
  program=$1 option=$2
  shift 2
  report="$work/report"
  # shellcheck disable=SC2086 # the option is one word or none
  if ! env TMPDIR="$work/tmp" TARVEL_BUILD_DIR="$build" TARVEL_DEMO_PROGRAM="$program" \
      "$@" "$src/scripts/run.sh" $option >"$report" 2>&1 || [ -z "$(status NoNewPrivs)" ]; then
    fail "the probe did not run; run.sh said:"
    cat "$report" >&2
    return 1
  fi
}

# The demonstration's probe: no new privileges, no CAP_SYS_TIME in any set
# (also not in the bounding set when run as root), and the settings file with
# "Enable Time Update" unticked.
expect_fenced() {
  [ "$(status NoNewPrivs)" = 1 ] || fail "NoNewPrivs is $(status NoNewPrivs), not 1"
  for set in CapInh CapPrm CapEff CapAmb; do
    ! has_sys_time "$(status $set)" || fail "$set $(status $set) holds CAP_SYS_TIME"
  done
  if [ "$(status Uid | cut -f2)" = 0 ] && has_sys_time "$(status CapBnd)"; then
    fail "run as root, and CapBnd $(status CapBnd) holds CAP_SYS_TIME"
  fi
  awk '/^probe settings \[/ { section = $3 } section == "[Startup]" && $3 == "Enabled=0" { found = 1 }
       END { exit !found }' "$report" || fail "the settings file does not hold Enabled=0 under [Startup]:
$(sed -n 's/^probe settings //p' "$report")"
}

case_name="the demonstration, as $(id -un)"
if run "$probe" ""; then expect_fenced; fi

case_name="--real, as $(id -un)"
if run "$probe" --real; then
  [ "$(status NoNewPrivs)" = "$(own NoNewPrivs)" ] || fail "NoNewPrivs is $(status NoNewPrivs), not as run.sh's caller"
  [ "$(status CapBnd)" = "$(own CapBnd)" ] || fail "CapBnd is $(status CapBnd), not as run.sh's caller"
fi

# Another user, with the program file given the capability as the README's
# "sudo setcap cap_sys_time+ep" would. Only root can set it up; the probe
# only reads files, so the capability it may hold for a moment is harmless.
case_name="the demonstration, as nobody, with cap_sys_time+ep on the program"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
if [ "$(id -u)" -ne 0 ]; then
  echo "check_demo.sh: $case_name: skipped, it needs root to set up"
elif ! command -v setcap >/dev/null; then
  echo "check_demo.sh: $case_name: skipped, setcap (libcap2-bin) is missing"
elif ! as_nobody test -r "$src/scripts/run.sh" || ! as_nobody test -x "$build/tools/tarvel-clocksim"; then
  echo "check_demo.sh: $case_name: skipped, nobody cannot reach $src or $build"
else
  cp "$probe" "$work/tarvel"
  chmod 755 "$work/tarvel"
  setcap cap_sys_time+ep "$work/tarvel"
  # Started directly, the probe holds the capability: else this case would
  # prove nothing (a file system without capabilities, say).
  report="$work/report"
  if ! as_nobody "$work/tarvel" >"$report" 2>&1 || ! has_sys_time "$(status CapEff)"; then
    echo "check_demo.sh: $case_name: skipped, nobody cannot run $work/tarvel or its capability does not apply"
  elif run "$work/tarvel" "" setpriv --reuid=65534 --regid=65534 --clear-groups --; then
    [ "$(status Uid | cut -f2)" = 65534 ] || fail "the probe ran as uid $(status Uid | cut -f2)"
    expect_fenced
  fi
fi

[ "$failed" -eq 0 ] || exit 1
echo "check_demo.sh: scripts/run.sh starts Tarvel without the right to set the clock"
