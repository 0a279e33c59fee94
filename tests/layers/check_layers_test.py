#!/usr/bin/env python3
"""The layering check (tools/check_layers.py) on small trees of one file each: what it
refuses, what it lets through, and how it reports a refusal."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import check_layers  # noqa: E402

# (including file, its include line, refused)
CASES = [
    ("classlib/window.h", '#include "base/handles.h"', True),
    ("classlib/propgrid/grid.cpp", '#include <controls/colors.h>', True),
    ("classlib/window.h", '#include "classlib/types.h"', False),
    ("classlib/window.h", "#include <windows.h>", False),
    ("base/files.cpp", '#include "classlib/cstring.h"', True),
    ("base/registry.h", '  #  include "installer/install_log.h"', True),
    ("base/shell.h", '#include "classlib/cstring.h"', False),
    ("base/shell.h", '#include "classlib/window.h"', True),
    ("base/classlib_support.cpp", '#include "classlib/window.h"', False),
    ("base/startup_entries.cpp", '#include "classlib/init_order.h"', False),
    ("base/startup_entries.cpp", '#include "classlib/app.h"', True),
    ("controls/property_grid.cpp", '#include "installer/install_app.h"', True),
    ("controls/property_grid.cpp", '#include "classlib/propgrid/grid.h"', False),
    ("installer/install_run.cpp", '#include "controls/colors.h"', True),
    ("installer/install_run.cpp", '#include "resources/resource.h"', False),
    ("installer/install_run.cpp", '#include "installer/setup_version.h"', False),
    ("resources/wizard.rc", '#include "controls/colors.h"', True),
    ("resources/version.rc", '#include "installer/setup_config.h"', False),
    ("setup/library_search_entry.cpp", '#include "tests/support/scratch.h"', True),
    ("setup/library_search_entry.cpp", '#include "controls/init_order.h"', False),
    ("tests/controls/colors_test.cpp", '#include "installer/install_app.h"', False),
    ("tools/fixture.cpp", '#include "installer/install_app.h"', False),
    ("controls/colors.cpp", '// #include "installer/install_app.h"', False),
]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as out:
        out.write(text)


class CheckLayers(unittest.TestCase):
    def test_each_rule_refuses_an_upward_include_and_lets_the_rest_through(self):
        for including, line, refused in CASES:
            with self.subTest(including=including, line=line), tempfile.TemporaryDirectory() as root:
                write(root, including, "#pragma once\n" + line + "\n")
                found = check_layers.check(root)
                if refused:
                    self.assertEqual([(f, n) for f, n, _, _ in found], [(including, 2)])
                else:
                    self.assertEqual(found, [])

    def test_an_include_beside_the_file_is_checked_as_the_file_it_names(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "base/handles.h", "")
            write(root, "classlib/grid.h", "")
            write(root, "classlib/grid.cpp", '#include "grid.h"\n#include "../base/handles.h"\n')
            found = check_layers.check(root)
            self.assertEqual([(f, n, i) for f, n, i, _ in found], [("classlib/grid.cpp", 2, "../base/handles.h")])

    def test_report_names_the_file_the_line_and_the_include_and_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "installer/about_dlg.cpp", '#include "installer/about_dlg.h"\n#include "controls/colors.h"\n')
            run = subprocess.run([sys.executable, os.path.join(TOOLS, "check_layers.py"), root],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn("installer/about_dlg.cpp:2: controls/colors.h: the installer includes only", run.stdout)
            write(root, "installer/about_dlg.cpp", '#include "installer/about_dlg.h"\n')
            run = subprocess.run([sys.executable, os.path.join(TOOLS, "check_layers.py"), root],
                                 capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
