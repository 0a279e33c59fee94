#!/usr/bin/env python3
"""Splits a sampling profile of a benchmark run under Wine into where the time goes.

    perf_split.py PERF_DATA PROGRAM.exe [ROUNDS [HZ]]

PERF_DATA comes from `perf record -e cpu-clock -F HZ -e sched:sched_switch -g` of the
wine64 process (see README.md). perf cannot name the functions of Windows images, so this looks the sampled
addresses up itself, in the symbol tables (nm) of the program and of Wine's Windows
libraries, at the base each was mapped at. The kernel's part of a sample is told by its call
chain (a read of a file, a write to a file, a message to the Wine server, a file lookup).
Prints the seconds per round of each part and the functions behind them, and how often per
round the program's thread waited for the Wine server or was put aside for another
program. HZ defaults to 2000, ROUNDS to 1.
"""

import bisect
import collections
import re
import subprocess
import sys

NM = "x86_64-w64-mingw32-nm"
OBJDUMP = "x86_64-w64-mingw32-objdump"

# The parts, in the order they are shown. A sample belongs to the first rule that matches
# its function (in the program or a Windows library) or, for the kernel, its call chain.
PARTS = [
    "block decoding",
    "output stage",
    "buffer copies",
    "file writes",
    "CRC read-back",
    "per-file work: Wine server",
    "per-file work: file system",
    "per-file work: engine and run",
    "page: window, controls, messages",
    "memory (page faults)",
    "start-up and other",
]

PROGRAM_RULES = [
    (r"^BZ2_(decompress|hbCreateDecodeTables|indexIntoF)$", "block decoding"),
    (r"^BZ2_bzDecompress$", "output stage"),
    (r"^(memcpy|memmove)$|xsgetn|xsputn|indirect_streambuf|copy_impl", "buffer copies"),
    (r"file_crc32|crc_optimal|crc_basic", "CRC read-back"),
    (r"output_file|stdio_file|gathering|stdio_filebuf|basic_file", "file writes"),
    (r"^tvx::|^InstallLog|^CDlgInstall|^(Decide|Format|Progress|Quote)|filesystem", "per-file work: engine and run"),
    (r"^C[A-Z]\w*::|^Afx|pump_messages", "page: window, controls, messages"),
]

LIBRARY_RULES = [
    # libbzip2's move-to-front shifts are overlapping moves that the compiler turned into
    # calls of memmove: its backward copy is the block decoding's.
    (r"^copy_bwd", "block decoding"),
    (r"^(memcpy|memmove|memset|sse2_memmove|copy_fwd)", "buffer copies"),
    (r"^(_write|fwrite|fflush|WriteFile|NtWriteFile)$", "file writes"),
    (r"^(_read|fread|ReadFile|NtReadFile)$", "CRC read-back"),
]
WINDOW_LIBRARIES = ("user32", "win32u", "comctl32", "gdi32", "uxtheme", "imm32")

# Kernel call chains, innermost first; the first rule whose frame appears decides.
KERNEL_RULES = [
    (r"anon_pipe_|unix_stream_|unix_dgram|sock_|___sys_sendmsg|___sys_recvmsg", "per-file work: Wine server"),
    (r"filemap_read|generic_file_read_iter|ext4_file_read_iter", "CRC read-back"),
    (r"generic_perform_write|ext4_buffered_write_iter|ext4_file_write_iter|ext4_da_write", "file writes"),
    (r"do_sys_openat2|path_openat|newfstatat|vfs_statx|getdents|iterate_dir|__x64_sys_close|__fput|"
     r"do_mkdirat|do_unlinkat|fstatfs|getxattr|ksys_lseek|fchdir|do_truncate|vfs_fsync", "per-file work: file system"),
    (r"exc_page_fault|handle_mm_fault", "memory (page faults)"),
    (r"schedule|hrtimer_nanosleep|futex", "per-file work: Wine server"),
]


def symbol_table(pairs):
    pairs.sort()
    return [a for a, _ in pairs], [n for _, n in pairs]


def image_symbols(path):
    """The functions of a Windows image (Wine's libraries keep their symbol tables too), at
    the image base it was linked for, and that base."""
    out = subprocess.run([NM, "-C", "--defined-only", path], capture_output=True, text=True).stdout
    pairs = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tT":
            pairs.append((int(parts[0], 16), parts[2]))
    header = subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True).stdout
    m = re.search(r"^ImageBase\s+([0-9a-fA-F]+)", header, re.M)
    return symbol_table(pairs), int(m.group(1), 16) if m else 0


def lookup(table, address):
    addresses, names = table
    i = bisect.bisect_right(addresses, address) - 1
    return names[i] if i >= 0 else "?"


