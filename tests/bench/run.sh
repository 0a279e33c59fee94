#!/usr/bin/env bash
# Builds the x86_64 tree (as tools/run-tests.sh does) and runs the package benchmark once
# under Wine, printing its figures. Arguments go to the benchmark (repetitions, default 5,
# and the run to time alone). With TVX_CORES the program runs on those cores only.
#   TVX_BUILD_ROOT=/path/to/build TVX_CORES=7 bash tests/bench/run.sh [repetitions [bare|test|extract]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TVX_BUILD_ROOT:-$top/build}/x86_64
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86_64.cmake" >/dev/null
cmake --build "$build" -j 4 --target package_bench
source "$top/tools/wine-session.sh"
wine_session "$build"
pin=()
[ -n "${TVX_CORES:-}" ] && pin=(taskset -c "$TVX_CORES")
"${pin[@]}" /usr/lib/wine/wine64 "$build/tests/bench/package_bench.exe" "$@"
