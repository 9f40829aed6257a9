// File objects: making, counting references, releasing, the plain getters
// and the user's file-transfer rights.
#include "tqfile.h"

#include <stdlib.h>
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/session/tquser.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {

// The process-wide file counter; each object takes the next number.
std::atomic<uint32_t> g_fileCounter{0};

// Turns the yes or no of tqFileAddRef into the result code the table of event references expects.
TQRESULT fileEventAddRef(RKMM_HANDLE file) { return tqFileAddRef(file) ? 0 : TQ_ERR_RELEASED; }
void fileEventRelease(RKMM_HANDLE *file) { TQReleaseFile(file); }

// Events hold their files through these from the first time the module is
// linked in.
const bool g_fileRefsInstalled = (tqEventSetObjectRefs(TQ_EVOBJ_FILE, fileEventAddRef, fileEventRelease), true);

// Reads one value of a file under its memory lock.
template <typename F> int readFile(RKMM_HANDLE file, F read)
{
    if (!file) return TQ_ERR_ARG;
    TQ_FILE *f = nullptr;
    if (RKMEM_LOCK(file, &f) || !f) return TQ_ERR_ARG;
    // A record can still be lockable between its last release and the freeing of its memory. The
    // count of 0 tells that state apart, and read is then not called.
    int r = f->references.load() ? read(f) : TQ_ERR_RELEASED;
    RKMM_UNLOCK(file);
    return r;
}

// The member pointer picks the text, so one body serves the sender, id, hash and history id
// getters.
int getText(RKMM_HANDLE file, void *buffer, uint32_t size, char *TQ_FILE::*member)
{
    if (!buffer || !size) return TQ_ERR_ARG;
    return readFile(file, [&](TQ_FILE *f) { return (int)tqApiTextGet(f->*member, buffer, size); });
}

} // namespace

// On success the caller still holds the memory lock and must give it back with RKMM_UNLOCK once
// the record is filled in. On failure both outputs stay null.
TQRESULT tqFileNew(RKMM_HANDLE *handle, TQ_FILE **record)
{
    if (!handle || !record) return TQ_ERR_ARG;
    *handle = 0;
    *record = nullptr;
    RKMM_HANDLE h = 0;
    TQ_FILE *f = nullptr;
    TQRESULT r = RKMEM_ALLOC_LOCKED((uint32_t)sizeof(TQ_FILE), &h, &f);
    if (r) return r;
    r = svLockCreate(&f->lock);
    if (r) {
        RKMEM_FREE(&h);
        return r;
    }
    f->references.store(1);
    // fetch_add answers the value before the addition, so the first file gets 1. The number also
    // names the download's temporary file.
    f->number = g_fileCounter.fetch_add(1) + 1;
    *handle = h;
    *record = f;
    return 0;
}

// On failure *record is not written, so the result must be tested before the pointer is used. A
// successful call is paired with tqFileUnlock, not with RKMM_UNLOCK alone.
TQRESULT tqFileLock(RKMM_HANDLE file, TQ_FILE **record)
{
    void *p = nullptr;
    TQRESULT r = tqObjectLock(file, TQ_FILE_LOCK_OFFSET, &p);
    if (!r) *record = static_cast<TQ_FILE *>(p);
    return r;
}

void tqFileUnlock(RKMM_HANDLE file) { tqObjectUnlock(file, TQ_FILE_LOCK_OFFSET); }

bool tqFileAddRef(RKMM_HANDLE file)
{
    TQ_FILE *f = nullptr;
    if (!file || RKMEM_LOCK(file, &f) || !f) return false;
    bool ok = tqRefAcquire(f->references);
    RKMM_UNLOCK(file);
    return ok;
}

TQRESULT tqFileSetText(char **slot, const char *text)
{
    // The copy is made before the old text is freed, so a failed copy leaves the slot as it was,
    // and text may even point into the old value.
    char *copy = nullptr;
    if (text) {
        TQRESULT r = tqStrDup(&copy, text, 0);
        if (r) return r;
    }
    tqMemFree(slot);
    *slot = copy;
    return 0;
}

TQRESULT tqFileSetToken(TQ_FILE *f, const char *token)
{
    // The wipe comes before the copy, unlike in tqFileSetText: token must not point into the old
    // token, and after a failed copy the slot holds the wiped buffer, not the old token.
    if (f->token) tqMemWipe(f->token, strlen(f->token));
    return tqFileSetText(&f->token, token);
}

