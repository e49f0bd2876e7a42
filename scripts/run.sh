#!/usr/bin/env bash
# Builds Tarvel and starts it.
#
#   scripts/run.sh          a demonstration that needs no hardware: a simulated
#                           master clock (tarvel-clocksim) on a pseudo-terminal
#                           that stands for Com1, and a settings folder of its
#                           own, removed again at the end. Your own settings
#                           are left alone, and Tarvel runs without the right
#                           to set your PC's clock.
#   scripts/run.sh --real   Tarvel on your own settings and serial ports, as
#                           it is.
#
# The build goes to build/ (or $TARVEL_BUILD_DIR).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARVEL_BUILD_DIR:-$root/build}"

mode=demo
case "${1:-}" in
  "") ;;
  --real) mode=real ;;
  -h | --help)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "run.sh: unknown option \"$1\" (use --real or nothing)" >&2
    exit 2
    ;;
esac

# For the tests only: TARVEL_DEMO_PROGRAM names a program started in place
# of tarvel, with tarvel-clocksim taken from the build folder as it stands.
tarvel="${TARVEL_DEMO_PROGRAM:-$build/tarvel}"
clocksim="$build/tools/tarvel-clocksim"
if [ -z "${TARVEL_DEMO_PROGRAM:-}" ]; then
  # On a fresh machine: the compiler, CMake and Qt (quick when all are there).
  "$root/scripts/install-deps.sh"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" --target tarvel tarvel-clocksim
fi

if [ "$mode" = real ]; then
  exec "$tarvel"
fi

demo="$(mktemp -d "${TMPDIR:-/tmp}/tarvel-demo.XXXXXX")"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The simulated clock sends one time frame a second and prints what Tarvel
# sends it (SEND, SEND TIMES).
com1="$demo/com1"
"$clocksim" --link "$com1" > >(sed -u 's/^/clocksim: /') 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  [ -e "$com1" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "run.sh: tarvel-clocksim did not start" >&2; exit 1; }
  sleep 0.1
done
[ -e "$com1" ] || { echo "run.sh: tarvel-clocksim made no pseudo-terminal" >&2; exit 1; }

# A settings folder of its own, with Com1 mapped onto the simulated clock and
# "Enable Time Update" unticked.
mkdir -p "$demo/config/Tarvel"
printf '[Startup]\nEnabled=0\n[Ports]\nCom1=%s\n' "$com1" > "$demo/config/Tarvel/Tarvel.ini"
export XDG_CONFIG_HOME="$demo/config"
echo "run.sh: settings in $demo/config/Tarvel/Tarvel.ini, Com1 is $com1"

# Tarvel could set this PC's clock from the simulated one when run as root
# or when the program file carries CAP_SYS_TIME (setcap); the demonstration
# runs it without that right, even if "Enable Time Update" is ticked.
"$root/scripts/without_sys_time.sh" "$tarvel"
