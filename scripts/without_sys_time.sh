#!/bin/sh
# Runs a command without the capability to set the system clock. As root it
# drops CAP_SYS_TIME from the bounding and inheritable sets, so the command
# cannot gain it; any other user has no such capability to drop.
set -eu
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --inh-caps -sys_time --bounding-set -sys_time -- "$@"
fi
exec "$@"
