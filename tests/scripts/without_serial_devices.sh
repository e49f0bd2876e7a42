#!/bin/sh
# Runs a check so that nothing it starts can open this machine's serial
# devices. Tarvel on its default settings opens Com1, /dev/ttyS0, which on
# many machines is the kernel's console: a test must not set it to 9600
# baud, raw, nor hold it.
#
# As root, the check runs in a mount namespace of its own, where /dev/null
# stands over each /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM*: Tarvel finds a
# device that is no serial device and says so, as it would of any such file.
# The namespace's mounts are private: the machine's /dev is left as it is.
# Other users open only the devices their groups let them, and run as they
# are.
#
# usage: without_serial_devices.sh command [argument...]
set -eu
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "without_serial_devices.sh: no mount namespace of its own here (unshare --mount was refused):" \
    "$1 runs beside this machine's serial devices" >&2
  exec "$@"
fi
exec unshare --mount --propagation private -- sh -c '
  set -eu
  for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
    if [ -c "$device" ]; then
      mount --bind /dev/null "$device"
    fi
  done
  exec "$@"' without_serial_devices.sh "$@"
