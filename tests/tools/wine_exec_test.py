#!/usr/bin/env python3
"""tools/wine-exec.sh with a stand-in for Wine's loader that fails to start a given number
of times (code 1 at once, no output) before it runs the program: what is started again,
what is passed on, and what the run's count of starts made again holds."""

import os
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "wine-exec.sh")

# The stand-in: counts its starts in the file COUNT; while fewer than FAILURES, it fails as
# Wine does when it cannot start a program, after that it prints OUTPUT and exits with CODE
# (after SLEEP seconds), with ERROR on its error output.
LOADER = """#!/bin/sh
n=$(cat "$COUNT" 2>/dev/null || echo 0)
echo $((n + 1)) >"$COUNT"
[ "$n" -lt "$FAILURES" ] && exit 1
sleep "$SLEEP"
[ -n "$OUTPUT" ] && echo "$OUTPUT $*"
[ -n "$ERROR" ] && echo "$ERROR" >&2
exit "$CODE"
"""


class WineExec(unittest.TestCase):
    def run_script(self, failures, output, code, sleep=0, error=""):
        with tempfile.TemporaryDirectory() as folder:
            loader = os.path.join(folder, "wine64")
            with open(loader, "w") as out:
                out.write(LOADER)
            os.chmod(loader, stat.S_IRWXU)
            count = os.path.join(folder, "count")
            restarts = os.path.join(folder, "restarts")
            env = dict(os.environ, TVX_WINE_LOADER=loader, TVX_WINE_RESTARTS=restarts, COUNT=count,
                       FAILURES=str(failures), OUTPUT=output, CODE=str(code), SLEEP=str(sleep),
                       ERROR=error)
            run = subprocess.run(["bash", SCRIPT, "test.exe", "--gtest_filter=A.B"], env=env,
                                 capture_output=True, text=True)
            with open(count) as starts:
                started = int(starts.read())
            noted = open(restarts).read().splitlines() if os.path.exists(restarts) else []
            return run, started, noted

    def test_failed_starts_are_made_again_and_counted(self):
        for failures in (1, 2):
            with self.subTest(failures=failures):
                run, started, noted = self.run_script(failures, "[  PASSED  ]", 0)
                self.assertEqual((run.returncode, run.stdout), (0, "[  PASSED  ] test.exe --gtest_filter=A.B\n"))
                self.assertEqual(started, failures + 1)
                self.assertEqual(noted, ["test.exe --gtest_filter=A.B"] * failures)
                self.assertIn("Wine did not start test.exe", run.stderr)

    def test_three_failed_starts_fail(self):
        run, started, noted = self.run_script(5, "", 0)
        self.assertEqual((run.returncode, started, len(noted)), (1, 3, 2))

    def test_a_program_that_ran_is_never_started_again(self):
        # (output, exit code, seconds before it ends, error output): a test that failed, a
        # program that failed in another way, one that printed nothing but took its time, one
        # that stopped at once with code 1 and said why only on its error output.
        for output, code, sleep, error in (("[  FAILED  ]", 1, 0, ""), ("", 3, 0, ""), ("", 0, 0, ""),
                                           ("", 1, 2.2, ""), ("", 1, 0, "cannot open the test data")):
            with self.subTest(output=output, code=code, sleep=sleep, error=error):
                run, started, noted = self.run_script(0, output, code, sleep, error)
                self.assertEqual((run.returncode, started, noted), (code, 1, []))
                self.assertEqual(run.stderr, error + "\n" if error else "")


if __name__ == "__main__":
    unittest.main()
