#!/usr/bin/env bash
# Installs what the build needs (as root on Debian 12), builds the x86_64 and the i686
# targets with every compiler warning an error, and runs every test of the x86_64 build
# under Wine.
#
# For development: TVX_BUILD_ROOT (default <repo>/build) holds the build trees, TVX_ARCHES
# (default "i686 x86_64") limits the targets built, TVX_JOBS (default: all cores) the parallel
# jobs, and arguments go to ctest (-R REGEX).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-packages.sh"

jobs=${TVX_JOBS:-$(nproc)}
root=${TVX_BUILD_ROOT:-$top/build}
for arch in ${TVX_ARCHES:-i686 x86_64}; do
  cmake -S "$top" -B "$root/$arch" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" \
    -DTVX_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$root/$arch" -j "$jobs"
done

build=$root/x86_64
source "$top/tools/wine-session.sh"
wine_session "$build"
# tools/wine-exec.sh starts a test program again when Wine failed to start it; a test that
# fails, fails. The run ends by telling how many starts were made again.
export TVX_WINE_RESTARTS=$build/wine-restarts.txt
: >"$TVX_WINE_RESTARTS"
status=0
ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@" || status=$?
echo "Test programs that Wine failed to start and that were started again: $(wc -l <"$TVX_WINE_RESTARTS")"
exit $status
