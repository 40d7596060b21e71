#!/usr/bin/env python3
"""Checks that the fuzz targets and the code they link still compile with
clang, cheaply: clang++ -fsyntax-only over the library's sources (flags from
the build's compile_commands.json) and over every tests/fuzz/*_fuzz.cpp.
Usage: clang_check.py BUILD_DIR SOURCE_DIR. Non-zero when one does not."""
import concurrent.futures
import glob
import json
import os
import re
import shlex
import subprocess
import sys

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
entries = json.load(open(os.path.join(build, "compile_commands.json")))


def syntax_command(command, file, extra=()):
    words = shlex.split(command)
    out = ["clang++", "-fsyntax-only", "-Wno-unknown-warning-option"]
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c"):
            skip = word == "-o"
            continue
        if word.startswith("-O") or word == "-g" or word == file:
            continue
        out.append(word)
    return out + list(extra) + [file]


jobs = []
# Every library a fuzz target links: the program's layers
# (app/CMakeFiles/lumora_<layer>.dir) and what they link in turn.
LAYER = re.compile(r"(?:^|[ /])app/CMakeFiles/(lumora_[a-z_]+)\.dir/")
OTHERS = ("zr_common", "embedding_host", "embedding_codec")


def target_of(entry):
    found = LAYER.search(entry.get("output", entry["command"]))
    return found.group(1) if found else None


library = [e for e in entries
           if target_of(e) or any("/%s.dir/" % name in e.get("output", e["command"]) for name in OTHERS)]
layers = {}
for e in library:
    if target_of(e) and os.path.exists(e["file"]):
        layers.setdefault(target_of(e), []).append(e)
fuzzers = sorted(glob.glob(os.path.join(source, "tests", "fuzz", "*_fuzz.cpp")))
# The fuzz targets link the top layer and share its flags.
top = layers["lumora_program"][0]

# The files of one layer share their flags: the headers they include from
# outside go into one precompiled header per layer, read once instead of per
# file. The other libraries have flags of their own and few files.
work = os.path.join(build, "clang-check")
os.makedirs(work, exist_ok=True)


def precompile(layer):
    files = [e["file"] for e in layers[layer]] + (fuzzers if layer == "lumora_program" else [])
    headers = set()
    for file in files:
        for line in open(file, encoding="utf-8", errors="replace"):
            line = line.strip()
            if line.startswith("#include <") and line.endswith(">"):
                headers.add(line[len("#include <"):-1])
    # Windows-only headers, included under a platform check.
    headers -= {"windows.h", "shellapi.h", "dbghelp.h"}
    pch_header = os.path.join(work, layer + ".h")
    with open(pch_header, "w") as f:
        f.write("".join("#include <%s>\n" % h for h in sorted(headers)))
    pch = pch_header + ".pch"
    first = layers[layer][0]
    command = syntax_command(first["command"], first["file"])[:-1]
    command = [w for w in command if w != "-fsyntax-only"] + ["-x", "c++-header", pch_header, "-o", pch]
    made = subprocess.run(command, cwd=first["directory"], capture_output=True, text=True)
    if made.returncode != 0:
        print("no precompiled header for %s, checking without one:\n%s" % (layer, made.stderr[-2000:]))
        return []
    return ["-include-pch", pch]


with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
    use_pch = dict(zip(layers, pool.map(precompile, layers)))

for e in library:
    extra = use_pch.get(target_of(e), [])
    jobs.append((e["file"], syntax_command(e["command"], e["file"], extra), e["directory"]))
for fuzz in fuzzers:
    extra = use_pch["lumora_program"] + ["-I" + os.path.join(source, "tests", "fuzz"),
                                         "-I" + os.path.join(source, "tests"), '-DLUMORA_SOURCE_DIR="%s"' % source]
    jobs.append((fuzz, syntax_command(top["command"], top["file"], extra)[:-1] + [fuzz], top["directory"]))


def run(job):
    name, command, directory = job
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return name, result.returncode, result.stderr


failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
    for name, code, err in pool.map(run, jobs):
        if code != 0:
            failed += 1
            print("clang cannot compile %s:\n%s" % (name, err))
print("%d sources checked with clang, %d failed" % (len(jobs), failed))
sys.exit(1 if failed else 0)
