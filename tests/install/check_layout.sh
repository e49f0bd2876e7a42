#!/bin/sh
# Checks that an installation put the program, its icon and its desktop entry
# where desktops look for them, the system service where systemd looks,
# starting the installed program, and the man pages where man looks.
# usage: check_layout.sh <prefix>
set -eu
prefix=$1

fail() { echo "check_layout.sh: $*" >&2; exit 1; }
[ -x "$prefix/bin/tarvel" ] || fail "bin/tarvel is missing"
[ -x "$prefix/bin/tarvel-clocksim" ] || fail "bin/tarvel-clocksim is missing"
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tarvel.png"
  [ -f "$icon" ] || fail "the ${size}x${size} icon is missing"
  # PNG signature, then the image's width in the IHDR chunk.
  [ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  [ "$(od -An -tu4 --endian=big -j16 -N4 "$icon" | tr -d ' ')" = "$size" ] || fail "$icon is not ${size} pixels wide"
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
# By its path: the prefix's bin/ need not be on PATH.
grep -qx "Exec=$prefix/bin/tarvel" "$desktop" || fail "the desktop entry does not start $prefix/bin/tarvel: $(grep Exec "$desktop")"
grep -qx 'Icon=tarvel' "$desktop" || fail "the desktop entry does not name the icon"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
unit="$prefix/lib/systemd/system/tarvel.service"
[ -f "$unit" ] || fail "the system service lib/systemd/system/tarvel.service is missing"
grep -qx "ExecStart=$prefix/bin/tarvel --headless --config /etc/tarvel/Tarvel.ini" "$unit" ||
  fail "the system service does not start $prefix/bin/tarvel --headless --config /etc/tarvel/Tarvel.ini: $(grep ExecStart "$unit")"
! grep -Eq "@[A-Z_]+@" "$unit" || fail "the system service holds a placeholder: $(grep -E "@[A-Z_]+@" "$unit")"
grep -qx 'Type=notify' "$unit" || fail "the system service is not of Type=notify"
for page in tarvel tarvel-clocksim; do
  [ -f "$prefix/share/man/man1/$page.1.gz" ] || fail "the man page share/man/man1/$page.1.gz is missing"
done
[ -f "$prefix/share/doc/tarvel/examples/Tarvel.ini" ] || fail "the example settings file is missing"
if command -v systemd-analyze >/dev/null; then
  # Offline: loads the unit and checks its settings and its program, starts nothing.
  # The man page it names is in the prefix, not yet where man looks.
  systemd-analyze verify --man=no "$unit" || fail "systemd-analyze verify finds fault with $unit"
fi
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
