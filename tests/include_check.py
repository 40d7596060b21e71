#!/usr/bin/env python3
"""Checks what the compiler cannot: every quoted include of the program's own
code goes through the layers' include folders. The compiler looks in the
including file's own folder first and the repository root is on some include
paths, so a header named by its bare name ("config.h") or from the root
("app/global/config.h") would reach a higher layer unseen. Bare names are
left to the program's own folder (its files form one layer) and to moc output.
Each folder of app/ is one layer; an include that reaches a folder its layer
does not link is wrong even where the build would not notice it.
Usage: include_check.py SOURCE_DIR. Non-zero with a list of the wrong lines."""
import os
import re
import sys

app = os.path.join(os.path.abspath(sys.argv[1]), "app")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Each layer folder and the folders it links directly, as app/CMakeLists.txt
# has them; "" is app/ itself (main.cpp).
LINKS = {
    "foundation": [],
    "models": ["foundation"],
    "platform": ["foundation"],
    "i18n": ["platform"],
    "global": ["i18n"],
    "services": ["global", "models"],
    "helpers": ["services"],
    "pages": ["helpers"],
    "program": ["pages"],
    "": ["program"],
}


def reachable(folder):
    seen, todo = {folder}, list(LINKS[folder])
    while todo:
        below = todo.pop()
        if below not in seen:
            seen.add(below)
            todo.extend(LINKS[below])
    return seen


wrong = []
for folder, _, files in os.walk(app):
    for name in sorted(files):
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(folder, name)
        layer = os.path.relpath(folder, app).split(os.sep)[0]
        layer = "" if layer == "." else layer
        if layer not in LINKS:
            wrong.append("%s: app/%s/ is not a layer folder" % (os.path.relpath(path, app), layer))
            continue
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            match = include.match(line)
            if not match:
                continue
            target = match.group(1)
            bare = "/" not in target and not target.endswith(".moc")
            top = target.split("/")[0]
            upward = top in LINKS and top not in reachable(layer)
            if target.startswith(("app/", "../", "./")) or (bare and folder != app) or upward:
                wrong.append("%s:%d: %s" % (os.path.relpath(path, app), number, line.strip()))
for line in wrong:
    print(line)
print("%d wrong includes" % len(wrong))
sys.exit(1 if wrong else 0)
