#!/usr/bin/env bash
# Builds the Debian package tarvel_<version>_<arch>.deb and puts it in the
# source folder (or $TARVEL_PACKAGE_DIR):
#
#   scripts/package.sh
#   sudo apt-get install --no-install-recommends ./tarvel_*.deb
#
# A Release build in build-package/ (or the folder given as the first
# argument) with Debian's hardening flags, installed under /usr, with the
# unit in /lib/systemd/system, packaged by CPack from the install rules.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-package}"
out="${TARVEL_PACKAGE_DIR:-$root}"
source "$root/scripts/build_env.sh"

case "${1:-}" in
  -h | --help)
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac

# On a fresh machine: the compiler, CMake, Qt and dpkg-dev (quick when all
# are there).
[ -n "${TARVEL_SKIP_INSTALL_DEPS:-}" ] || "$root/scripts/install-deps.sh"

# What Debian builds its packages with: fortified functions, the stack
# protector, read-only relocations bound at start.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DTARVEL_SYSTEMD_UNIT_DIR=/lib/systemd/system \
      -DTARVEL_SERVICE_GROUPS="dialout tarvel-time" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"
rm -f "$build"/tarvel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/tarvel_*.deb)
mkdir -p "$out"
cp -f "$package" "$out/"
echo "$out/$(basename "$package")"
