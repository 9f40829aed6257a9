// The privacy page's lists.
#include "privacylist.h"

// Each removal casts back to PrivacyEntry before deleting, so that the contact reference and the
// name are released with it.
bool PrivacyList::Append(PrivacyEntry *entry)
{
    if (AddTail(entry) >= 0)
        return true;
    delete entry;
    return false;
}

void PrivacyList::Delete(int n)
{
    delete static_cast<PrivacyEntry *>(RemoveAt(n));
}

void PrivacyList::RemoveAll()
{
    while (GetCount())
        delete static_cast<PrivacyEntry *>(RemoveHead());
}
