#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test Tarvel.
set -euo pipefail

# What each is for:
#   build           cmake ninja-build g++ pkg-config, ccache (the compiler
#                   cache: a second run rebuilds only what changed), lld (the
#                   test command's linker, faster), Qt (base, serial port,
#                   charts: the time quality plot; Qt Charts' CMake files
#                   need Qt OpenGL's, which qt6-charts-dev does not pull in)
#   tests           libgtest-dev libgmock-dev; qt6-qpa-plugins (offscreen);
#                   xvfb xauth dbus (the tray on a real X display);
#                   openbox (a real window manager, which places windows);
#                   util-linux (setpriv: no right to set the clock);
#                   python3 (the sample streams' generator);
#                   tzdata (a real time zone); locales (a decimal-comma locale)
#   style           clang-format-14 (the C++ files keep to .clang-format)
#   fuzzing         clang-14 libclang-rt-14-dev libfuzzer-14-dev (libFuzzer
#                   and clang's sanitizer runtimes; gcc's come with g++)
#   the window      fonts-dejavu-core fonts-liberation2 (the captions' metrics)
#   the package     dpkg-dev (dpkg-shlibdeps: the package's dependencies;
#                   dpkg-buildflags: Debian's hardening flags), lintian (the
#                   package's check), libcap2-bin (getcap, setcap: an upgrade
#                   leaves no capability, checked in CI)
#   the man pages   mandoc (mandoc -Tlint), man-db (man --warnings)
packages=(
  cmake ninja-build g++ pkg-config ccache lld
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins
  libgtest-dev libgmock-dev
  xvfb xauth dbus openbox util-linux python3 tzdata locales
  clang-14 libclang-rt-14-dev libfuzzer-14-dev clang-format-14
  fonts-dejavu-core fonts-liberation2
  dpkg-dev lintian libcap2-bin mandoc man-db
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
# chrony only in CI, see install_chrony_without_starting_it.
want_chrony=false
[ "${CI:-}" = true ] && ! installed chrony && want_chrony=true
[ ${#missing[@]} -eq 0 ] && [ "$want_chrony" = false ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$want_chrony" = true ] || exit 0

# The tests of the feeds to the time service run a private chronyd -x of
# their own, which needs the chrony package's programs. Installing the
# package normally starts the system's chronyd, a daemon that steers this
# machine's clock, and enables it for every boot: on a developer's machine
# nothing here installs chrony (the tests say how to unpack it instead), and
# in CI it is installed so that it cannot start. A policy-rc.d that answers
# 101 makes invoke-rc.d and deb-systemd-invoke refuse the start during the
# install; afterwards the service is masked and its init script disabled,
# so that no later boot or service manager starts it either. (chrony
# replaces systemd-timesyncd, which apt removes.)
# (Outside the function: the trap may run after it has gone.)
policy=/usr/sbin/policy-rc.d
kept_policy=""
put_policy_back() {
  if [ -n "$kept_policy" ]; then "${sudo[@]}" mv -f "$kept_policy" "$policy"; else "${sudo[@]}" rm -f "$policy"; fi
}
install_chrony_without_starting_it() {
  if [ -e "$policy" ]; then
    kept_policy=$("${sudo[@]}" mktemp "$policy.kept.XXXXXX")
    "${sudo[@]}" cp -p "$policy" "$kept_policy"
  fi
  trap put_policy_back EXIT
  printf '#!/bin/sh\n# Tarvel is installing chrony: start no service.\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"

  # The system's chronyd writes this pid file; a private one never does.
  local pid_file=/run/chrony/chronyd.pid before after
  system_chronyd() {
    local pid
    pid=$("${sudo[@]}" cat "$pid_file" 2>/dev/null) && "${sudo[@]}" kill -0 "$pid" 2>/dev/null && echo "$pid"
    true
  }
  before=$(system_chronyd)
  echo "Installing chrony, with its daemon kept from starting"
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends chrony
  put_policy_back
  trap - EXIT

  "${sudo[@]}" mkdir -p /etc/systemd/system
  "${sudo[@]}" ln -sf /dev/null /etc/systemd/system/chrony.service
  "${sudo[@]}" update-rc.d chrony disable >/dev/null 2>&1 || true

  after=$(system_chronyd)
  if [ -n "$after" ] && [ "$after" != "$before" ]; then
    echo "Installing chrony started the system's chronyd (pid $after) although it was told not to;" \
         "stopping it, since it would steer this machine's clock." >&2
    "${sudo[@]}" kill "$after" || true
    exit 1
  fi
}
install_chrony_without_starting_it
