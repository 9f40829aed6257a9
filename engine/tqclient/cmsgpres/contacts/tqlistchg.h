// Contact-list changes: the shared pieces of the folder and contact
// exports (request fields, the reply merge, the membership).
#ifndef TQLISTCHG_H
#define TQLISTCHG_H

#include "tqfolder.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

#define TQ_ERR_ROOT_ONLY 0xD10A     // a folder may be created only in the root folder
#define TQ_ERR_NOT_LISTED 0xD115    // the contact is not in the list
#define TQ_ERR_FOLDER_TAKEN 0xD126  // a folder of that name exists under the parent
#define TQ_ERR_SELF 0xD128          // the contact is the user itself
#define TQ_ERR_FOLDER_LIMIT 0xD12C  // the folder limit would be passed

// A change of the contact list on the server, from before its first local
// write or request until the export that makes it returns (no lock may be
// held then): a refresh whose reply may not show it asks again
// (tqContactListRefresh). Changes may nest.
class TqListChange {
public:
    explicit TqListChange(RKMM_HANDLE user);
    ~TqListChange();
    TqListChange(const TqListChange &) = delete;
    TqListChange &operator=(const TqListChange &) = delete;

private:
    RKMM_HANDLE user_;
    bool counted_;
};

// Appends a signed decimal number as a text field.
TQRESULT tqListAddNumber(RKF_FIELD **list, uint16_t tag, int32_t value);
// Merges a reply into the stored list under the user lock; the counts are
// read from the records again afterwards. A null reply merges nothing.
TQRESULT tqListMerge(RKMM_HANDLE user, RKF_FIELD **reply);
// Adds a membership field taking over one reference to the object, or
// removes the object's field and gives its reference back (false when the
// object had none). Both take the contact-list lock.
TQRESULT tqListMemberAdd(TQ_USER *u, RKMM_HANDLE h);
bool tqListMemberRemove(TQ_USER *u, RKMM_HANDLE h);
// *taken is 1 when a folder record (method 0) under the parent other than
// `excludedId` has the name (case-blind UTF-8). The caller holds the user
// lock.
TQRESULT tqListFolderNameTaken(TQ_USER *u, const char *parentId, const char *excludedId, const char *name,
                               int *taken);
// The contact's kept display name and id become those of an item taken
// out of the list: the name (or none) and "0"; its DN has one list use
// fewer (tqStatusListRemoved).
void tqListContactUnlisted(TQ_USER *u, RKMM_HANDLE contact, const char *name);

#endif
