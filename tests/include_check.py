#!/usr/bin/env python3
"""Checks what the compiler cannot: every quoted include of the program's own
code goes through the rooms' include folders. The compiler looks in the
including file's own folder first and the repository root is on some include
paths, so a header named by its bare name ("config.h") or from the root
("app/core/config.h") would reach another room unseen. Bare names are left to
the program's own folder (its files form one room) and to moc output.
Each folder of app/ is one room; the rooms and their links are read from
app/CMakeLists.txt, must form a tree with no circle, and an include that
reaches a room its room does not link is wrong even where the build would not
notice it.
Usage: include_check.py SOURCE_DIR. Non-zero with a list of the wrong lines."""
import os
import re
import sys

root = os.path.abspath(sys.argv[1])
app = os.path.join(root, "app")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def declared_links():
    """Each room folder and the rooms it links directly, read from
    app/CMakeLists.txt: the lumora_layer() declarations and any
    target_link_libraries() of a room; "" is app/ itself (main.cpp). Returns
    (public, private): private links are the room's own, not its users'."""
    text = open(os.path.join(app, "CMakeLists.txt"), encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    public, private = {}, {}
    for call in re.finditer(r"\blumora_layer\s*\(([^)]*)\)", text):
        words = call.group(1).split()
        name = words[0][len("lumora_"):]
        public.setdefault(name, [])
        private.setdefault(name, [])
        keyword = None
        for word in words[1:]:
            if word in ("UNITS", "LINKS", "PRIVATE_LINKS"):
                keyword = word
            elif keyword in ("LINKS", "PRIVATE_LINKS") and word.startswith("lumora_"):
                (public if keyword == "LINKS" else private)[name].append(word[len("lumora_"):])
    for call in re.finditer(r"\btarget_link_libraries\s*\(([^)]*)\)", text):
        words = call.group(1).split()
        target = "" if words[0] == "lumora" else words[0][len("lumora_"):]
        if not words[0].startswith("lumora"):
            continue
        public.setdefault(target, [])
        private.setdefault(target, [])
        keyword = "PUBLIC" if target else "PRIVATE"
        for word in words[1:]:
            if word in ("PUBLIC", "PRIVATE", "INTERFACE"):
                keyword = word
            elif word.startswith("lumora_"):
                (private if keyword == "PRIVATE" else public)[target].append(word[len("lumora_"):])
    return public, private


PUBLIC, PRIVATE = declared_links()
LINKS = {name: PUBLIC.get(name, []) + PRIVATE.get(name, []) for name in set(PUBLIC) | set(PRIVATE)}


def cycle():
    """A chain of rooms that leads back to where it started, or None."""
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for below in LINKS.get(folder, []):
            if state.get(below) == "open":
                return path + [below]
            if below not in state:
                found = visit(below, path + [below])
                if found:
                    return found
        state[folder] = "done"
        return None

    for folder in LINKS:
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def reachable(folder):
    """The rooms a file of `folder` may include: its own, those it links, and
    what those pass on to it (their public links, all the way down)."""
    seen, todo = {folder}, list(LINKS.get(folder, []))
    while todo:
        below = todo.pop()
        if below not in seen:
            seen.add(below)
            todo.extend(PUBLIC.get(below, []))
    return seen


wrong = []
loop = cycle()
if loop:
    wrong.append("app/CMakeLists.txt: the rooms link in a circle: " + " -> ".join(room or "lumora" for room in loop))
for name, below in LINKS.items():
    for other in below:
        if other not in LINKS:
            wrong.append("app/CMakeLists.txt: %s links %s, which is not a room" % (name or "lumora", other))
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
