"""Copies a hunspell dictionary (.dic and .aff) for the engine's converter,
leaving out the words longer than hunspell checks (100 characters), which the
converter cannot store: one joke word of Korean's dictionary is 166 long.

usage: trim_dictionary.py <source.dic> <target.dic>; the .aff beside the
source goes beside the target."""
import pathlib
import re
import shutil
import sys

MAX_WORD = 100


def main(source: str, target: str) -> None:
    source_dic, target_dic = pathlib.Path(source), pathlib.Path(target)
    target_dic.parent.mkdir(parents=True, exist_ok=True)
    # Hunspell dictionaries name their encoding in the .aff; bytes go through unchanged.
    lines = source_dic.read_bytes().splitlines()
    entries = [line for line in lines[1:] if line.strip()]
    encoding = "utf-8"
    for line in source_dic.with_suffix(".aff").read_bytes().splitlines():
        line = line.lstrip(b"\xef\xbb\xbf")
        if line.startswith(b"SET "):
            encoding = line[4:].strip().decode("ascii")
            break
    try:
        "".encode(encoding)
    except LookupError:
        encoding = "latin-1"
    # An entry is the word, then its flags after "/" or its fields after a tab.
    kept = [e for e in entries if len(re.split(rb"[/\t]", e)[0].decode(encoding, "replace")) <= MAX_WORD]
    target_dic.write_bytes(b"\n".join([str(len(kept)).encode()] + kept) + b"\n")
    shutil.copyfile(source_dic.with_suffix(".aff"), target_dic.with_suffix(".aff"))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
