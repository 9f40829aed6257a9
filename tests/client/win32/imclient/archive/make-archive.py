#!/usr/bin/env python3
"""The archive of the archive viewers' tests: a few sessions with every kind
of event and text the viewer renders (hand_sessions), 1,000 sessions of one
participant over 40 days, 25 a day, and one session of 1,000 messages.

    make-archive.py OUTPUT.json
"""
import json
import sys
import zlib

DAY = 86400


def user(uid, first, last):
    return {"uid": uid, "oid": "cn=%s,o=quillet" % uid, "fn": first, "ln": last, "name": "%s %s" % (first, last)}


ANN, BOB, CY, DEE = user("ann", "Ann", "Example"), user("bob", "Bob", "Brown"), user("cy", "Cy", "Cole"), \
    user("dee", "Dee", "Dunn")


def rtf(text):
    return "{\\rtf1\\ansi " + text + "\\par}"


def session(aid, time, kind, people, summary, events):
    for n, e in enumerate(events):
        e.setdefault("time", time + n + 1)
    return {"aid": aid, "file": aid + ".arc", "slen": "100", "time": time, "type": kind,
            "cid": "{%08X-0000-0000-0000-000000000000}" % zlib.crc32(aid.encode()), "summary": summary,
            "participants": people, "events": events}


def hand_sessions():
    # 2023-03-14 12:00 UTC: every kind of event, and a message whose RTF
    # holds hidden text, a field, an embedded object and a picture.
    peer = ("{\\rtf1\\ansi Hello {\\b lunch} today{\\v HIDDEN-SECRET}"
            "{\\field{\\*\\fldinst HYPERLINK \"http://evil.example\"}{\\fldrslt click-here}}"
            "{\\object\\objemb{\\*\\objclass Paint.Picture}{\\*\\objdata 01050000020000000000}{\\result EMBEDDED}}"
            "{\\pict\\wmetafile8\\picw10\\pich10 0100090000030000}\\par}")
    m1 = session("m1", 1678795200, 1, [ANN, BOB, CY], "lunch plans", [
        {"type": 1, "pidx": 2, "users": [BOB]},
        {"type": 6, "pidx": 1, "cdata": peer, "txt": "Hello lunch today"},
        {"type": 6, "pidx": 2, "cdata": rtf("Sure, at noon"), "txt": "Sure, at noon"},
        {"type": 4, "pidx": 1, "targets": [CY]},
        {"type": 2, "pidx": 3, "users": [CY]},
        {"type": 5, "pidx": 2},
        {"type": 9, "pidx": 2},
        {"type": 8, "pidx": 2},
        {"type": 7, "pidx": 2, "txt": "report.pdf"},
        {"type": 13, "pidx": 1, "sidx": 1, "txt": "I am away"},
        {"type": 14, "pidx": 1, "txt": "minutes.txt"},
        {"type": 3, "pidx": 2},
    ])
    m2 = session("m2", 1679304600, 2, [ANN, DEE], "quarterly budget", [
        {"type": 6, "pidx": 2, "cdata": rtf("The budget is ready"), "txt": "The budget is ready"}])
    m3 = session("m3", 1680433200, 3, [BOB], "all hands", [
        {"type": 10, "pidx": 1, "cdata": rtf("All hands at three"), "txt": "All hands at three"}])
    m4 = session("m4", 1680458400, 6, [CY, ANN, BOB], "download of minutes", [
        {"type": 14, "pidx": 1, "txt": "minutes.txt"}])
    m5 = session("m5", 1682942400, 1, [user("zed", "Zed", "Zeta")], "nothing said", [])
    # More text than the viewer holds: 40 messages of 2,000 characters.
    long = "z" * 2000
    m6 = session("m6", 1684584000, 1, [user("lena", "Lena", "Long")], "long talk",
                 [{"type": 6, "pidx": 1, "cdata": rtf(long), "txt": long} for _ in range(40)])
    m7 = session("m7", 1685016000, 1, [ANN, BOB], "alphabet soup", [
        {"type": 6, "pidx": 1, "cdata": rtf("AB then xabx"), "txt": "AB then xabx"}])
    # Characters beyond the ANSI code page: as plain text from a client that
    # sends no RTF, and as RTF escapes.
    greet = "Gr\u00fc\u00dfe aus \u6771\u4eac"
    m8 = session("m8", 1685102400, 1, [user("kai", "Kai", "Kern")], "plain greetings", [
        {"type": 6, "pidx": 1, "cdata": greet, "txt": greet},
        {"type": 6, "pidx": 1, "cdata": rtf("\\u26481?\\u20140? by RTF"), "txt": "\u6771\u4eac by RTF"}])
    # Emoticon forms in a message, for their pictures.
    smiles = "Good news :-) and a wink ;)"
    m9 = session("m9", 1685275200, 1, [user("sam", "Sam", "Smile")], "smiles and winks", [
        {"type": 6, "pidx": 1, "cdata": rtf(smiles), "txt": smiles}])
    return [m1, m2, m3, m4, m5, m6, m7, m8, m9]


def bulk_sessions():
    start = 1640995200  # 2022-01-01 00:00 UTC
    sender = user("bulk", "Bulk", "Sender")
    out = []
    for n in range(1000):
        time = start + (n // 25) * DAY + 7200 + (n % 25) * 3000
        out.append(session("b%04d" % n, time, 1, [sender, BOB], "bulk session %04d" % n,
                           [{"type": 6, "pidx": 1, "cdata": rtf("bulk %d" % n), "txt": "bulk %d" % n}]))
    return out


def thousand_messages():
    mia = user("mia", "Mia", "Many")
    events = [{"type": 6, "pidx": 1, "cdata": rtf("message %d" % n), "txt": "message %d" % n} for n in range(1000)]
    return session("mill", 1686052800, 1, [mia], "a thousand messages", events)


def main():
    sessions = hand_sessions() + bulk_sessions() + [thousand_messages()]
    with open(sys.argv[1], "w") as f:
        json.dump({"sessions": sessions}, f, indent=1)


if __name__ == "__main__":
    main()
