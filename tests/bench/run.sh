#!/usr/bin/env bash
# Builds the x86_64 tree (as tools/run-tests.sh does) and runs the package benchmark once
# under Wine, printing its figures. Arguments go to the benchmark (repetitions, default 5).
#   TVX_BUILD_ROOT=/path/to/build bash tests/bench/run.sh [repetitions]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TVX_BUILD_ROOT:-$top/build}/x86_64
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86_64.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)" --target package_bench
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
unset LANG LC_ALL
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
fi
# Wine's services start with the first program of a session; they are started beforehand,
# so that they do not run beside the first round.
/usr/lib/wine/wineserver -p10 2>/dev/null || true  # one may be running already
/usr/lib/wine/wine64 reg query 'HKCU\Software' >/dev/null 2>&1 || true
/usr/lib/wine/wine64 "$build/tests/bench/package_bench.exe" "$@"
