#!/usr/bin/env python3
"""Writes an installation package from a manifest.

A package is one bzip2 stream. Decompressed it holds, little-endian and unpadded:

    u64 index size      bytes from the start to the end of the index, this field included
    u32 entry count
    entries             each: u32 source length, UTF-16LE source path,
                              u32 destination length, UTF-16LE destination folder,
                              u32 file type, u64 size, u32 CRC-32 of the contents
    contents            every entry's bytes, in index order, nothing after the last

The manifest is a JSON object {"files": [...]}, optionally with "source_root": the folder
to record in place of the manifest's own folder in the source paths (a Windows path such as
"D:\\Build"), so that the package does not depend on where it was built. Each file is an
object with
    "destination"  the folder to install into; its first element may be a placeholder
                   such as "<InstallPath>" or "<CommonData>"
    "type"         normal, main_program, uninstaller, user_data, sample_data or temporary
                   (or its number 0-5)
and its contents, either
    "source"       a file to read, relative to the manifest's folder; the package records
                   its path (below "source_root" when given, else absolute), of which the
                   installer uses the file name
or
    "name"         the file name, with the contents given inline as
    "text"         UTF-8 text, repeated "repeat" times (default 1).

A manifest the format cannot carry, or that the installer could not install from, is
refused with a message naming the entry. --damage writes deliberately broken packages for
tests (see --help).
"""

import argparse
import bz2
import json
import os
import struct
import sys
import zlib

FILE_TYPES = {
    "normal": 0,
    "main_program": 1,
    "uninstaller": 2,
    "user_data": 3,
    "sample_data": 4,
    "temporary": 5,
}

U32_MAX = 0xFFFFFFFF
U64_MAX = 0xFFFFFFFFFFFFFFFF
# The installer holds the whole index in memory before it reads it, and refuses a package
# whose index is larger than this (the size field, the count and every entry): an index
# entry takes 24 bytes and two for each character of its source path and destination.
LARGEST_INDEX = 4 * 1024 * 1024

# Characters Windows does not allow in a file name.
FORBIDDEN_IN_NAME = set('<>:"/\\|?*') | {chr(c) for c in range(32)}

ENTRY_KEYS = {"destination", "type", "source", "name", "text", "repeat"}


class ManifestError(Exception):
    pass


def utf16(text, what):
    try:
        data = text.encode("utf-16-le")
    except UnicodeEncodeError as e:
        raise ManifestError(f"{what} cannot be written as UTF-16: {e.reason}") from None
    units = len(data) // 2
    if units > U32_MAX:
        raise ManifestError(f"{what} is too long")
    return struct.pack("<I", units) + data


def check_file_name(name, what):
    if name in ("", ".", "..") or name.endswith((" ", ".")):
        raise ManifestError(f"{what}: {name!r} is not a usable file name")
    bad = sorted(set(name) & FORBIDDEN_IN_NAME)
    if bad:
        raise ManifestError(f"{what}: file name {name!r} holds {''.join(bad)!r}")


def file_type(value, what):
    if isinstance(value, bool):
        raise ManifestError(f"{what}: file type {value!r} is not known")
    if isinstance(value, int) and value in FILE_TYPES.values():
        return value
    if isinstance(value, str) and value in FILE_TYPES:
        return FILE_TYPES[value]
    raise ManifestError(f"{what}: file type {value!r} is not known")


class Entry:
    def __init__(self, source_path, destination, ftype, contents):
        self.source_path = source_path
        self.destination = destination
        self.type = ftype
        self.contents = contents
        self.crc = zlib.crc32(contents) & U32_MAX


