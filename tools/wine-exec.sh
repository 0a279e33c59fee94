#!/usr/bin/env bash
# Runs a program of the x86_64 build under Wine: the build's cross-compiling emulator, so
# ctest starts every test program through it (the Wine environment comes from the caller).
#
#   wine-exec.sh PROGRAM ARGS...
#
# Under a loaded machine Wine now and then fails to start a program at all: it exits at once
# with code 1, printing nothing. ctest runs a failed test once more, but a test program's
# listing (--gtest_list_tests), which ctest takes before it runs anything, stops the whole run
# when it fails. A listing changes nothing, so a failed one is taken again, up to three times,
# and only the output of the last attempt is passed on.
wine=/usr/lib/wine/wine64
listing=
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && listing=1
done
[ -n "$listing" ] || exec "$wine" "$@"

output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2 3; do
  "$wine" "$@" >"$output" && status=0 || status=$?
  [ "$status" -eq 0 ] && break
  echo "wine-exec.sh: listing $1 failed with code $status (attempt $attempt of 3)" >&2
  sleep 1
done
cat "$output"
exit "$status"
