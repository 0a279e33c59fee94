#!/usr/bin/env bash
# Runs a program of the x86_64 build under Wine: the build's cross-compiling emulator, so
# ctest starts every test program through it, its listings (--gtest_list_tests) included
# (the Wine environment comes from the caller).
#
#   wine-exec.sh PROGRAM ARGS...
#
# Under a loaded machine Wine now and then fails to start a program at all: it exits at once
# with code 1, printing nothing on either output. Such a start, and only such a start, is
# made again, up to three times in all; a program that ran and failed fails. Each start made
# again is told on the error output and, when TVX_WINE_RESTARTS names a file, noted there as
# one line (the test run counts them at its end). The program's output is passed on as it
# comes, its standard output and error apart (ctest reads a listing from the standard output
# alone).
# TVX_WINE_LOADER replaces the Wine loader (for the script's test).
wine=${TVX_WINE_LOADER:-/usr/lib/wine/wine64}
attempts=3
# A start that ends sooner than this, with code 1 and nothing on its standard output (where
# every test program writes first) nor on its error output (where a program that stops at
# once says why), is one that Wine failed.
failed_start_us=2000000

output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
for attempt in $(seq "$attempts"); do
  started=${EPOCHREALTIME/./}
  # Should ctest end this script at its time-out, the program ends with it.
  # The error output's copy is made in this shell, so that it can be waited for: one made
  # inside the pipeline's subshell could still be writing when its file is looked at.
  exec 3> >(tee "$errors" >&2)
  copier=$!
  setpriv --pdeathsig KILL "$wine" "$@" 2>&3 3>&- | tee "$output"
  status=${PIPESTATUS[0]}
  took=$((${EPOCHREALTIME/./} - started))
  exec 3>&-
  wait "$copier"  # the error output's copy is whole
  if [ "$status" -ne 1 ] || [ -s "$output" ] || [ -s "$errors" ] || [ "$took" -ge "$failed_start_us" ] ||
     [ "$attempt" -eq "$attempts" ]; then
    break
  fi
  echo "wine-exec.sh: Wine did not start $1 (code 1 after $((took / 1000)) ms, no output); starting it again" >&2
  [ -n "${TVX_WINE_RESTARTS:-}" ] && echo "$*" >>"$TVX_WINE_RESTARTS"
  sleep 1
done
exit "$status"
