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

root = os.path.abspath(sys.argv[1])
app = os.path.join(root, "app")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def declared_links():
    """Each room folder and the rooms it links directly, read from the
    lumora_layer() declarations of app/CMakeLists.txt; "" is app/ itself."""
    text = open(os.path.join(app, "CMakeLists.txt"), encoding="utf-8").read()
    links = {}
    for call in re.finditer(r"^lumora_layer\((lumora_\w+)(.*?)\)\s*$", text, re.S | re.M):
        name, body = call.group(1)[len("lumora_"):], call.group(2)
        words = re.sub(r"#[^\n]*", "", body).split()
        linked, keyword = [], None
        for word in words:
            if word in ("UNITS", "LINKS", "PRIVATE_LINKS"):
                keyword = word
            elif keyword in ("LINKS", "PRIVATE_LINKS") and word.startswith("lumora_"):
                linked.append(word[len("lumora_"):])
        links[name] = linked
    main = re.search(r"target_link_libraries\(lumora PRIVATE ([\w ]+)\)", text)
    links[""] = [w[len("lumora_"):] for w in main.group(1).split() if w.startswith("lumora_")]
    return links


LINKS = declared_links()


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
    seen, todo = {folder}, list(LINKS[folder])
    while todo:
        below = todo.pop()
        if below not in seen:
            seen.add(below)
            todo.extend(LINKS[below])
    return seen


wrong = []
loop = cycle()
if loop:
    wrong.append("app/CMakeLists.txt: the rooms link in a circle: " + " -> ".join(loop))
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
