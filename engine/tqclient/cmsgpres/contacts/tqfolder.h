// The contact list: the records of the stored list's tag 132, the objects
// that mirror them (built at login, rebuilt after a re-login or refresh),
// the membership that keeps every listed item alive, counts and limits.
#ifndef TQFOLDER_H
#define TQFOLDER_H

#include <vector>

#include "base/fields/fbase.h"
#include "tqcontct.h"
#include "tqenv2.h"
#include "tqclient/cmsgpres/session/tquser.h"

#define TQ_ERR_CONTACT_LIMIT 0xD129      // the contact limit would be passed
#define TQ_ERR_READ_ONLY 0xD11C  // the contact list may not be changed
#define TQ_ERR_NAME_TAKEN 0xD127 // another contact of the folder has that name

// The records of the stored contact list, or null. The caller holds the
// user lock.
RKF_FIELD *tqListRecords(TQ_USER *u);
// A record part's text; a part left out (method 1) or not a text is absent.
const char *tqListPart(RKF_FIELD *record, uint16_t tag);
// The first contact (folder) record of method 0 whose part `tag` equals the
// text: ASCII letters without case for contacts, case-blind UTF-8 for
// folders. 0xD101 without a contact list, 0xD118 when none matches.
TQRESULT tqListFindContactRecord(TQ_USER *u, uint16_t tag, const char *text, RKF_FIELD **record);
TQRESULT tqListFindFolderRecord(TQ_USER *u, uint16_t tag, const char *text, RKF_FIELD **record);
// Kind (1 folder, 2 contact) and an allocated copy of the record's object
// id (null without one; freed with tqMemFree).
TQRESULT tqListRecordIdentity(RKF_FIELD *record, uint8_t *kind, char **objectId);
// Item counts (every record of the tag, whatever its method) and limits.
uint32_t tqListContactCount(TQ_USER *u);
uint32_t tqListFolderCount(TQ_USER *u);
uint32_t tqListContactLimit(TQ_USER *u);
uint32_t tqListFolderLimit(TQ_USER *u);
// 0xD129 when adding `adding` contacts would pass the limit.
TQRESULT tqListContactLimitCheck(TQ_USER *u, uint32_t adding);

// *taken is 1 when a contact record (method 0) of the folder other than
// `excludedId` has the DN or the display name (case-blind UTF-8).
TQRESULT tqListContactNameTaken(TQ_USER *u, const char *folderId, const char *excludedId, const char *dn,
                                const char *name, int *taken);
// Moves a folder (126) or contact (127) record to a new position with
// "updatesequence"; the reply is merged into the stored list.
TQRESULT tqListUpdateSequence(RKMM_HANDLE user, uint16_t recordTag, const char *objectId, int32_t position);

// The stored list's index (tqfolder_index.cpp), which answers as the walks
// of the list do: a folder's children in list order, and the contact record
// of an object id (tqListFindContactRecord on tag 146). It is given to a
// caller whose only hold of the user lock is a tqUserLockToRead, and made
// again when another take of the lock may have changed the list; null
// otherwise, or without memory for it, and the caller walks the list.
const TqListIndex *tqListIndexOf(TQ_USER *u);
// The `position`-th record of tag 127 (126), method 0, whose parent is
// `parentId`, or null past the last; *count gets their number.
RKF_FIELD *tqListIndexChild(const TqListIndex *index, uint16_t recordTag, const char *parentId, uint32_t position,
                            uint32_t *count);
TQRESULT tqListIndexFindContact(const TqListIndex *index, const char *objectId, RKF_FIELD **record);
// tqListFindContactRecord on tag 146, through the index where there is one.
TQRESULT tqListFindContactById(TQ_USER *u, const char *objectId, RKF_FIELD **record);
void tqListIndexFree(TQ_USER *u);

// Helpers of the list changes. A deep copy of one record appended to the
// list; 0xD11C unless the contact list may be changed; a list handed over
// to a request as a field of type 15 (*list becomes null).
TQRESULT tqListAppendRecordCopy(RKF_FIELD **list, RKF_FIELD *record);
TQRESULT tqListMayModify(RKMM_HANDLE user);
TQRESULT tqListAddList(RKF_FIELD **req, uint16_t tag, RKF_FIELD **list);

// Appends a member (TQ_USER::members), which takes over one reference to
// the object; 0xAB01 without memory. The caller holds the contact-list lock.
TQRESULT tqListMemberAppend(TQ_USER *u, RKMM_HANDLE h);

// The registered object of that kind and id, found or created, marked
// seen in the membership. The caller holds the contact-list lock, and gives
// back the references left in `dropped` once it has released it.
TQRESULT tqContactListAdopt(RKMM_HANDLE user, TQ_USER *u, uint8_t kind, const char *objectId, const char *name,
                            RKMM_HANDLE *out, std::vector<RKMM_HANDLE> &dropped);

#endif
