#!/usr/bin/env bash
# Builds the setup program with the demo package and runs it under Wine, in a Wine prefix of
# its own that starts fresh on every run (installs the packages it needs first, as the test
# command does).
#
#   bash tools/run-setup.sh [--headless] [--language CODE]... [--shots FOLDER]
#
# With a usable display ($DISPLAY) the wizard opens there for a person to click through;
# when it closes, what the installation left is printed. Without one, or with --headless,
# it runs under Xvfb in Wine's virtual desktop (so windows have captions), clicks through a
# fresh quick installation, saves a PNG of every page and of the end state in the shots
# folder (default build/run-setup/shots), and prints the run's log, the installed files, the
# uninstall entry, the product's path value, the links and Uninstall.ulog.
#
# --language runs the wizard in that language (en, fr, de, es, pt, tr, ro, cs, hu, or a
# language index): the prefix starts with the product's stored language ("TvxLanguage"), as
# after an earlier installation in it. Given several times, each language runs in turn, in a
# fresh prefix, its pictures named after it.
#
# Exits non-zero when an installation failed. TVX_BUILD_ROOT and TVX_JOBS as for
# tools/run-tests.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

headless=0
languages=()
shots=
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --language) languages+=("$2"); shift ;;
    --language=*) languages+=("${1#--language=}") ;;
    --shots) shots=$2; shift ;;
    --shots=*) shots=${1#--shots=} ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-setup: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[ ${#languages[@]} -gt 0 ] || languages=(default)

language_index() {
  case "$1" in
    default) echo "" ;;
    fr) echo 0 ;; en) echo 1 ;; de) echo 2 ;; es) echo 3 ;; pt) echo 4 ;; nl) echo 5 ;;
    tr) echo 7 ;; ro) echo 9 ;; cs) echo 12 ;; el) echo 14 ;; ja) echo 18 ;; hu) echo 19 ;;
    [0-9]|1[0-9]|20) echo "$1" ;;
    *) echo "run-setup: unknown language $1" >&2; exit 2 ;;
  esac
}
for l in "${languages[@]}"; do language_index "$l" >/dev/null; done

bash "$top/tools/install-packages.sh"
jobs=${TVX_JOBS:-$(nproc)}
root=${TVX_BUILD_ROOT:-$top/build}
build=$root/x86_64
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86_64.cmake" >/dev/null
cmake --build "$build" -j "$jobs" --target tvx_setup tvx_click_through
setup=$build/setup/tvx_setup/setup.exe
driver=$build/tests/e2e/tvx_click_through.exe
work=$root/run-setup
shots=${shots:-$work/shots}
mkdir -p "$work" "$shots"

wine=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
# Under the C locale Wine cannot map non-ASCII names ("Verandel Örnekleri", "Désinstaller
# Verandel.lnk") to the host's files; C.UTF-8 leaves the user's language and code page alone.
unset LANG
export LC_ALL=C.UTF-8

# A display is usable when a picture of it can be taken.
if [ $headless -eq 0 ] && [ -n "${DISPLAY:-}" ] && timeout 10 import -window root -crop 1x1+0+0 null: 2>/dev/null; then
  interactive=1
else
  interactive=0
  display=
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "run-setup: no free X display number" >&2; exit 1; }
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$display"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
fi

cleanup() {
  [ -n "${WINEPREFIX:-}" ] && WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# A fresh prefix for the language $1, holding its stored language when one is given.
fresh_prefix() {
  export WINEPREFIX=$work/prefix-$1
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  if [ $interactive -eq 0 ]; then
    # Wine's virtual desktop draws the windows' frames and captions without a window manager.
    "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d tvxsetup /f >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v tvxsetup /d 1024x768 /f >/dev/null 2>&1
  fi
  local index
  index=$(language_index "$1")
  if [ -n "$index" ]; then
    "$wine" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Verandel 7' \
      /v TvxLanguage /t REG_DWORD /d "$index" /f >/dev/null 2>&1
  fi
  /usr/lib/wine/wineserver -w
}

status=0
for language in "${languages[@]}"; do
  fresh_prefix "$language"
  windows_setup=$("$wine" winepath -w "$setup" 2>/dev/null)
  echo "== Verandel 7.17b setup ($language) in $WINEPREFIX"
  if [ $interactive -eq 1 ]; then
    "$wine" "$setup" || true
    "$wine" "$driver" "$windows_setup" --report || status=1
    continue
  fi
  coproc DRIVER { "$wine" "$driver" "$windows_setup" --shots 2>&1; }
  driver_pid=$DRIVER_PID
  exec {from_driver}<&"${DRIVER[0]}" {to_driver}>&"${DRIVER[1]}"
  while IFS= read -r line <&"$from_driver"; do
    line=${line%$'\r'}
    case "$line" in
      "shot "*)
        picture="$shots/$language-${line#shot }.png"
        import -window root "$picture"
        echo "(picture $picture)"
        echo ok >&"$to_driver"
        ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
  exec {from_driver}<&- {to_driver}>&-
  if wait "$driver_pid"; then
    echo "== $language: installation succeeded"
  else
    echo "== $language: installation FAILED"
    status=1
  fi
done
exit $status
