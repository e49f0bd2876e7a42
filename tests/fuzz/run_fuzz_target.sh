#!/usr/bin/env bash
# Runs one fuzz target for a bounded time:
#   run_fuzz_target.sh BINARY SEEDS DICT SECONDS WORK [OPTIONS|-]
# First every input of the seed corpus SEEDS is run (so a crash that was
# found once, mended, and its reproducer put into SEEDS stays found), then
# inputs mutated from them until SECONDS have passed. DICT is used when it
# exists; OPTIONS are libFuzzer options of the target's own. New inputs that
# reach new code go to WORK/corpus in the build folder, never into the tree;
# the next run starts from them too.
# On a crash, a broken promise or a leak, libFuzzer writes the input to
# WORK/findings/; this script shows the report, names the input, says how
# to replay it, and fails.
set -euo pipefail
binary=$1 seeds=$2 dict=$3 seconds=$4 work=$5 own_options=${6:--}
name=$(basename "$binary")

mkdir -p "$work/corpus" "$work/findings"
rm -f "$work/findings/"*
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$work/findings/")
[ -f "$dict" ] && options+=(-dict="$dict")
[ "$own_options" = - ] || options+=($own_options)
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}

log="$work/last-run.log"
echo "Fuzzing $name for $seconds s: $(ls "$seeds" | wc -l) seeds in $seeds, $(ls "$work/corpus" | wc -l) inputs kept from earlier runs"
status=0
"$binary" "${options[@]}" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?
stat() { sed -n "s/^stat::$1: *//p" "$log"; }
if [ "$status" -ne 0 ]; then
  # The fuzzer's own lines, less its progress.
  grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)' "$log" >&2 || true
  echo "FUZZ FINDING: $name failed (exit $status). The input that shows it:" >&2
  for finding in "$work/findings/"*; do
    [ -e "$finding" ] || continue
    echo "  $finding" >&2
    echo "  replay: $binary $finding" >&2
  done
  echo "Mend the fault at its source, then copy the input into $seeds/ so every run replays it." >&2
  exit 1
fi
echo "Fuzzing $name: no finding in $(stat number_of_executed_units) inputs ($(stat average_exec_per_sec)/s)," \
     "$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2) edges covered, $(stat new_units_added) new inputs kept"
