#!/usr/bin/env python3
"""The package builder refuses what the installer would refuse: an index beyond its limit."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILDER = os.path.join(TOP, "tools", "make_package.py")
LARGEST_INDEX = 4 * 1024 * 1024
# One entry of the index: 24 bytes and two for each character of "0000000.dat" and
# "<InstallPath>".
ENTRY = 24 + 2 * (11 + 13)


def build(folder, count):
    """Runs the builder on COUNT empty files of names of one length; its result and message."""
    files = [{"name": f"{n:07d}.dat", "text": "", "destination": "<InstallPath>", "type": "normal"}
             for n in range(count)]
    manifest = os.path.join(folder, "many.json")
    with open(manifest, "w", encoding="utf-8") as f:
        json.dump({"files": files}, f)
    output = os.path.join(folder, "many.pkg")
    done = subprocess.run([sys.executable, BUILDER, manifest, "-o", output], capture_output=True, text=True)
    return done.returncode, done.stderr, os.path.exists(output)


class LargestIndex(unittest.TestCase):
    def test_index_at_the_limit_is_built_one_entry_more_is_refused(self):
        fitting = (LARGEST_INDEX - 12) // ENTRY
        with tempfile.TemporaryDirectory() as folder:
            code, message, written = build(folder, fitting)
            self.assertEqual((code, message, written), (0, "", True))
            os.remove(os.path.join(folder, "many.pkg"))
            code, message, written = build(folder, fitting + 1)
            self.assertEqual(code, 1)
            self.assertIn("more than the 4194304 the installer reads", message)
            self.assertFalse(written)


if __name__ == "__main__":
    unittest.main()