RKMM_HANDLE tqFileRecordUser(const TQ_FILE *f)
{
    TQ_CONFERENCE *c = nullptr;
    if (!f || !f->conference || RKMEM_LOCK(f->conference, &c) || !c) return 0;
    // A conference whose count has reached 0 gives no user, even if its record can still be
    // locked.
    RKMM_HANDLE user = c->references.load() ? c->owner.load() : 0;
    RKMM_UNLOCK(f->conference);
    return user;
}

RKMM_HANDLE tqFileUser(RKMM_HANDLE file)
{
    RKMM_HANDLE user = 0;
    // The result of readFile is dropped on purpose: a null, bad or released handle leaves user at
    // 0, which already means no user.
    readFile(file, [&](TQ_FILE *f) {
        user = tqFileRecordUser(f);
        return 0;
    });
    return user;
}

// ---- rights

extern "C" int TQAPI TQCanFileTransfer(RKMM_HANDLE user, uint32_t *allowed)
{
    return tqUserSwitches(user, true, TQ_TAG_FILE_RIGHT, allowed);
}

extern "C" int TQAPI TQGetFileSizeLimit(RKMM_HANDLE user, uint32_t *limit)
{
    if (!user || !limit) return TQ_ERR_ARG;
    *limit = 0;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    const char *t = tqFieldText(u->stored, TQ_TAG_FILE_LIMIT);
    // Decimal digits only; anything else, or a value past 32 bits, is no limit.
    if (t && *t && strspn(t, "0123456789") == strlen(t)) {
        // strtoull stops at its largest value when digits overflow it, so a number of any length
        // is still seen as too big. 4294967295 is kept as the limit, 4294967296 gives 0.
        unsigned long long v = strtoull(t, nullptr, 10);
        *limit = v > 0xFFFFFFFFull ? 0 : (uint32_t)v;
    }
    tqUserUnlock(user);
    return 0;
}

// ---- making and releasing

// The file a known id makes for a user: status 6, in a new local
// conference of the user whose reference the file owns.
static TQRESULT newDownload(RKMM_HANDLE user, const char *id, const char *name, const char *historyId,
                            RKMM_HANDLE *out)
{
    RKMM_HANDLE conference = 0;
    TQ_GUID local = {};
    TQRESULT r = tqConfCreate(user, &local, &conference);
    if (r) return r;
    RKMM_HANDLE h = 0;
    TQ_FILE *f = nullptr;
    r = tqFileNew(&h, &f);
    if (r) {
        // No file exists yet to own the conference, so its reference is given back here. Once it
        // is stored in the record, releasing the file gives it back.
        TQReleaseConference(&conference);
        return r;
    }
    f->conference = conference;
    f->status.store(TQ_FILE_TO_GET);
    r = tqFileSetText(&f->fileId, id);
    if (!r) r = tqFileSetText(&f->name, name);
    if (!r) r = tqFileSetText(&f->historyId, historyId);
    // The memory lock from tqFileNew is returned before a possible release, which frees the
    // handle. That release also clears h, so a failure hands out 0.
    RKMM_UNLOCK(h);
    if (r) TQReleaseFile(&h);
    *out = h;
    return r;
}

extern "C" int TQAPI TQCreateFile(RKMM_HANDLE conference, RKMM_HANDLE *file)
{
    if (!conference || !file) return TQ_ERR_ARG;
    *file = 0;
    RKMM_HANDLE user = 0;
    TQRESULT r = tqFileConferenceOwner(conference, &user);
    if (r) return r;
    uint32_t allowed = 0;
    r = TQCanFileTransfer(user, &allowed);
    // tqFileConferenceOwner left the user's handle locked in memory. It is unlocked before the
    // result is looked at, so that no later return can leave it locked.
    RKMM_UNLOCK(user);
    if (r) return r;
    if (!allowed) return TQ_ERR_NO_RIGHT;
    // This reference is the one the file will own. It is taken after the checks, so their early
    // returns have nothing to give back.
    RKMM_HANDLE ref = tqConfAddRef(conference);
    if (!ref) return TQ_ERR_RELEASED;
    RKMM_HANDLE h = 0;
    TQ_FILE *f = nullptr;
    r = tqFileNew(&h, &f);
    if (r) {
        TQReleaseConference(&ref);
        return r;
    }
    f->conference = ref;
    RKMM_UNLOCK(h);
    *file = h;
    return 0;
}

