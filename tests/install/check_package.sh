#!/bin/sh
# Builds the Debian package as scripts/package.sh does and checks its control
# fields, its contents, its maintainer scripts and lintian's verdict. In CI
# (CI=true, as root) it also installs it with apt-get, runs tarvel from
# /usr/bin, looks for its groups and man page, verifies the unit, checks
# that an upgrade leaves no capability on the program, and purges it again.
# Installing it never starts anything: the unit stays disabled, and chrony,
# which it only recommends, is not installed.
# usage: check_package.sh <source folder> <scratch folder>
set -eu
src=$(cd "$1" && pwd)
scratch=$2
started=$(date +%s)
fail() { echo "check_package.sh: $*" >&2; exit 1; }

# The build folder stays from run to run, so that a second run builds only
# what changed; all else is made afresh.
mkdir -p "$scratch"
find "$scratch" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
if ! TARVEL_SKIP_INSTALL_DEPS=1 TARVEL_PACKAGE_DIR="$scratch" "$src/scripts/package.sh" "$scratch/build" \
    >"$scratch/package.log" 2>&1; then
  tail -n 40 "$scratch/package.log" >&2
  fail "scripts/package.sh failed (above, the end of what it printed)"
fi
version=$(sed -n 's/^project(Tarvel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb="$scratch/tarvel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in $scratch: $(ls "$scratch")"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Recommends)" = chrony ] || fail "Recommends: $(field Recommends)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
for needed in adduser libc6 libqt6core6 libqt6serialport6 libqt6widgets6; do
  field Depends | tr ',' '\n' | grep -q "^ *$needed\b" || fail "Depends lacks $needed: $(field Depends)"
done

# The contents: these files and no others, the programs root's and not
# setuid.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3 >"$scratch/contents"
# The time quality plot's module sits in the architecture's library folder.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
expected="./lib/systemd/system/tarvel.service
./usr/bin/tarvel
./usr/bin/tarvel-clocksim
./usr/lib/$multiarch/tarvel/tarvel-offset-chart.so
./usr/share/applications/tarvel.desktop
./usr/share/doc/tarvel/changelog.gz
./usr/share/doc/tarvel/copyright
./usr/share/doc/tarvel/examples/Tarvel.ini
./usr/share/icons/hicolor/128x128/apps/tarvel.png
./usr/share/icons/hicolor/16x16/apps/tarvel.png
./usr/share/icons/hicolor/256x256/apps/tarvel.png
./usr/share/icons/hicolor/32x32/apps/tarvel.png
./usr/share/icons/hicolor/48x48/apps/tarvel.png
./usr/share/icons/hicolor/64x64/apps/tarvel.png
./usr/share/lintian/overrides/tarvel
./usr/share/man/man1/tarvel-clocksim.1.gz
./usr/share/man/man1/tarvel.1.gz"
[ "$(awk '{ print $3 }' "$scratch/contents")" = "$expected" ] ||
  fail "the package holds other files than expected:
$(awk '{ print $3 }' "$scratch/contents" | diff - "$(printf '%s\n' "$expected" >"$scratch/expected" && echo "$scratch/expected")")"
grep -qx -- '-rwxr-xr-x root/root ./usr/bin/tarvel' "$scratch/contents" ||
  fail "/usr/bin/tarvel is not a program of root's, mode 0755: $(grep /usr/bin/tarvel "$scratch/contents")"

# The unit the package installs, and its maintainer scripts.
mkdir -p "$scratch/files" "$scratch/control"
dpkg-deb -x "$deb" "$scratch/files"
dpkg-deb -e "$deb" "$scratch/control"
unit="$scratch/files/lib/systemd/system/tarvel.service"
for line in 'Type=notify' 'WatchdogSec=30s' 'ExecStart=/usr/bin/tarvel --headless --config /etc/tarvel/Tarvel.ini' \
            'SupplementaryGroups=dialout tarvel-time' 'CapabilityBoundingSet='; do
  grep -qx "$line" "$unit" || fail "the unit lacks the line $line"
done
for group in tarvel-time tarvel-clock; do
  grep -q "addgroup --quiet --system \"\$group\"" "$scratch/control/postinst" &&
    grep -q "$group" "$scratch/control/postinst" || fail "postinst does not make the group $group"
done
if grep -il -e setcap -e cap_sys_time -e 'systemctl.*enable' -e 'systemctl.*start' "$scratch/control/"*; then
  fail "a maintainer script grants a capability or enables or starts a service"
fi

# Lintian: nothing left but what the package's overrides list with reasons.
command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh installs it)"
lintian -I -E --pedantic "$deb" >"$scratch/lintian.log" 2>&1 || true
if grep -E '^[EWIPX]: ' "$scratch/lintian.log" >&2; then
  fail "lintian finds the above in $(basename "$deb")"
