#!/usr/bin/env python3
"""Checks that every source of the program compiles for Windows: the mingw-w64
compiler, syntax only, with each file's flags and definitions from the build's
compile_commands.json. Qt's headers are the same on every platform (Qt derives
the platform from the compiler's _WIN32); the other libraries' headers come
from their Debian folders, linked one by one into a folder of their own, so that
nothing of the Linux C library (/usr/include itself) is seen.
Usage: windows_compile_check.py BUILD_DIR SOURCE_DIR [PART_OF_PATH...] (only
the files whose path holds one of the parts, when given). Non-zero, naming the file
and its first error, when one does not compile."""
import atexit
import concurrent.futures
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
entries = json.load(open(os.path.join(build, "compile_commands.json")))
COMPILER = "x86_64-w64-mingw32-g++-posix"  # the posix flavour has std::thread and std::mutex, as Qt needs

# The program: its layers, the embedding libraries and the plugin's app side
# (the plugin itself has its own Windows build).
PROGRAM = re.compile(r"^(app/CMakeFiles/lumora[a-z_0-9]*|embedding/CMakeFiles/embedding_[a-z]+|"
                     r"zr_common/CMakeFiles/zr_common|page_scripts/CMakeFiles/[a-z_]+)\.dir/")


def output_of(entry):
    if "output" in entry:
        return entry["output"]
    words = shlex.split(entry["command"])
    return words[words.index("-o") + 1] if "-o" in words else ""


program = [e for e in entries if PROGRAM.search(output_of(e))]
only = sys.argv[3:]

# Third-party headers, each from its own Debian folder.
LINUX_INCLUDE = "/usr/include"
headers = tempfile.mkdtemp(prefix="lumora-windows-headers-")
atexit.register(shutil.rmtree, headers, True)
for name in ("nlohmann", "boost", "sqlite3.h", "sqlite3ext.h"):
    os.symlink(os.path.join(LINUX_INCLUDE, name), os.path.join(headers, name))
# OpenSSL's headers and its one architecture file, gathered in one folder.
os.mkdir(os.path.join(headers, "openssl"))
for header in glob.glob(os.path.join(LINUX_INCLUDE, "openssl", "*.h")) + \
        glob.glob(os.path.join(LINUX_INCLUDE, "x86_64-linux-gnu", "openssl", "*.h")):
    target = os.path.join(headers, "openssl", os.path.basename(header))
    if not os.path.exists(target):
        os.symlink(header, target)

# Qt for Windows declares the system's handle types (HWND, HDC, ...) in
# qwindowdefs_win.h, which Debian 13's Qt headers, made for Linux, leave out:
# there, the Windows headers' own declarations stand in for it.
qt_gui = {word for entry in program for word in shlex.split(entry["command"])
          if word.rstrip("/").endswith("/qt6/QtGui")}
if qt_gui and not any(os.path.exists(os.path.join(folder, "qwindowdefs_win.h")) for folder in qt_gui):
    os.mkdir(os.path.join(headers, "QtGui"))
    with open(os.path.join(headers, "QtGui", "qwindowdefs_win.h"), "w") as f:
        # Without min and max macros, as Qt's own file has none.
        f.write("#pragma once\n#ifndef NOMINMAX\n#define NOMINMAX\n#define LUMORA_NOMINMAX\n#endif\n"
                "#include <windef.h>\n#ifdef LUMORA_NOMINMAX\n#undef NOMINMAX\n#undef LUMORA_NOMINMAX\n#endif\n")


def windows_command(entry):
    words = shlex.split(entry["command"])[1:]
    out = [COMPILER, "-fsyntax-only", "-isystem", headers]
    index = 0
    while index < len(words):
        word = words[index]
        index += 1
        if word == "-o":
            index += 1
            continue
        if word in ("-c", "-g", "-fPIC", "-fPIE") or word.startswith("-O") or word == entry["file"]:
            continue
        if word in ("-I", "-isystem") and index < len(words):
            folder = words[index]
            index += 1
            if os.path.abspath(folder) != LINUX_INCLUDE:
                out += [word, folder.replace("/mkspecs/linux-g++", "/mkspecs/win32-g++")]
            continue
        if word.startswith("-I") and os.path.abspath(word[2:]) == LINUX_INCLUDE:
            continue
        out.append(word.replace("/mkspecs/linux-g++", "/mkspecs/win32-g++"))
    return out + [entry["file"]]


