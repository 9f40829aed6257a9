#!/usr/bin/env python3
"""Lists the resources of the language library that the client's code loads,
for the test that checks each of them in the English library.

  tqresuse.py --root DIR --header FILE --out FILE

Reads every .cpp and .h below DIR (the client's sources) except the header
of the resource ids, and writes one C++ initializer per use:

    {"room/file.cpp:LINE", EXPRESSION, "KIND"},

KIND is the one the resource must have: S string, D dialog template, M menu,
A accelerator table, B bitmap, I icon, CUR cursor, AVI animation clip.
Uses are:
  - every resource-id name (IDS_..., IDD_..., IDM_..., IDA_..., IDB_...,
    IDI_..., IDCUR_..., IDAVI_...), its kind taken from the prefix; the
    compiler resolves the name through the header;
  - a number given to a loader of strings (LoadResString, ShowResMessageBox,
    ShowResMessage, AskYesNoRes, SetTextId) or of bitmaps (LoadFromResources,
    LoadWithOverride, LoadResourceId, SetImageId), or the number of a
    constant of the same file (kName = NUMBER) given to one;
  - a dialog class's template number (IDD = NUMBER).
Each use is listed once per file and expression.
"""
import argparse
import os
import re
import sys

NAME = re.compile(r"\bID(S|D|M|A|B|I|CUR|AVI)_[A-Z0-9_]+\b")
STRING_LOADERS = ("LoadResString", "ShowResMessageBox", "ShowResMessage", "AskYesNoRes", "SetTextId")
BITMAP_LOADERS = ("LoadFromResources", "LoadWithOverride", "LoadResourceId", "SetImageId")
CALL = re.compile(r"\b(%s)\(\s*(\d+|k[A-Z]\w*)\s*[,)]" % "|".join(STRING_LOADERS + BITMAP_LOADERS))
CONSTANT = re.compile(r"\b(k[A-Z]\w*)\s*=\s*(\d+)\b")
TEMPLATE = re.compile(r"\bIDD\s*=\s*(\d+)\b")


def strip_comments(line, in_block):
    """The line without comments and string literals; whether a block
    comment goes on after it."""
    out, i = [], 0
    while i < len(line):
        if in_block:
            end = line.find("*/", i)
            if end < 0:
                return "".join(out), True
            i, in_block = end + 2, False
        elif line.startswith("//", i):
            break
        elif line.startswith("/*", i):
            in_block, i = True, i + 2
        elif line[i] == '"':
            j = i + 1
            while j < len(line) and line[j] != '"':
                j += 2 if line[j] == "\\" else 1
            out.append('""')
            i = j + 1
        else:
            out.append(line[i])
            i += 1
    return "".join(out), in_block


def uses_of(path, relative):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    code, in_block = [], False
    for line in lines:
        text, in_block = strip_comments(line, in_block)
        code.append(text)
    constants = {}
    for text in code:
        for m in CONSTANT.finditer(text):
            constants[m.group(1)] = m.group(2)
    seen, out = set(), []

    def add(number, expression, kind):
        if (expression, kind) in seen:
            return
        seen.add((expression, kind))
        out.append('    {"%s:%d", %s, "%s"},' % (relative, number, expression, kind))

    for number, text in enumerate(code, 1):
        if text.lstrip().startswith("#define"):
            continue
        for m in NAME.finditer(text):
            add(number, m.group(0), m.group(1))
        for m in CALL.finditer(text):
            kind = "S" if m.group(1) in STRING_LOADERS else "B"
            value = m.group(2)
            if not value.isdigit():
                value = constants.get(value)
            if value:
                add(number, value, kind)
        for m in TEMPLATE.finditer(text):
            add(number, m.group(1), "D")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    header = os.path.abspath(args.header)
    rows = []
    for folder, dirs, files in sorted(os.walk(args.root)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not name.endswith((".cpp", ".h")) or os.path.abspath(path) == header:
                continue
            rows += uses_of(path, os.path.relpath(path, args.root).replace(os.sep, "/"))
    text = "\n".join(rows) + "\n"
    try:
        with open(args.out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