def read_entry(item, number, base, source_root):
    what = f"file {number}"
    if not isinstance(item, dict):
        raise ManifestError(f"{what} is not an object")
    unknown = sorted(set(item) - ENTRY_KEYS)
    if unknown:
        raise ManifestError(f"{what}: unknown field(s) {', '.join(unknown)}")
    for key in ("destination", "type"):
        if key not in item:
            raise ManifestError(f"{what}: \"{key}\" is missing")
    destination = item["destination"]
    if not isinstance(destination, str) or "\0" in destination:
        raise ManifestError(f"{what}: the destination must be a text without null characters")
    ftype = file_type(item["type"], what)

    if ("source" in item) == ("text" in item):
        raise ManifestError(f"{what}: give either \"source\" or \"name\" with \"text\"")
    if "source" in item:
        if "name" in item or "repeat" in item:
            raise ManifestError(f"{what}: \"name\" and \"repeat\" go with \"text\", not \"source\"")
        source = item["source"]
        if not isinstance(source, str) or not source:
            raise ManifestError(f"{what}: the source must be a file path")
        path = os.path.abspath(os.path.join(base, source))
        name = os.path.basename(path)
        check_file_name(name, what)
        try:
            with open(path, "rb") as f:
                contents = f.read()
        except OSError as e:
            raise ManifestError(f"{what}: cannot read {path}: {e.strerror}") from None
        # Recorded as the build machine's path; the installer keeps only its last element.
        if source_root is None:
            source_path = path.replace("/", "\\")
        else:
            relative = os.path.relpath(path, base)
            if relative.startswith(".."):
                raise ManifestError(f"{what}: {source} lies outside the manifest's folder, "
                                    "so it has no path below \"source_root\"")
            source_path = source_root.rstrip("\\/") + "\\" + relative.replace("/", "\\")
    else:
        name = item.get("name")
        if not isinstance(name, str):
            raise ManifestError(f"{what}: inline contents need a \"name\"")
        check_file_name(name, what)
        text = item["text"]
        repeat = item.get("repeat", 1)
        if not isinstance(text, str):
            raise ManifestError(f"{what}: \"text\" must be a text")
        if not isinstance(repeat, int) or isinstance(repeat, bool) or repeat < 0:
            raise ManifestError(f"{what}: \"repeat\" must be a whole number of 0 or more")
        contents = text.encode("utf-8") * repeat
        source_path = name
    return Entry(source_path, destination, ftype, contents)


def read_manifest(path):
    try:
        with open(path, encoding="utf-8") as f:
            manifest = json.load(f)
    except OSError as e:
        raise ManifestError(f"cannot read the manifest {path}: {e.strerror}") from None
    except (ValueError, UnicodeDecodeError) as e:
        raise ManifestError(f"the manifest {path} is not valid JSON: {e}") from None
    if not isinstance(manifest, dict) or not isinstance(manifest.get("files"), list):
        raise ManifestError("the manifest must be an object with a list \"files\"")
    unknown = sorted(set(manifest) - {"files", "source_root"})
    if unknown:
        raise ManifestError(f"the manifest has unknown field(s) {', '.join(unknown)}")
    source_root = manifest.get("source_root")
    if source_root is not None and (not isinstance(source_root, str) or not source_root
                                    or "\0" in source_root):
        raise ManifestError("\"source_root\" must be a folder path")
    base = os.path.dirname(os.path.abspath(path))
    entries = [read_entry(item, n, base, source_root) for n, item in enumerate(manifest["files"], 1)]
    if len(entries) > U32_MAX:
        raise ManifestError("too many files")
    return entries


class Damage:
    """What --damage asks to break; every field None (or False) leaves the package sound."""

    def __init__(self):
        self.wrong_crc = None         # entry number whose stored CRC-32 is wrong
        self.trailing_bytes = None    # bytes written after the last entry's contents
        self.short_contents = None    # bytes cut from the end of the contents
        self.index_size = None        # value written as the index size
        self.entry_count = None       # value written as the entry count
        self.corrupt_compressed = False
        self.empty_stream = False


DAMAGE_HELP = """\
wrong-crc=N            store a wrong CRC-32 for entry N (1 is the first)
trailing-bytes=N       add N bytes after the last entry
short-contents=N       cut N bytes from the end of the contents
index-size=N           write N as the index size
entry-count=N          write N as the entry count
corrupt-compressed     damage the compressed data so that bzip2 rejects it
empty-stream           write a bzip2 stream that holds nothing"""


