// The privacy page's lists: the contacts allowed to see the user's presence
// and those denied it, each with a marker entry for everybody else where
// the server's default rule puts them. The settings store loads a list from
// the server and saves the page's marks back (prefsstore.h).
#ifndef PRIVACYLIST_H
#define PRIVACYLIST_H

#include <windows.h>
#include <comdef.h>

#include "util/tqalist.h"
#include "tqatlptr.h"
#include "tqcontract.h"

struct PrivacyEntry {
    CComPtr<ITQContact> contact;  // null in the marker entry
    _bstr_t displayName;          // empty in the marker entry
    int locked = 0;               // the server says the user may not change it
    int added = 0;                // new: to be created on the server
    int removed = 0;              // to be removed from the server
    int marker = 0;               // stands for everybody else
};

// A list of PrivacyEntry pointers that owns its entries.
class PrivacyList : public CAList {
public:
    PrivacyList() {}
    ~PrivacyList() { RemoveAll(); }

    PrivacyEntry *At(int n) { return static_cast<PrivacyEntry *>(GetAt(n)); }
    // Appends the entry, which the list then owns; false (the entry freed)
    // when it cannot be appended.
    bool Append(PrivacyEntry *entry);
    // Takes the entry at n out of the list and frees it.
    void Delete(int n);
    // Frees every entry.
    void RemoveAll();
};

#endif