extern "C" int TQAPI TQCreateFileToGet(RKMM_HANDLE user, const void *fileId, const void *name, RKMM_HANDLE *file)
{
    if (!file) return TQ_ERR_ARG;
    *file = 0;
    if (!user || !fileId || !name) return TQ_ERR_ARG;
    char *id = nullptr, *n = nullptr;
    TQRESULT r = tqApiTextDup(fileId, &id);
    if (!r) r = tqApiTextDup(name, &n);
    if (!r) r = newDownload(user, id, n, nullptr, file);
    tqMemFree(&id);
    tqMemFree(&n);
    return r;
}

extern "C" int TQAPI TQCreateFileByHistoryID(RKMM_HANDLE user, const void *historyId, RKMM_HANDLE *file)
{
    if (!file) return TQ_ERR_ARG;
    *file = 0;
    if (!user || !historyId) return TQ_ERR_ARG;
    char *id = nullptr;
    TQRESULT r = tqApiTextDup(historyId, &id);
    // Id and name stay null in this file, so TQGetFilename falls back to the path.
    if (!r) r = newDownload(user, nullptr, nullptr, id, file);
    tqMemFree(&id);
    return r;
}

extern "C" int TQAPI TQCopyFile(RKMM_HANDLE file, RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    if (!file) return 0;
    // The copy is the same handle with one more reference, so it needs a TQReleaseFile of its own.
    if (!tqFileAddRef(file)) return TQ_ERR_RELEASED;
    *out = file;
    return 0;
}

extern "C" int TQAPI TQReleaseFile(RKMM_HANDLE *file)
{
    if (!file || !*file) return 0;
    RKMM_HANDLE h = *file;
    TQ_FILE *f = nullptr;
    if (tqFileLock(h, &f)) return 0;
    *file = 0;
    // Unless this was the last reference, the record stays and just the caller's handle variable
    // has been cleared.
    if (!tqRefRelease(f->references)) {
        tqFileUnlock(h);
        return 0;
    }
    tqMemFree(&f->name);
    tqMemFree(&f->fileId);
    tqMemFree(&f->senderDn);
    // Goes through the token setter so that the text is wiped before it is freed. Passing null
    // makes no copy, so the result needs no test.
    tqFileSetToken(f, nullptr);
    tqMemFree(&f->hash);
    tqMemFree(&f->historyId);
    // The handle is moved out of the record while that can still be read. The conference is
    // released further down, when neither the file's lock nor its memory is held.
    RKMM_HANDLE conference = f->conference;
    f->conference = 0;
    svLockDestroy(&f->lock);
    // The object lock has just been destroyed, so the memory lock alone is given back here;
    // tqFileUnlock would touch a lock that no longer exists.
    RKMM_UNLOCK(h);
    if (conference) tqEventObjectRelease(TQ_EVOBJ_CONFERENCE, &conference);
    RKMEM_FREE(&h);
    return 0;
}

// ---- getters

extern "C" int TQAPI TQGetFilename(RKMM_HANDLE file, void *buffer, uint32_t size)
{
    if (!buffer || !size) return TQ_ERR_ARG;
    return readFile(file, [&](TQ_FILE *f) {
        if (!f->name) {
            const char *p = f->path;
            // The wide-path marker is stored in front of the text and is not part of it. It takes
            // 5 bytes, which is why a marked path holds at most 1018 bytes of text: 5 + 1018 + the
            // final zero = 1024.
            if (!strncmp(p, "\x1B\x24\x28\x55\x11", 5)) p += 5;
            return (int)tqApiTextGet(p, buffer, size);
        }
        // The leaf can be longer than the name: a device name gains a "_", and an empty name
        // becomes "file", which needs 5 bytes where 0 + 8 are there.
        size_t room = strlen(f->name) + 8;
        char *leaf = static_cast<char *>(tqMemAlloc((uint32_t)room));
        if (!leaf) return (int)TQ_ERR_NOMEM;
        // The name may have come from another participant, so folders and drive are dropped from
        // what the caller sees; the stored name is not changed.
        tqFileSafeLeaf(f->name, leaf, room);
        int r = (int)tqApiTextGet(leaf, buffer, size);
        tqMemFree(&leaf);
        return r;
    });
}

