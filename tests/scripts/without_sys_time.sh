#!/bin/sh
# The tests' name for scripts/without_sys_time.sh, the one place that runs a
# command without the right to set the clock.
exec "$(dirname "$0")/../../scripts/without_sys_time.sh" "$@"
