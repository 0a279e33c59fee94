#!/usr/bin/env python3
"""Refuses an include that points up the layers.

    check_layers.py SOURCE_ROOT

The arrows point down only: the class library stands for a platform library and includes
nothing of ours; the base library includes the class library only in its class-library
support (and base/shell.h the class library's string, which tvx::create_shortcut hands
back); the extension controls and the installer stand side by side on both and never
include each other; the resource scripts belong to the installer. The tests and the tools
may include anything and are not checked.

Every "#include" (quoted or angled) of a source, header or resource script under the
checked folders is read as the preprocessor reads it: continued lines joined, comments
blanked (an include behind a block comment counts, one inside a comment does not). An
include names one of our folders by its first level ("base/registry.h"), or a file beside
the including one. Includes of anything else (the system's, the libraries') are not ours to
check. Each refused include is printed as "<file>:<line>: <include>: <rule>"; the exit code
is 1 when there was any, and when a checked folder held no file to read (a folder renamed
or moved would otherwise pass unchecked).
"""

import os
import posixpath
import re
import sys

# The folders of the tree that hold our code, whichever of them an include may name.
OUR_FOLDERS = {"base", "classlib", "controls", "installer", "resources", "setup", "tests", "tools"}

# What each checked folder may include, by first level.
ALLOWED = {
    "classlib": {"classlib"},
    "base": {"base"},
    "controls": {"controls", "base", "classlib"},
    "installer": {"installer", "base", "classlib", "resources"},
    "resources": {"resources", "installer"},
    # The setup executable's own sources: the program put together from every library.
    "setup": {"setup", "base", "classlib", "controls", "installer", "resources"},
}

RULES = {
    "classlib": "the class library includes only the class library",
    "base": "the base library includes the class library only in its class-library support",
    "controls": "the extension controls include only themselves, the base and the class library",
    "installer": "the installer includes only itself, its resources, the base and the class library",
    "resources": "the resource scripts include only themselves and the installer",
    "setup": "the setup executable includes no test or tool",
}

# The base library's files that the class library may reach: the class-library support
# with its start-up entries (any header of the class library, resp. its initialiser
# order), and the shell functions, whose shortcut creation hands back a CString.
BASE_GLUE = {
    "base/classlib_support.h": None,
    "base/classlib_support.cpp": None,
    "base/startup_entries.cpp": {"classlib/init_order.h"},
    "base/shell.h": {"classlib/cstring.h"},
}

EXTENSIONS = (".h", ".hpp", ".cpp", ".c", ".rc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def resolve(root, including, name):
    """The include as a path from ROOT ("base/files.h"), or None when it is not ours."""
    name = name.replace("\\", "/")
    if "/" in name and name.split("/")[0] in OUR_FOLDERS:
        return posixpath.normpath(name)
    beside = posixpath.normpath(posixpath.join(posixpath.dirname(including), name))
    return beside if os.path.isfile(os.path.join(root, beside)) else None


def refusal(including, target):
    """The rule that refuses INCLUDING's include of TARGET (paths from the root), or None."""
    folder = including.split("/")[0]
    if folder not in ALLOWED:
        return None
    target_folder = target.split("/")[0]
    if target_folder in ALLOWED[folder]:
        return None
    if folder == "base" and target_folder == "classlib" and including in BASE_GLUE:
        allowed = BASE_GLUE[including]
        if allowed is None or target in allowed:
            return None
    return RULES[folder]


def directive_lines(text):
    """TEXT's lines as the preprocessor sees them, as (line number, text): a backslash at a
    line's end joins the next line to it, and each comment is one blank (a block comment
    over several lines joins them). A line's number is that of its first non-blank
    character."""
    # Continued lines first: a comment's own characters may be split by a continuation.
    spliced = []  # (character, line number)
    line = 1
    i = 0
    while i < len(text):
        if text[i] == "\\":
            end = i + 1
            if text.startswith("\r\n", end):
                end += 2
            elif text.startswith("\n", end):
                end += 1
            if end > i + 1:
                line += 1
                i = end
                continue
        spliced.append((text[i], line))
        if text[i] == "\n":
            line += 1
        i += 1
    kept = []
    i = 0
    while i < len(spliced):
        c, at = spliced[i]
        following = spliced[i + 1][0] if i + 1 < len(spliced) else ""
        if c == "/" and following == "*":
            end = i + 2
            while end < len(spliced) and not (spliced[end][0] == "*" and end + 1 < len(spliced) and spliced[end + 1][0] == "/"):
                end += 1
            kept.append((" ", at))
            i = end + 2
        elif c == "/" and following == "/":
            while i < len(spliced) and spliced[i][0] != "\n":
                i += 1
        elif c in "\"'":
            # A literal, whose characters are never a comment's.
            end = i + 1
            while end < len(spliced) and spliced[end][0] not in (c, "\n"):
                end += 2 if spliced[end][0] == "\\" else 1
            kept.extend(spliced[i:end + 1])
            i = end + 1
        else:
            kept.append((c, at))
            i += 1
    lines = []
    current = []
    for c, at in kept + [("\n", line)]:
        if c != "\n":
            current.append((c, at))
            continue
        words = "".join(ch for ch, _ in current)
        first = next((n for ch, n in current if not ch.isspace()), at)
        lines.append((first, words))
        current = []
    return lines


def scan(root):
    """Every refused include under ROOT as (file, line number, include, rule), in file order,
    and the checked folders that held no file to read."""
    found = []
    empty = []
    for folder in sorted(ALLOWED):
        read = 0
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders.sort()
            for file_name in sorted(files):
                if not file_name.endswith(EXTENSIONS):
                    continue
                read += 1
                path = os.path.join(directory, file_name)
                including = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace", newline="") as source:
                    text = source.read()
                for number, line in directive_lines(text):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = resolve(root, including, match.group(1))
                    rule = target and refusal(including, target)
                    if rule:
                        found.append((including, number, match.group(1), rule))
        if read == 0:
            empty.append(folder)
    return found, empty


def check(root):
    """Every refused include under ROOT: (file, line number, include, rule), in file order."""
    return scan(root)[0]


def main(argv):
    if len(argv) != 2:
        print("usage: check_layers.py SOURCE_ROOT", file=sys.stderr)
        return 2
    found, empty = scan(argv[1])
    for including, number, name, rule in found:
        print(f"{including}:{number}: {name}: {rule}")
    for folder in empty:
        print(f"{folder}: no file to check (a checked folder renamed or moved?)", file=sys.stderr)
    if found:
        print(f"{len(found)} include(s) point up the layers", file=sys.stderr)
    return 1 if found or empty else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
