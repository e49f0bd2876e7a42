#!/bin/sh
# Checks that an installation put the program, its icon and its desktop entry
# where desktops look for them, and the system service where systemd looks,
# starting the installed program.
# usage: check_layout.sh <prefix>
set -eu
prefix=$1

fail() { echo "check_layout.sh: $*" >&2; exit 1; }
[ -x "$prefix/bin/tarvel" ] || fail "bin/tarvel is missing"
[ -x "$prefix/bin/tarvel-clocksim" ] || fail "bin/tarvel-clocksim is missing"
for size in 16 32; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tarvel.png"
  [ -f "$icon" ] || fail "the ${size}x${size} icon is missing"
  # PNG signature, then the image's width in the IHDR chunk.
  [ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  [ "$(od -An -tu1 -j19 -N1 "$icon" | tr -d ' ')" = "$size" ] || fail "$icon is not ${size} pixels wide"
done
# The time quality window's plot, which the program loads from <prefix>/lib/tarvel.
plot="$prefix/lib/tarvel/tarvel-offset-chart.so"
[ -f "$plot" ] || fail "the plot's module lib/tarvel/tarvel-offset-chart.so is missing"
for name in tarvel_offset_chart_make tarvel_offset_chart_show; do
  nm -D --defined-only "$plot" | grep -qw "$name" || fail "$plot does not give $name"
done
! ldd "$plot" | grep -q "not found" || fail "$plot needs libraries that are missing: $(ldd "$plot" | grep "not found")"
desktop="$prefix/share/applications/tarvel.desktop"
[ -f "$desktop" ] || fail "the desktop entry is missing"
grep -qx 'Exec=tarvel' "$desktop" || fail "the desktop entry does not start tarvel"
grep -qx 'Icon=tarvel' "$desktop" || fail "the desktop entry does not name the icon"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
unit="$prefix/lib/systemd/system/tarvel.service"
[ -f "$unit" ] || fail "the system service lib/systemd/system/tarvel.service is missing"
grep -qx "ExecStart=$prefix/bin/tarvel --headless --config /etc/tarvel/Tarvel.ini" "$unit" ||
  fail "the system service does not start $prefix/bin/tarvel --headless --config /etc/tarvel/Tarvel.ini: $(grep ExecStart "$unit")"
! grep -Eq "@[A-Z_]+@" "$unit" || fail "the system service holds a placeholder: $(grep -E "@[A-Z_]+@" "$unit")"
if command -v systemd-analyze >/dev/null; then
  # Offline: loads the unit and checks its settings and its program, starts nothing.
  systemd-analyze verify "$unit" || fail "systemd-analyze verify finds fault with $unit"
fi
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