def first_rule(rules, text):
    for pattern, part in rules:
        if re.search(pattern, text):
            return part
    return None


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    data, exe = argv[0], argv[1]
    rounds = int(argv[2]) if len(argv) > 2 else 1
    hz = float(argv[3]) if len(argv) > 3 else 2000.0
    program_name = exe.replace("\\", "/").split("/")[-1]

    # Where each Windows image was mapped: its first page is its image base. perf gives a
    # sampled address as its offset in the image's file, counted from the file's mapping of
    # its code (the code's start address less the file offset it was mapped from).
    bases, code = {}, {}
    mmaps = subprocess.run(["perf", "script", "-i", data, "--show-mmap-events", "-F", "comm"],
                           capture_output=True, text=True).stdout
    for m in re.finditer(r"\[0x([0-9a-f]+)\(0x[0-9a-f]+\) @ (0x[0-9a-f]+|0) [^\]]*\]: (\S+) (\S+\.(?:dll|drv|exe))$",
                         mmaps, re.M):
        start, offset, perms, path = int(m.group(1), 16), int(m.group(2), 16), m.group(3), m.group(4)
        if offset == 0:
            bases.setdefault(path, start)
        elif "x" in perms:
            code.setdefault(path, start - offset)
    images = {}

    script = subprocess.run(["perf", "script", "-i", data, "-F", "comm,tid,event,ip,sym,dso,trace"],
                            capture_output=True, text=True).stdout
    parts = collections.Counter()
    functions = collections.defaultdict(collections.Counter)
    waits = collections.Counter()
    for sample in script.split("\n\n"):
        lines = [line for line in sample.strip("\n").splitlines() if line.strip()]
        if not lines:
            continue
        header = lines[0]
        frames = [f.split(None, 1) for f in lines[1:]]
        kernel = [f[1] for f in frames if len(f) == 2 and "[kernel.kallsyms]" in f[1]]
        if "sched:sched_switch" in header:
            # The program's own switches only: it runs under the first 15 characters of its name.
            if not program_name.startswith(header.split()[0]):
                continue
            state = re.search(r"prev_state=(\S+)", header)
            following = re.search(r"next_comm=(\S+)", header)
            chain = " ".join(kernel)
            if state and state.group(1).startswith(("S", "D")):
                if re.search(r"anon_pipe_read|unix_stream_read|sock_read|___sys_recvmsg", chain):
                    waits["waits for a reply of the Wine server"] += 1
                else:
                    waits["other waits (sleeps, locks)"] += 1
            elif following and following.group(1).startswith("wineserver"):
                waits["preempted by the Wine server"] += 1
            else:
                waits["preempted by other programs"] += 1
            continue
        user = next((f for f in frames if len(f) == 2 and "[kernel.kallsyms]" not in f[1]), None)
        part = name = None
        if kernel:
            chain = " ".join(kernel)
            part = first_rule(KERNEL_RULES, chain) or "start-up and other"
            name = "kernel " + kernel[0].split(" (")[0]
        elif user:
            dso = user[1].rsplit("(", 1)[-1].rstrip(")")
            library = dso.split("/")[-1]
            address = int(user[0], 16) + code.get(dso, 0)
            if dso in bases and dso in code:
                if dso not in images:
                    images[dso] = image_symbols(dso)
                table, linked_base = images[dso]
                function = lookup(table, address - bases[dso] + linked_base)
                if library == program_name:
                    name = function
                    part = first_rule(PROGRAM_RULES, name) or "start-up and other"
                else:
                    name = library + "!" + function
                    part = first_rule(LIBRARY_RULES, function)
                    if not part:
                        part = ("page: window, controls, messages" if library.split(".")[0] in WINDOW_LIBRARIES
                                else "start-up and other")
            else:
                sym = user[1].split(" (")[0].split("+")[0]
                name = library + "!" + sym
                part = first_rule([(r"NtWriteFile", "file writes"), (r"NtReadFile", "CRC read-back"),
                                   (r"server_call|wine_server|server_select|wait_select", "per-file work: Wine server"),
                                   (r"NtCreateFile|NtQueryAttributes|NtQueryFullAttributes|lookup_unix_name|"
                                    r"nt_to_unix|find_file_in_dir|NtQueryDirectory", "per-file work: file system"),
                                   (r"^(win32u|libfreetype|libfontconfig)", "page: window, controls, messages")],
                                  name) or "start-up and other"
        if part:
            parts[part] += 1
            functions[part][name] += 1

    total = sum(parts.values())
    print("%-36s %9s %8s" % ("part", "s/round", "share"))
    for part in PARTS:
        n = parts.get(part, 0)
        print("%-36s %9.3f %7.1f%%" % (part, n / hz / rounds, 100.0 * n / total if total else 0))
    print("%-36s %9.3f" % ("all samples", total / hz / rounds))
    if waits:
        print()
        print("%-36s %9s" % ("switches of the program's thread", "per round"))
        for what in ("waits for a reply of the Wine server", "other waits (sleeps, locks)",
                     "preempted by the Wine server", "preempted by other programs"):
            print("%-36s %9.0f" % (what, waits.get(what, 0) / rounds))
    print()
    for part in PARTS:
        if not functions[part]:
            continue
        top = ", ".join("%s %.3f" % (n[:60], c / hz / rounds) for n, c in functions[part].most_common(4))
        print("%s: %s" % (part, top))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