def first_error(stderr):
    lines = stderr.splitlines()
    for index, line in enumerate(lines):
        if " error: " in line or " fatal error: " in line:
            return "\n".join(lines[max(0, index - 3):index + 1])
    return "\n".join(lines[:20])


# The files of one target share their flags: the library headers they include
# go into one precompiled header per target, read once instead of per file.
# Only headers every platform has (Qt's, the libraries', the standard ones);
# a precompiled header that does not fit is ignored by the compiler.
TARGET = re.compile(r"^(.*?\.dir)/")
SHARED_HEADER = re.compile(r"^(Q[A-Za-z]*|QCoro/\w+|nlohmann/[\w.]+|[a-z_]+)$")


def target_of(entry):
    return TARGET.search(output_of(entry)).group(1)


def precompile(target, files):
    included = set()
    for entry in files:
        for line in open(entry["file"], encoding="utf-8", errors="replace"):
            line = line.strip()
            if line.startswith("#include <") and line.endswith(">"):
                name = line[len("#include <"):-1]
                if SHARED_HEADER.match(name):
                    included.add(name)
    header = os.path.join(headers, "pch", target.replace("/", "_") + ".h")
    os.makedirs(os.path.dirname(header), exist_ok=True)
    with open(header, "w") as f:
        f.write("".join("#include <%s>\n" % name for name in sorted(included)))
    command = [w for w in windows_command(files[0])[:-1] if w != "-fsyntax-only"]
    made = subprocess.run(command + ["-x", "c++-header", header, "-o", header + ".gch"],
                          cwd=files[0]["directory"], capture_output=True, text=True)
    # Without one, every file reads the headers itself.
    return ["-include", header] if made.returncode == 0 else []


def run(entry):
    command = windows_command(entry)
    command = command[:-1] + pch.get(target_of(entry), []) + command[-1:]
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


if not shutil.which(COMPILER):
    print("%s is missing (scripts/setup installs mingw-w64)" % COMPILER)
    sys.exit(1)
if only:
    program = [e for e in program if any(part in e["file"] for part in only)]
    if not program:
        print("no source of the program matches %s" % " ".join(only))
        sys.exit(1)
elif len(program) < 50:
    print("only %d sources of the program in compile_commands.json" % len(program))
    sys.exit(1)

# The check itself: Qt must see Windows, and no Linux header may be in reach.
PROBE = """#include <QtGlobal>
#ifndef Q_OS_WIN
#error Qt does not see Windows
#endif
#if __has_include(<features.h>) || __has_include(<sys/socket.h>) || __has_include(<dlfcn.h>)
#error a header of the Linux C library is in reach
#endif
"""

started = time.monotonic()
probe = os.path.join(headers, "probe.cpp")
with open(probe, "w") as f:
    f.write(PROBE)
checked = subprocess.run(windows_command(program[0])[:-1] + [probe], cwd=program[0]["directory"],
                         capture_output=True, text=True)
if checked.returncode != 0:
    print("the Windows compiler's set-up is wrong:\n%s" % first_error(checked.stderr))
    sys.exit(1)

targets = {}
for entry in program:
    targets.setdefault(target_of(entry), []).append(entry)
# A target of one or two files gains nothing from a precompiled header.
shared = {target: files for target, files in targets.items() if len(files) > 2}
with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
    pch = dict(zip(shared, pool.map(lambda item: precompile(*item), shared.items())))

failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
    for name, code, err in pool.map(run, program):
        if code != 0:
            failed.append(name)
            print("does not compile for Windows: %s\n%s\n" % (os.path.relpath(name, source), first_error(err)))
print("%d sources checked for Windows in %.0f s, %d failed" % (len(program), time.monotonic() - started, len(failed)))
sys.exit(1 if failed else 0)
