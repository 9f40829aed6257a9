#!/usr/bin/env python3
"""Every hook of the client that a test sets is also set by the client itself.

A hook is a global the client's headers declare `extern` (or a Set...Host /
Set...Picker / Set...Saver function of theirs). When a test fills one in and
nothing in the client's own sources does, the feature behind it works only
in the tests: this check names each such hook and fails.

Hooks whose empty value is what the running client uses (seams that tests
replace, hooks that only tests read) are listed in NULL_IN_CLIENT.
"""
import os
import re
import sys

NULL_IN_CLIENT = {
    # seams with the system's behaviour as their default
    "g_clientSeams", "g_tkSeams", "g_userLanguageSeam", "g_notifyTaskbarEdge",
    # the default host asks the provider holder and the settings store
    "SetUtilityHost",
    # told of dropped messages in the tests only
    "g_droppedMessageHook",
    # state, not hooks: tests put the client into a state it reaches itself
    "g_shuttingDown", "g_providerHolder", "g_appController", "g_notification", "g_rightToLeft",
    "g_brandingLibrary", "g_noRememberPassword", "g_webMeetingsAvailable", "g_keepAliveOverride",
    "g_singleInstanceNames", "g_urlCommandWaitRounds", "g_urlCommandWaitMs", "g_languageCode",
    "g_regionCode", "g_consoleConnected", "g_contactMenuOpen", "g_wizard", "g_searchResults",
    "g_prefsStore", "g_imWindows", "g_broadcastWindows", "g_invWindows", "g_histWindows",
    "g_historyFiles", "g_apiHandles", "g_clientApiEvents",
}

# An assignment of something other than an empty value.
ASSIGN = r"\b{name}(?:\.\w+)?\s*=(?!=)(?!\s*(?:nullptr|NULL|0|\{{\s*\}}|\w+\s*\{{\s*\}})\s*;)"
# A function pointer defined with a value.
DEFINED = r"\(\s*\*\s*{name}\s*\)\s*\([^;{{]*?\)\s*=(?!\s*(?:nullptr|NULL|0)\s*;)"
# A call with something other than an empty value, not the declaration.
CALL = r"(?<!void )\b{name}\s*\((?!\s*(?:nullptr|NULL|0)\s*\))(?!\s*\w+\s+\w+\s*\))"


def sources(root, exts):
    for folder, _, files in os.walk(root):
        for f in files:
            if f.endswith(exts):
                yield os.path.join(folder, f)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return re.sub(r"//[^\n]*", "", f.read())


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), *[".."] * 5)
    client = os.path.join(repo, "client", "win32", "imclient")
    tests = os.path.join(repo, "tests", "client", "win32", "imclient")
    headers = "\n".join(read(p) for p in sources(client, (".h",)))
    hooks = set(re.findall(r"^extern\s+[^;(]*?\b(g_\w+)\s*(?:\[[^]]*\])?;", headers, re.M))
    hooks |= set(re.findall(r"^extern\s+[^;]*\(\s*\*\s*(g_\w+)\s*\)", headers, re.M))
    setters = set(re.findall(r"^void\s+(Set\w+(?:Host|Picker|Saver))\s*\(", headers, re.M))
    client_code = "\n".join(read(p) for p in sources(client, (".cpp", ".h")))
    test_code = "\n".join(read(p) for p in sources(tests, (".cpp", ".h")))

    missing = []
    for name in sorted(hooks - NULL_IN_CLIENT):
        if re.search(ASSIGN.format(name=name), test_code) and not re.search(ASSIGN.format(name=name), client_code) \
                and not re.search(DEFINED.format(name=name), client_code):
            missing.append(name)
    for name in sorted(setters - NULL_IN_CLIENT):
        if re.search(CALL.format(name=name), test_code):
            if not re.search(CALL.format(name=name), client_code):
                missing.append(name)
    checked = len(hooks - NULL_IN_CLIENT) + len(setters - NULL_IN_CLIENT)
    for name in missing:
        print("hook set by tests but never by the client: " + name)
    print("%d passed, %d failed" % (checked - len(missing), len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
