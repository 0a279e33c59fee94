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
# A test that fails is run once more before it counts: under a loaded machine Wine now and
# then fails to start a test program at all (it exits within 10 ms, printing nothing). The
# first failure stays in the output, so a test that fails for real still shows.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --repeat until-pass:2 "$@"
