"""Writes the end-to-end test's user fixture: the template with each
"list": {"generate": N} replaced by a contact list of a folder "Contacts"
with N contacts, and a folder "Friends" with the users the template names
in "friends"."""
import json
import sys

source, target = sys.argv[1], sys.argv[2]
fixture = json.load(open(source))
for user in fixture["users"]:
    shape = user.get("list")
    if not isinstance(shape, dict) or "generate" not in shape:
        continue
    folders = [{"id": "f1", "parent": "0", "pos": "1", "status": "1", "name": "Contacts"},
               {"id": "f2", "parent": "0", "pos": "2", "status": "1", "name": "Friends"}]
    contacts = [{"id": "c%d" % n, "parent": "f1", "pos": str(n), "dn": "cn=contact%d,o=quillet" % n,
                 "name": "Contact %d" % n, "presence": 1} for n in range(1, shape["generate"] + 1)]
    for k, friend in enumerate(shape.get("friends", [])):
        contacts.append({"id": "x%d" % k, "parent": "f2", "pos": str(k + 1), "dn": friend["dn"],
                         "name": friend["name"]})
    user["list"] = {"folders": folders, "contacts": contacts}
json.dump(fixture, open(target, "w"))
