#!/usr/bin/env bash
# Builds Tarvel and starts it.
#
#   scripts/run.sh          a demonstration that needs no hardware: a simulated
#                           master clock (tarvel-clocksim) on a pseudo-terminal
#                           that stands for Com1, and a settings folder of its
#                           own, removed again at the end. Your own settings
#                           and your PC's clock are left alone.
#   scripts/run.sh --real   Tarvel on your own settings and serial ports.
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
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "run.sh: unknown option \"$1\" (use --real or nothing)" >&2
    exit 2
    ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target tarvel tarvel-clocksim

tarvel="$build/tarvel"
clocksim="$build/tools/tarvel-clocksim"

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

# A settings folder of its own, with Com1 mapped onto the simulated clock.
mkdir -p "$demo/config/Tarvel"
printf '[Ports]\nCom1=%s\n' "$com1" > "$demo/config/Tarvel/Tarvel.ini"
export XDG_CONFIG_HOME="$demo/config"
echo "run.sh: settings in $demo/config/Tarvel/Tarvel.ini, Com1 is $com1"

# As root Tarvel could set this PC's clock from the simulated one; the
# demonstration runs it without that right.
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "run.sh: setpriv (util-linux) is needed to run the demo as root" >&2; exit 1; }
  setpriv --inh-caps -sys_time --bounding-set -sys_time -- "$tarvel"
else
  "$tarvel"
fi
