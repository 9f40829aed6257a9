// The privacy lists inside the engine: the groups of each list, its
// entries and the privacy contacts, shared by the readers and the changes.
#ifndef TQPRIVACY_H
#define TQPRIVACY_H

#include "base/fields/fbase.h"
#include "tqenv2.h"

// The groups of each list in index order; the last two are locked.
extern const uint16_t tqPrivacyAllowedTags[4];
extern const uint16_t tqPrivacyDeniedTags[4];

// Number of entries of the allowed (1) or denied (0) list.
uint32_t tqPrivacyCount(RKF_FIELD *stored, int allowed);
// The entry at the index and whether it is locked; 0xD116 past the end.
TQRESULT tqPrivacyEntryAt(int allowed, RKF_FIELD **entry, int *locked, RKF_FIELD *stored, uint32_t index);
// Adds a contact reference to a list of held contacts (tag 6006); the
// list takes the reference, which goes back on failure. *contact becomes 0.
TQRESULT tqPrivacyHold(RKF_FIELD **list, RKMM_HANDLE *contact);
// Gives back every reference of a list of held contacts and frees it.
void tqPrivacyContactsFree(RKF_FIELD **list);
// Puts *list in place of the user's privacy contacts and sets or clears
// the loaded flag; the old list's references go back.
void tqPrivacyContactsSwap(RKMM_HANDLE user, RKF_FIELD **list, bool loaded);

#endif