fi

if [ "${CI:-}" != true ]; then
  echo "check_package.sh: $(basename "$deb") as expected, lintian clean ($(($(date +%s) - started)) s);" \
       "installing it is checked in CI (CI=true) only"
  exit 0
fi

# In CI: installed, run, purged. Nothing of a Tarvel installed before stays.
[ "$(id -u)" -eq 0 ] || fail "in CI the package is installed as root"
export DEBIAN_FRONTEND=noninteractive
purge() {
  dpkg-statoverride --remove /usr/bin/tarvel >/dev/null 2>&1 || true
  apt-get purge -y -qq tarvel >/dev/null 2>&1 || true
}
purge
trap purge EXIT
dpkg-query -W -f='${Package}\n' | sort >"$scratch/packages-before"
apt-get install -y -qq --no-install-recommends "$deb" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "apt-get install $deb failed"; }
dpkg-query -W -f='${Package}\n' | sort >"$scratch/packages-after"
added=$(comm -13 "$scratch/packages-before" "$scratch/packages-after" | tr '\n' ' ')
[ "$added" = "tarvel " ] || fail "installing the package installed more than tarvel: $added"

[ "$(/usr/bin/tarvel --version)" = "tarvel $version" ] || fail "/usr/bin/tarvel --version: $(/usr/bin/tarvel --version)"
for group in tarvel-time tarvel-clock; do
  gid=$(getent group "$group" | cut -d: -f3)
  [ -n "$gid" ] || fail "the group $group was not made"
  [ "$gid" -lt 1000 ] || fail "the group $group is no system group (gid $gid)"
done
[ "$(man -w tarvel)" = /usr/share/man/man1/tarvel.1.gz ] || fail "man -w tarvel: $(man -w tarvel)"
[ ! -e /etc/systemd/system/multi-user.target.wants/tarvel.service ] || fail "installing enabled the service"
for process in /proc/[0-9]*; do
  [ "$(readlink "$process/exe" 2>/dev/null)" != /usr/bin/tarvel ] || fail "installing started /usr/bin/tarvel"
done
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /lib/systemd/system/tarvel.service || fail "systemd-analyze verify finds fault with the unit"
fi

# An upgrade brings a new program file: a capability given to the old one
# goes with it, while the administrator's owner and mode stay.
dpkg-statoverride --update --add root tarvel-clock 0750 /usr/bin/tarvel
setcap cap_sys_time+ep /usr/bin/tarvel
dpkg -i "$deb" >"$scratch/upgrade.log" 2>&1 || { cat "$scratch/upgrade.log" >&2; fail "installing it again failed"; }
[ -z "$(getcap /usr/bin/tarvel)" ] || fail "the upgrade left a capability: $(getcap /usr/bin/tarvel)"
[ "$(stat -c '%a %U %G' /usr/bin/tarvel)" = "750 root tarvel-clock" ] ||
  fail "the upgrade did not keep the override: $(stat -c '%a %U %G' /usr/bin/tarvel)"
dpkg-statoverride --remove /usr/bin/tarvel

apt-get purge -y -qq tarvel >/dev/null
for gone in /usr/bin/tarvel /usr/bin/tarvel-clocksim /lib/systemd/system/tarvel.service /usr/share/doc/tarvel \
            /usr/share/man/man1/tarvel.1.gz; do
  [ ! -e "$gone" ] || fail "apt-get purge left $gone"
done
for group in tarvel-time tarvel-clock; do
  ! getent group "$group" >/dev/null || fail "apt-get purge left the group $group, which nobody is in"
done
echo "check_package.sh: $(basename "$deb") built, lintian clean, installed, run, upgraded and purged" \
     "($(($(date +%s) - started)) s)"
