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

# (including file, what follows its first line, the line of the refused include or None)
CASES = [
    ("classlib/window.h", '#include "base/handles.h"', 2),
    ("classlib/propgrid/grid.cpp", '#include <controls/colors.h>', 2),
    ("classlib/window.h", '#include "classlib/types.h"', None),
    ("classlib/window.h", "#include <windows.h>", None),
    ("base/files.cpp", '#include "classlib/cstring.h"', 2),
    ("base/registry.h", '  #  include "installer/install_log.h"', 2),
    ("base/shell.h", '#include "classlib/cstring.h"', None),
    ("base/shell.h", '#include "classlib/window.h"', 2),
    ("base/classlib_support.cpp", '#include "classlib/window.h"', None),
    ("base/startup_entries.cpp", '#include "classlib/init_order.h"', None),
    ("base/startup_entries.cpp", '#include "classlib/app.h"', 2),
    ("controls/property_grid.cpp", '#include "installer/install_app.h"', 2),
    ("controls/property_grid.cpp", '#include "classlib/propgrid/grid.h"', None),
    ("installer/install_run.cpp", '#include "controls/colors.h"', 2),
    ("installer/install_run.cpp", '#include "resources/resource.h"', None),
    ("installer/install_run.cpp", '#include "installer/setup_version.h"', None),
    ("resources/wizard.rc", '#include "controls/colors.h"', 2),
    ("resources/version.rc", '#include "installer/setup_config.h"', None),
    ("setup/library_search_entry.cpp", '#include "tests/support/scratch.h"', 2),
    ("setup/library_search_entry.cpp", '#include "controls/init_order.h"', None),
    ("tests/controls/colors_test.cpp", '#include "installer/install_app.h"', None),
    ("tools/fixture.cpp", '#include "installer/install_app.h"', None),
    ("controls/colors.cpp", '// #include "installer/install_app.h"', None),
    # As the preprocessor reads them: behind a block comment, continued, inside a comment.
    ("classlib/window.h", '/* the handles */ #include "base/handles.h"', 2),
    ("classlib/window.h", '/* the handles,\n   kept */ #include "base/handles.h"', 3),
    ("classlib/window.h", '#include \\\n  "base/handles.h"', 2),
    ("classlib/window.h", '# \\\ninclude "base/handles.h"', 2),
    ("classlib/window.h", '#include "base/handles.h" \\\n', 2),
    ("classlib/window.h", '/*\n#include "base/handles.h"\n*/', None),
    ("classlib/window.h", '// \\\n#include "base/handles.h"', None),
    ("classlib/window.h", 'const char* text = "/*";\n#include "base/handles.h"', 3),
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
                self.assertEqual([(f, n) for f, n, _, _ in found], [(including, refused)] if refused else [])

    def test_an_include_beside_the_file_is_checked_as_the_file_it_names(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "base/handles.h", "")
            write(root, "classlib/grid.h", "")
            write(root, "classlib/grid.cpp", '#include "grid.h"\n#include "../base/handles.h"\n')
            found = check_layers.check(root)
            self.assertEqual([(f, n, i) for f, n, i, _ in found], [("classlib/grid.cpp", 2, "../base/handles.h")])

    def run_check(self, root):
        run = subprocess.run([sys.executable, os.path.join(TOOLS, "check_layers.py"), root],
                             capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr

    def test_report_names_the_file_the_line_and_the_include_and_fails(self):
        with tempfile.TemporaryDirectory() as root:
            for folder in check_layers.ALLOWED:
                write(root, folder + "/a.h", "#pragma once\n")
            write(root, "installer/about_dlg.cpp", '#include "installer/about_dlg.h"\n#include "controls/colors.h"\n')
            code, out, _ = self.run_check(root)
            self.assertEqual(code, 1)
            self.assertIn("installer/about_dlg.cpp:2: controls/colors.h: the installer includes only", out)
            write(root, "installer/about_dlg.cpp", '#include "installer/about_dlg.h"\n')
            self.assertEqual(self.run_check(root), (0, "", ""))

    def test_a_checked_folder_with_nothing_to_read_fails(self):
        with tempfile.TemporaryDirectory() as root:
            for folder in check_layers.ALLOWED:
                write(root, folder + "/a.h", "#pragma once\n")
            os.rename(os.path.join(root, "controls"), os.path.join(root, "widgets"))
            code, out, err = self.run_check(root)
            self.assertEqual((code, out), (1, ""))
            self.assertIn("controls: no file to check", err)
            code, _, err = self.run_check(os.path.join(root, "nowhere"))
            self.assertEqual(code, 1)
            self.assertIn("classlib: no file to check", err)

if __name__ == "__main__":
    unittest.main()
