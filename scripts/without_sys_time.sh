#!/bin/sh
# Runs a command so that it can never set this machine's clock, whoever runs
# it and whatever capabilities the command's file carries. The demonstration
# (scripts/run.sh), the tests and the benchmarks start Tarvel through it.
#
#   --no-new-privs      no exec gains a privilege: file capabilities
#                       (setcap cap_sys_time+ep) and set-user-ID bits do
#                       not apply.
#   --inh-caps -sys_time
#                       CAP_SYS_TIME leaves the inheritable set, and so the
#                       ambient set that would hand it on.
#   --bounding-set -sys_time
#                       as root only (it takes CAP_SETPCAP): root is given
#                       every capability of its bounding set at each exec,
#                       no-new-privs or not, so only the bounding set keeps
#                       CAP_SYS_TIME from it, for good.
#
# usage: without_sys_time.sh command [argument...]
set -eu
if ! command -v setpriv >/dev/null 2>&1; then
  echo "without_sys_time.sh: setpriv is missing (apt-get install util-linux); $1 is not started" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --no-new-privs --inh-caps -sys_time --bounding-set -sys_time -- "$@"
fi
exec setpriv --no-new-privs --inh-caps -sys_time -- "$@"
