#!/usr/bin/env bash
# Builds a benchmark of the x86_64 tree, runs it under Wine with a sampling profiler, and
# prints the benchmark's figures and where its time went (perf_split.py).
#   TVX_BUILD_ROOT=/path/to/build TVX_CORES=7 bash tests/bench/profile.sh BENCHMARK repetitions [run]
# BENCHMARK is package_bench or install_bench; with a run named after the repetitions only
# that run is timed (package_bench: bare, test or extract; install_bench: run), so that the
# profile holds it alone. The program runs on the cores TVX_CORES (default the last one); the
# profile is kept in $build/tests/bench/BENCHMARK.perf.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TVX_BUILD_ROOT:-$top/build}/x86_64
usage="usage: profile.sh package_bench|install_bench repetitions [run]"
bench=${1:?$usage}
rounds=${2:?$usage}
shift
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86_64.cmake" >/dev/null
cmake --build "$build" -j 4 --target "$bench"
source "$top/tools/wine-session.sh"
wine_session "$build"
exe=$build/tests/bench/$bench.exe
data=$build/tests/bench/$bench.perf
hz=2000
taskset -c "${TVX_CORES:-$(($(nproc) - 1))}" perf record -q -e cpu-clock -F $hz -e sched:sched_switch -g -o "$data" -- /usr/lib/wine/wine64 "$exe" "$@"
python3 "$top/tests/bench/perf_split.py" "$data" "$exe" "$rounds" $hz
