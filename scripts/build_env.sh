# Sourced by the scripts that build: every build goes through the compiler
# cache (ccache), so that a second run, or a fresh clone in another folder,
# recompiles only what changed. The base directory makes the cached paths
# relative to the clone, and the build folder's own path is left out of the
# hash (debug information names it otherwise).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  export CCACHE_NOHASHDIR=1
  # The three builds of the test command take about 1.5 GB.
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
fi
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# The test command's builds link with lld (scripts/install-deps.sh installs
# it), several times faster than the default linker; a build without it links
# as the compiler does.
test_build_options=()
if command -v ld.lld >/dev/null; then
  test_build_options+=(-DTARVEL_LINKER=lld)
fi

# stage_build <log> <cmake configure arguments...>: configures and builds into
# the folder after -B, with what they print kept in <log>; on a failure, the
# end of it is shown.
stage_build() {
  local log=$1
  shift
  local folder
  folder=$(printf '%s\n' "$@" | sed -n '/^-B$/{n;p;}')
  if ! { cmake "$@" && cmake --build "$folder"; } >"$log" 2>&1; then
    grep -E -B2 -A12 'error:|FAILED:|CMake Error' "$log" | head -n 200 >&2 || tail -n 60 "$log" >&2
    echo "the build failed; all it printed is in $log" >&2
    return 1
  fi
}

# stage_ctest <build folder> <ctest arguments...>: runs the tests with their
# output kept in <build folder>/ctest.log and a JUnit report beside it; prints
# the totals, and each failed test's output in full.
stage_ctest() {
  local folder=$1
  shift
  local status=0
  (cd "$folder" && ctest --output-junit ctest-report.xml --timeout 300 "$@") >"$folder/ctest.log" 2>&1 || status=$?
  python3 "$root/scripts/ctest_summary.py" "$folder/ctest-report.xml" "$folder/ctest.log" || status=1
  return $status
}