extern "C" int TQAPI TQGetFileSenderID(RKMM_HANDLE file, void *buffer, uint32_t size)
{
    return getText(file, buffer, size, &TQ_FILE::senderDn);
}
extern "C" int TQAPI TQGetFileID(RKMM_HANDLE file, void *buffer, uint32_t size)
{
    return getText(file, buffer, size, &TQ_FILE::fileId);
}
extern "C" int TQAPI TQGetFileHash(RKMM_HANDLE file, void *buffer, uint32_t size)
{
    return getText(file, buffer, size, &TQ_FILE::hash);
}
extern "C" int TQAPI TQGetFileHistoryID(RKMM_HANDLE file, void *buffer, uint32_t size)
{
    return getText(file, buffer, size, &TQ_FILE::historyId);
}

extern "C" int TQAPI TQGetFileSize(RKMM_HANDLE file, uint32_t *size)
{
    if (!size) return TQ_ERR_ARG;
    *size = 0;
    // The comma stores the value and then makes 0 the answer, which readFile passes on.
    return readFile(file, [&](TQ_FILE *f) { return *size = f->size, 0; });
}
extern "C" int TQAPI TQGetFileTransferredSize(RKMM_HANDLE file, uint32_t *size)
{
    if (!size) return TQ_ERR_ARG;
    *size = 0;
    // The transfer updates this count more often than it raises progress events, so polling can
    // show a newer value than the last event did.
    return readFile(file, [&](TQ_FILE *f) { return *size = f->transferred.load(), 0; });
}
extern "C" int TQAPI TQGetFileStatus(RKMM_HANDLE file, uint16_t *status)
{
    if (!status) return TQ_ERR_ARG;
    *status = 0;
    return readFile(file, [&](TQ_FILE *f) { return *status = f->status.load(), 0; });
}
extern "C" int TQAPI TQOpenFileAfterDownload(RKMM_HANDLE file, uint16_t *open)
{
    if (!open) return TQ_ERR_ARG;
    *open = 0;
    return readFile(file, [&](TQ_FILE *f) { return *open = (uint16_t)f->openAfterDownload, 0; });
}
extern "C" int TQAPI TQGetFileConference(RKMM_HANDLE file, RKMM_HANDLE *conference)
{
    if (!conference) return TQ_ERR_ARG;
    *conference = 0;
    // The handle comes with a reference the caller must release. When none can be taken it is 0,
    // while the result is still 0.
    return readFile(file, [&](TQ_FILE *f) {
        *conference = tqConfAddRef(f->conference);
        return 0;
    });
}
extern "C" int TQAPI TQGetFileUser(RKMM_HANDLE file, RKMM_HANDLE *user)
{
    if (!user) return TQ_ERR_ARG;
    *user = 0;
    // Unlike the conference getter, this hands out the user without a reference, so the caller
    // must not release it.
    return readFile(file, [&](TQ_FILE *f) { return (*user = tqFileRecordUser(f)) ? 0 : (int)TQ_ERR_NO_CONF; });
}

extern "C" int TQAPI TQGetFileSender(RKMM_HANDLE file, RKMM_HANDLE *sender)
{
    if (!sender) return TQ_ERR_ARG;
    *sender = 0;
    TQ_FILE *f = nullptr;
    TQRESULT r = tqFileLock(file, &f);
    if (r) return r;
    TQ_CONFERENCE *c = nullptr;
    // The answer for a missing DN, a missing or unlockable conference, and a search that finds
    // nobody. Locks are taken in the order file, conference, contact.
    r = TQ_ERR_NO_SENDER;
    if (f->senderDn && f->conference && tqConfLock(f->conference, &c) == 0) {
        // The first participant whose DN is the sender's, whatever the case.
        for (RKF_FIELD *e = c->participants; e && e->tag; e++) {
            if (e->type != RKF_TYPE_OBJECT || !e->value) continue;
            TQ_CONTACT *k = nullptr;
            TQRESULT lr = tqContactLock(e->value, &k);
            // A contact that cannot be locked ends the search with its own error, even if a later
            // participant would match.
            if (lr) {
                r = lr;
                break;
            }
            bool same = UTF8CompareNoCase(k->name, f->senderDn, 0) == 0;
            tqContactUnlock(e->value);
            if (same) {
                // The caller gets a reference of its own, taken after the contact's lock is given
                // back but while the conference is still locked.
                RKMM_HANDLE ref = TQCopyContact(e->value);
                r = ref ? 0 : TQ_ERR_NO_SENDER;
                *sender = ref;
                break;
            }
        }
        tqConfUnlock(f->conference);
    }
    tqFileUnlock(file);
    return r;
}
