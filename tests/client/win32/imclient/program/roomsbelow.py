#!/usr/bin/env python3
"""No room of the client includes a header of the rooms above it.

The main window, the program's start and the automation server (mainwnd/,
program/, automation/) use the other rooms; those reach them only through
the links and hooks of core/ that the start-up sets. This check names every
include of a top room's header from another room and fails on any.

With --self-test it first runs the check over a small made-up tree and
fails unless it finds exactly the faults planted there.
"""
import os
import re
import sys
import tempfile

TOP_ROOMS = {"mainwnd", "program", "automation"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def included_room(path, rooms):
    """The room a quoted include names by its first folder, or None."""
    parts = [p for p in path.replace("\\", "/").split("/") if p not in ("", ".")]
    while parts and parts[0] == "..":
        parts.pop(0)
    return parts[0] if len(parts) > 1 and parts[0] in rooms else None


def upward_includes(client):
    """(file, line, include) for each include of a top room from below, and
    the number of files read."""
    rooms = {d for d in os.listdir(client) if os.path.isdir(os.path.join(client, d))}
    found, checked = [], 0
    for room in sorted(rooms - TOP_ROOMS):
        for folder, _, files in os.walk(os.path.join(client, room)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                checked += 1
                for m in INCLUDE.finditer(text):
                    if included_room(m.group(1), rooms) in TOP_ROOMS:
                        line = text.count("\n", 0, m.start()) + 1
                        found.append((os.path.relpath(path, client), line, m.group(1)))
    return found, checked


def self_test():
    files = {
        "mainwnd/mainwnd.h": '#include "core/link.h"\n',
        "program/main.cpp": '#include "mainwnd/mainwnd.h"\n#include "automation/api.h"\n',
        "automation/api.h": '#include "program/main.h"\n',
        "core/link.h": '#include <windows.h>\n#include "tqcontract.h"\n',
        "convwnd/conv.cpp": '#include "conv.h"\n#include "core/link.h"\n  #  include "../mainwnd/mainwnd.h"\n',
        "convwnd/deep/part.h": '#include <program/cmdline.h>\n// #include "automation/api.h" is not a line of code\n',
        "history/hist.cpp": '#include "mainwndish/x.h"\n#include "mainwnd.h"\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        os.makedirs(os.path.join(root, "mainwndish"))
        found, checked = upward_includes(root)
    want = [("convwnd/conv.cpp", 3, "../mainwnd/mainwnd.h"), ("convwnd/deep/part.h", 1, "program/cmdline.h")]
    got = sorted((f.replace(os.sep, "/"), l, i) for f, l, i in found)
    if got != want or checked != 4:
        print("self-test failed: found %r in %d files, wanted %r in 4" % (got, checked, want))
        return False
    return True


def main():
    args = [a for a in sys.argv[1:] if a != "--self-test"]
    if "--self-test" in sys.argv[1:] and not self_test():
        return 1
    repo = args[0] if args else os.path.join(os.path.dirname(__file__), *[".."] * 5)
    client = os.path.join(repo, "client", "win32", "imclient")
    found, checked = upward_includes(client)
    for path, line, include in found:
        print("%s:%d includes %s, a room above it" % (path, line, include))
    if not checked:
        print("no sources found under " + client)
        return 1
    print("%d files checked, %d upward includes" % (checked, len(found)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