def parse_damage(options, entry_count):
    damage = Damage()
    limits = {
        "wrong-crc": (1, entry_count),
        "trailing-bytes": (1, U32_MAX),
        "short-contents": (1, U64_MAX),
        "index-size": (0, U64_MAX),
        "entry-count": (0, U32_MAX),
    }
    for option in options:
        key, _, value = option.partition("=")
        if key in ("corrupt-compressed", "empty-stream"):
            if value:
                raise ManifestError(f"--damage {key} takes no value")
            setattr(damage, key.replace("-", "_"), True)
            continue
        if key not in limits:
            raise ManifestError(f"unknown damage {option!r}")
        try:
            number = int(value, 0)
        except ValueError:
            raise ManifestError(f"--damage {key} needs a number") from None
        low, high = limits[key]
        if not low <= number <= high:
            raise ManifestError(f"--damage {key}={number} is outside {low}..{high}")
        setattr(damage, key.replace("-", "_"), number)
    return damage


def build_stream(entries, damage):
    records = []
    for number, e in enumerate(entries, 1):
        crc = e.crc ^ 0xA5A5A5A5 if damage.wrong_crc == number else e.crc
        records.append(utf16(e.source_path, f"file {number}: the source path")
                       + utf16(e.destination, f"file {number}: the destination")
                       + struct.pack("<IQI", e.type, len(e.contents), crc))
    index_size = 12 + sum(len(r) for r in records)
    if index_size > LARGEST_INDEX and damage.index_size is None:
        raise ManifestError(f"the index of {len(entries)} files takes {index_size} bytes, more than the "
                            f"{LARGEST_INDEX} the installer reads: fewer files or shorter paths")
    if index_size + sum(len(e.contents) for e in entries) > U64_MAX:
        raise ManifestError("the package would be larger than the format can count")
    head = struct.pack("<QI",
                       index_size if damage.index_size is None else damage.index_size,
                       len(entries) if damage.entry_count is None else damage.entry_count)
    contents = b"".join(e.contents for e in entries)
    if damage.short_contents is not None:
        if damage.short_contents > len(contents):
            raise ManifestError("--damage short-contents cuts more than the contents hold")
        contents = contents[:len(contents) - damage.short_contents]
    if damage.trailing_bytes is not None:
        contents += b"\x5a" * damage.trailing_bytes
    return head + b"".join(records) + contents


def compress(stream, damage):
    if damage.empty_stream:
        return bz2.compress(b"", 9)
    data = bytearray(bz2.compress(stream, 9))
    if damage.corrupt_compressed:
        # Past the stream header ("BZh9"), the block magic and the block CRC, into the
        # Huffman-coded data, so the block fails its own CRC if it decodes at all.
        middle = max(14, len(data) // 2)
        if middle >= len(data) - 10:
            raise ManifestError("the package is too small to damage its compressed data")
        for i in range(middle, min(middle + 8, len(data) - 10)):
            data[i] ^= 0xFF
    return bytes(data)


def main(argv):
    parser = argparse.ArgumentParser(
        description="Write an installation package (a bzip2 stream of index and contents) "
                    "from a manifest.",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="damage (repeatable, for tests):\n" + DAMAGE_HELP)
    parser.add_argument("manifest", help="the JSON manifest")
    parser.add_argument("-o", "--output", required=True, help="the package file to write")
    parser.add_argument("--damage", action="append", default=[], metavar="WHAT[=N]",
                        help="write a damaged package (see below)")
    args = parser.parse_args(argv)
    try:
        entries = read_manifest(args.manifest)
        damage = parse_damage(args.damage, len(entries))
        package = compress(build_stream(entries, damage), damage)
    except ManifestError as e:
        print(f"make_package: {args.manifest}: {e}", file=sys.stderr)
        return 1
    temporary = args.output + ".part"
    with open(temporary, "wb") as f:
        f.write(package)
    os.replace(temporary, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
