// Re-reading the contact list from the server ("getcontacts") and keeping
// the reply from undoing a change of the list: the changes move the list's
// revision when they start and when they end, and a reply is applied only
// when the revision is where it was before its request went out.
#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqfolder.h"
#include "tqlistchg.h"
#include "tqclient/cmsgpres/session/tqsession.h"

namespace {

// How many times a refresh asks while changes keep making its replies
// old; then it fails and the list stays as the changes left it.
const int kAttempts = 3;

// Moves every field of the tag from one list to the end of another, values
// and all; on failure what was moved stays moved.
TQRESULT moveTagged(RKF_FIELD **from, RKF_FIELD **to, uint16_t tag)
{
    for (RKF_FIELD *f = tqFieldFind(tag, *from); f; f = tqFieldFind(tag, *from)) {
        TQRESULT r = tqFieldAdd(to, f->tag, f->length, f->method, f->flags, f->value, f->type);
        if (r) return r;
        f->value = 0; // the other list owns it now
        tqFieldListRemoveRecord(from, f);
    }
    return 0;
}

// Puts the lists kept aside back in place of those the stored list has.
void putBack(TQ_USER *u, RKF_FIELD **kept)
{
    while (tqFieldFind(TQ_TAG_ENTRY_LIST, u->stored)) tqFieldListRemove(&u->stored, TQ_TAG_ENTRY_LIST);
    moveTagged(kept, &u->stored, TQ_TAG_ENTRY_LIST);
    u->contactCount = 0;
    u->folderCount = 0;
}

// Whether no change of the list started or ended since `revision` was read.
bool quiet(const TQ_USER *u, uint64_t revision) { return u->contactListRevision == revision && !u->listChangesOpen; }

TQRESULT readRevision(RKMM_HANDLE user, uint64_t *revision)
{
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    *revision = u->contactListRevision;
    tqUserUnlock(user);
    return 0;
}

bool markChange(RKMM_HANDLE user, bool start)
{
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u)) return false;
    u->contactListRevision++;
    if (start) u->listChangesOpen++;
    else u->listChangesOpen--;
    tqUserUnlock(user);
    return true;
}

} // namespace

TqListChange::TqListChange(RKMM_HANDLE user) : user_(user), counted_(markChange(user, true)) {}

TqListChange::~TqListChange()
{
    if (counted_) markChange(user_, false);
}

TQRESULT tqContactListRefresh(RKMM_HANDLE user)
{
    if (!user) return TQ_ERR_ARG;
    RKF_FIELD *reply = nullptr, *kept = nullptr;
    uint64_t applied = 0;
    TQRESULT r = 0;
    for (int attempt = 1;; attempt++) {
        uint64_t revision = 0;
        r = readRevision(user, &revision);
        // Inside the event callback the reply cannot be awaited: 0xD10A, and
        // the list stays as it is.
        if (!r) r = tqTcpRequest(user, "getcontacts", nullptr, &reply, TQ_REPLY_NEEDED);
        TQ_USER *u = nullptr;
        if (!r) r = tqUserLock(user, &u);
        if (r) {
            tqFieldListFree(&reply);
            return r;
        }
        if (!quiet(u, revision)) {
            // A change started or ended while the server answered: its reply
            // may not hold the change.
            tqUserUnlock(user);
            tqFieldListFree(&reply);
            if (attempt == kAttempts) return TQ_ERR_NOT_NOW;
            continue;
        }
        // Only the contact list is replaced; the rest of the stored list
        // stays as the login left it. The old list is kept until the
        // objects are rebuilt.
        if (tqFieldFind(TQ_TAG_ENTRY_LIST, reply)) {
            r = moveTagged(&u->stored, &kept, TQ_TAG_ENTRY_LIST);
            if (r) {
                moveTagged(&kept, &u->stored, TQ_TAG_ENTRY_LIST);
            } else {
                r = moveTagged(&reply, &u->stored, TQ_TAG_ENTRY_LIST);
                if (r) putBack(u, &kept);
            }
        }
        applied = ++u->contactListRevision;
        tqUserUnlock(user);
        tqFieldListFree(&reply);
        if (r) {
            tqFieldListFree(&kept);
            return r;
        }
        break;
    }
    r = tqContactListRebuild(user);
    TQ_USER *u = nullptr;
    if (r && kept && tqUserLock(user, &u) == 0) {
        // A rebuild that failed kept the objects as they were: so is the
        // list, unless a change came after the refresh.
        if (quiet(u, applied)) putBack(u, &kept);
        tqUserUnlock(user);
    }
    tqFieldListFree(&kept);
    return r;
}
