#!/bin/sh
# without_serial_devices.sh keeps what it runs off this machine's serial
# devices: as root, each /dev/ttyS*, ttyUSB* and ttyACM* is /dev/null inside
# (character device 1,3), and the machine's own /dev is the same after.
# Skipped (77) where it cannot hide them: not root, no mount namespace, or
# no serial device to hide.
# usage: check_without_serial_devices.sh <without_serial_devices.sh>
set -eu
wrapper=$1

# Each serial device with its major and minor numbers, a line each.
list='for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
  if [ -c "$device" ]; then echo "$device $(stat -c %t,%T "$device")"; fi
done'
before=$(sh -c "$list")
if [ "$(id -u)" -ne 0 ]; then echo "skipped: not root, so no namespace of its own"; exit 77; fi
if [ -z "$before" ]; then echo "skipped: this machine has no serial device"; exit 77; fi
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: unshare --mount is refused here"
  exit 77
fi

inside=$("$wrapper" sh -c "$list")
after=$(sh -c "$list")
failed=0
for device in $(echo "$before" | cut -d' ' -f1); do
  if ! echo "$inside" | grep -qx "$device 1,3"; then
    echo "check_without_serial_devices.sh: $device is reachable inside: $(echo "$inside" | grep "^$device ")" >&2
    failed=1
  fi
done
if [ "$after" != "$before" ]; then
  printf 'check_without_serial_devices.sh: this machine'"'"'s /dev changed: before\n%s\nafter\n%s\n' \
    "$before" "$after" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "kept off:" $(echo "$before" | cut -d' ' -f1)
exit "$failed"
