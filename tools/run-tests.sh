#!/usr/bin/env bash
# Installs what the build needs (as root on Debian 12), builds the x86_64 and the i686
# targets, and runs every test of the x86_64 build under Wine.
#
# For development: TVX_BUILD_ROOT (default <repo>/build) holds the build trees, TVX_ARCHES
# (default "i686 x86_64") limits the targets built, and arguments go to ctest (-R REGEX).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install-packages.sh"

jobs=$(nproc)
root=${TVX_BUILD_ROOT:-$top/build}
for arch in ${TVX_ARCHES:-i686 x86_64}; do
  cmake -S "$top" -B "$root/$arch" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" >/dev/null
  cmake --build "$root/$arch" -j "$jobs"
done

build=$root/x86_64
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
unset LANG LC_ALL
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
fi
# The null graphics driver: windows and dialogs work with no X display. The server that set
# it up must end first: a desktop started before the driver was chosen stays broken for the
# server's lifetime (every window test would then wait ~11 s for the explorer).
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
/usr/lib/wine/wineserver -w
# One persistent wineserver for the whole run: each test process then starts in ~50 ms.
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
# The first program under a new server starts Wine's background services, which inherit its
# output: let that be this call, not a test whose output ctest waits on until it times out.
/usr/lib/wine/wine64 reg query 'HKCU\Software\Wine\Drivers' >/dev/null 2>&1
ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@"
