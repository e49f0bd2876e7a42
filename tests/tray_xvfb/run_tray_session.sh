#!/bin/sh
# Runs a tray check on a virtual X display with a private session bus and our
# own status notifier watcher on it, or with no notification area at all when
# the watcher is given as "-". With TARVEL_WINDOW_MANAGER set (a program, such
# as openbox), that window manager runs on the display too. With
# TARVEL_X_AUDIT_LOG set (a file), the X server writes there each client that
# comes and goes, and resets when its last client leaves, as a bare X server
# does.
# usage: run_tray_session.sh <watcher program | -> <check program> <artifact folder>
set -eu
watcher=$1
check=$2
artifacts=$3

for tool in xvfb-run dbus-run-session xauth ${TARVEL_WINDOW_MANAGER:-}; do
  command -v "$tool" >/dev/null || { echo "run_tray_session.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
mkdir -p "$artifacts"

# -noreset: by default the X server resets when its last client leaves, and a
# client that connects during the reset is turned away ("could not connect to
# display"); the checks start one Tarvel after another on the same display.
server="-screen 0 1024x768x24 -nolisten tcp"
server_says=/dev/null
if [ -n "${TARVEL_X_AUDIT_LOG:-}" ]; then
  rm -f "$TARVEL_X_AUDIT_LOG"
  server="$server -audit 4"
  server_says=$TARVEL_X_AUDIT_LOG
else
  server="$server -noreset"
fi

# Inside: start the watcher, wait for its "ready", run the check, stop the watcher.
exec xvfb-run -a -e "$server_says" -s "$server" dbus-run-session -- sh -c '
  set -eu
  if [ "$1" = - ]; then
    unset QT_QPA_PLATFORM
    TARVEL_ARTIFACT_DIR="$3" QT_QPA_PLATFORM=xcb exec "$2"
  fi
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/tarvel-watcher.XXXXXX")
  mkfifo "$fifo"
  "$1" >"$fifo" &
  watcher_pid=$!
  trap "kill $watcher_pid 2>/dev/null || true; rm -f \"$fifo\"" EXIT
  exec 3<"$fifo"
  read -r first <&3 || first=""
  [ "$first" = ready ] || { echo "the status notifier watcher did not start" >&2; exit 1; }
  cat <&3 >/dev/null &
  if [ -n "${TARVEL_WINDOW_MANAGER:-}" ]; then
    # Its cache and settings in a folder of its own, not in the home folder;
    # what it prints kept beside the screenshots.
    manager_home=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-window-manager.XXXXXX")
    HOME="$manager_home" XDG_CACHE_HOME="$manager_home" XDG_CONFIG_HOME="$manager_home" \
      "$TARVEL_WINDOW_MANAGER" >"$3/window_manager.log" 2>&1 &
    manager_pid=$!
    trap "kill $watcher_pid $manager_pid 2>/dev/null || true; rm -rf \"$fifo\" \"$manager_home\"" EXIT
  fi
  unset QT_QPA_PLATFORM
  TARVEL_ARTIFACT_DIR="$3" QT_QPA_PLATFORM=xcb "$2"
' sh "$watcher" "$check" "$artifacts"
