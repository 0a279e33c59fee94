# Sourced by the scripts that run the x86_64 build's programs under Wine.
#
#   wine_session BUILD
#
# prepares the prefix inside the build tree BUILD and leaves one persistent wineserver
# running, with Wine's background services started, until the calling script exits.
wine_session() {
  export WINEPREFIX=$1/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
  # A UTF-8 locale: under the C locale Wine cannot map a non-ASCII file name to the host's
  # file ("C:\tést.txt" fails with error 2). The user's language and code page stay as under C.
  unset LANG
  export LC_ALL=C.UTF-8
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
  # One persistent wineserver: each program then starts in ~50 ms.
  /usr/lib/wine/wineserver -p
  trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
  # The first program under a new server starts Wine's background services, which inherit its
  # output and keep running beside it: let that be this call, not a test whose output ctest
  # waits on until it times out, nor a timed run.
  /usr/lib/wine/wine64 reg query 'HKCU\Software\Wine\Drivers' >/dev/null 2>&1
}
