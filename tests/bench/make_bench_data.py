#!/usr/bin/env python3
"""Writes the files and the manifest of the benchmark package: shaped like the shipped
package (73 entries: 11 language modules, 1 main program, 1 uninstaller, 13 user-data files
of which 10 are empty, 41 samples, 6 temporary files; about 32.7 MB that bzip2 packs to
about 11.3 MB; the main program, the largest file, last).

    make_bench_data.py OUTPUT_FOLDER

writes OUTPUT_FOLDER/bench.json and the files it names below OUTPUT_FOLDER/Release. The
data is made from a fixed seed, so every build writes the same package.
"""

import json
import os
import random
import sys

# Program code and resources pack to about a quarter; the graphics runtime's own archives
# are compressed already.
CODE_WORDS = 1000
CODE_RANDOM_SHARE = 0.01


def code_like(rng, words, weights, size):
    """Bytes that pack like executables: frequent instruction and data patterns, with a
    share of bytes that follow no pattern (addresses, constants)."""
    out = bytearray()
    while len(out) < size:
        chunk = rng.choices(words, cum_weights=weights, k=4096)
        block = b"".join(chunk)
        noise = int(len(block) * CODE_RANDOM_SHARE)
        out += block + rng.randbytes(noise)
    return bytes(out[:size])


def text_like(rng, size):
    vocabulary = [bytes(rng.choice(b"etaoinshrdlucmfwypvbgkqjxz") for _ in range(rng.randint(2, 9)))
                  for _ in range(3000)]
    out = bytearray()
    while len(out) < size:
        line = b" ".join(rng.choices(vocabulary, k=rng.randint(4, 14)))
        out += line.capitalize() + b".\r\n"
    return bytes(out[:size])


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(argv[0])
    rng = random.Random(71702)
    words = [rng.randbytes(rng.choice((2, 3, 4, 4, 6, 8))) for _ in range(CODE_WORDS)]
    weights = []
    total = 0.0
    for rank in range(1, CODE_WORDS + 1):
        total += 1.0 / rank
        weights.append(total)

    files = []

    def add(folder, name, destination, file_type, data):
        path = os.path.join(root, "Release", folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        files.append({"source": os.path.relpath(path, root), "destination": destination, "type": file_type})

    languages = ["FRA", "ENU", "DEU", "ESP", "PTB", "NLD", "DAN", "TRK", "ROM", "ITA", "CSY"]
    for code in languages:
        add("Languages", f"VerandelRes{code}.dll", "<InstallPath>\\Languages", "normal",
            code_like(rng, words, weights, 590_000 + rng.randint(0, 40_000)))
    add("Bin", "VerandelUninstall.exe", "<InstallPath>", "uninstaller", code_like(rng, words, weights, 420_000))
    for n in range(13):
        size = 0 if n < 10 else 24_000 + n * 1000
        add("UserData", f"Settings{n:02d}.dat", "<CommonData>\\Tarvex\\Verandel 7", "user_data",
            text_like(rng, size) if size else b"")
    for n in range(41):
        data = text_like(rng, 60_000 + rng.randint(0, 50_000)) if n % 3 else code_like(rng, words, weights, 150_000)
        add("Samples", f"Sample Project {n:02d}.vrd", "<SamplePath>\\Verandel Samples", "sample_data", data)
    for n, size in enumerate((760_000, 600_000, 430_000, 280_000, 140_000, 90_000)):
        add("Redist", f"Graphics_Runtime_{n}.cab", "<Temporary>", "temporary", rng.randbytes(size))
    so_far = sum(os.path.getsize(os.path.join(root, f["source"])) for f in files)
    add("Bin", "Verandel.exe", "<InstallPath>", "main_program",
        code_like(rng, words, weights, 32_733_233 - 14_136 - so_far))

    with open(os.path.join(root, "bench.json"), "w", encoding="utf-8") as f:
        json.dump({"source_root": "D:\\Build\\Verandel 7.17b", "files": files}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
