// History file records: their references (the caller's and each event's),
// their names, type, flags, conference id and recipients.
#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqhist.h"
#include "tqclient/cmsgpres/core/tqmarked.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {

// Frees everything the record owns, then the record. Its handle is locked
// and its mutex held (when it has one).
void destroy(RKMM_HANDLE *file, TQ_HISTORY_FILE *f)
{
    // The list is detached while the mutex is held, but the contacts are released only after the
    // mutex is gone, so no contact code runs under this file's lock.
    RKF_FIELD *recipients = f->recipients;
    f->recipients = nullptr;
    f->kind = 0;
    // The handle is 0 when TQHistoryCreateFile failed to make the mutex; there is then nothing to
    // release or destroy.
    if (f->mutex.handle) {
        svSemaphoreRelease(&f->mutex);
        svSemaphoreDestroy(&f->mutex);
    }
    // The list ends at the field whose tag is 0. Each entry carries the reference
    // TQHistoryFileAddRecipient took, so it is given back before the list itself is freed.
    for (RKF_FIELD *r = recipients; r && r->tag; r++) {
        RKMM_HANDLE contact = r->value;
        tqContactRelease(&contact);
    }
    tqFieldListFree(&recipients);
    tqMemFree(&f->fileName);
    tqMemFree(&f->conferenceId);
    tqHistMessageFree(&f->pending);
    // Matches the placement new in TQHistoryCreateFile and must run before the block is unlocked
    // and freed.
    f->references.~atomic();
    RKMM_UNLOCK(*file);
    RKMEM_FREE(file);
}

// Takes the reference an event keeps on its file. When tqRefAcquire refuses, the event gets
// TQ_ERR_RELEASED instead of a file that is going away.
TQRESULT histFileEventAddRef(RKMM_HANDLE file)
{
    TQ_HISTORY_FILE *f = nullptr;
    TQRESULT r = tqHistFileLock(file, &f);
    if (r) return r;
    if (!tqRefAcquire(f->references)) r = TQ_ERR_RELEASED;
    tqHistFileUnlock(file, f);
    return r;
}

void histFileEventRelease(RKMM_HANDLE *file) { tqHistFileRelease(file); }

// Events hold the files they carry through these.
const bool g_histFileRefsInstalled = (tqEventSetObjectRefs(TQ_EVOBJ_HISTORY_FILE, histFileEventAddRef, histFileEventRelease), true);

// Locks the file and writes one of its texts as API text.
TQRESULT getText(RKMM_HANDLE file, void *buffer, uint32_t size, char *TQ_HISTORY_FILE::*member)
{
    if (!buffer) return TQ_ERR_ARG;
    TQ_HISTORY_FILE *f = nullptr;
    TQRESULT r = tqHistFileLock(file, &f);
    if (r) return r;
    // The member pointer picks the text, and the copy is made under the mutex because
    // TQHistoryFileAddConferenceId can free the conference id.
    r = tqApiTextGet(f->*member, buffer, size);
    tqHistFileUnlock(file, f);
    return r;
}

} // namespace

TQRESULT tqHistFileLock(RKMM_HANDLE file, TQ_HISTORY_FILE **f)
{
    void *p = nullptr;
    TQRESULT r = tqMarkedLock(file, TQ_HISTORY_FILE_KIND, offsetof(TQ_HISTORY_FILE, mutex), TQ_ERR_ARG, &p);
    *f = static_cast<TQ_HISTORY_FILE *>(p);
    return r;
}

void tqHistFileUnlock(RKMM_HANDLE file, TQ_HISTORY_FILE *f)
{
    tqMarkedUnlock(file, f, offsetof(TQ_HISTORY_FILE, mutex));
}

TQRESULT tqHistFileRelease(RKMM_HANDLE *file)
{
    if (!file || !*file) return 0;
    TQ_HISTORY_FILE *f = nullptr;
    TQRESULT r = RKMEM_LOCK(*file, &f);
    if (r) return r;
    // The kind is checked here by hand, not through tqHistFileLock, because a record without a
    // mutex must also be released this way.
    if (!f || f->kind != TQ_HISTORY_FILE_KIND) {
        RKMM_UNLOCK(*file);
        return TQ_ERR_ARG;
    }
    // A record whose mutex could not be made is its creator's alone.
    if (f->mutex.handle && (r = svSemaphoreWait(&f->mutex, SV_WAIT_INFINITE)) != 0) {
        RKMM_UNLOCK(*file);
        return r;
    }
    // Others still hold the file, so only this holder's handle is cleared. With the caller and one
    // event the count is 2: the first release leaves 1 and ends here, the second goes on to
    // destroy.
    if (!tqRefRelease(f->references)) {
        svSemaphoreRelease(&f->mutex);
        RKMM_UNLOCK(*file);
        *file = 0;
        return 0;
    }
    // destroy takes over the lock and the mutex and frees the block, so f must not be touched
    // afterwards.
    destroy(file, f);
    return 0;
}

extern "C" int TQAPI TQReleaseHistoryFile(RKMM_HANDLE *file) { return tqHistFileRelease(file); }

extern "C" int TQAPI TQHistoryFileGetFileName(RKMM_HANDLE file, void *buffer, uint32_t size)
{
    return getText(file, buffer, size, &TQ_HISTORY_FILE::fileName);
}

extern "C" int TQAPI TQHistoryFileGetConferenceId(RKMM_HANDLE file, void *buffer, uint32_t size)
{
    return getText(file, buffer, size, &TQ_HISTORY_FILE::conferenceId);
}

extern "C" int TQAPI TQHistoryFileGetBroadcastFileName(RKMM_HANDLE file, void *buffer, uint32_t size)
{
    if (!buffer) return TQ_ERR_ARG;
    TQ_HISTORY_FILE *f = nullptr;
    TQRESULT r = tqHistFileLock(file, &f);
    if (r) return r;
    // The same partner's received broadcasts: the prefix of the file's own
    // name changes, never a "Conv_" of the folder.
    const char *name = f->fileName ? strrchr(f->fileName, '\\') : nullptr;
    // Without a backslash the whole name is searched; a null file name stays null and ends in
    // TQ_ERR_ARG below.
    name = name ? name + 1 : f->fileName;
    const char *conv = name ? strstr(name, "Conv_") : nullptr;
    char *other = nullptr;
    if (f->type != TQ_HISTORY_CONVERSATION || !conv) {
        r = TQ_ERR_ARG;
    } else {
        // The head is the folder with its backslash. "C:\H\Conv_Ann_12.hst" has 20 characters and
        // a head of 5; the size is 20 + 12 = 32, and "C:\H\Broadcasts_Ann_12.hst" needs 27 with
        // its terminator. This size hides the parameter only inside this block.
        size_t head = (size_t)(conv - f->fileName), size = strlen(f->fileName) + sizeof "Broadcasts_";
        other = static_cast<char *>(tqMemAlloc(size));
        if (other) {
            memcpy(other, f->fileName, head);
            strcpy(other + head, "Broadcasts_");
            strcat(other, conv + strlen("Conv_"));
        } else {
            r = TQ_ERR_NOMEM;
        }
    }
    tqHistFileUnlock(file, f);
    // The new name is this call's own, so it is converted after the unlock, here with the caller's
    // buffer size.
    if (!r) r = tqApiTextGet(other, buffer, size);
    tqMemFree(&other);
    return r;
}

extern "C" int TQAPI TQHistoryFileAddConferenceId(RKMM_HANDLE file, const void *conferenceId)
{
    if (!conferenceId) return TQ_ERR_ARG;
    char *copy = nullptr;
    // Copied before the lock, so a failed copy leaves the earlier conference id untouched. A
    // second id replaces the first.
    TQRESULT r = tqApiTextDup(conferenceId, &copy);
    if (r) return r;
    TQ_HISTORY_FILE *f = nullptr;
    r = tqHistFileLock(file, &f);
    if (!r) {
        tqMemFree(&f->conferenceId);
        f->conferenceId = copy;
        copy = nullptr;
        tqHistFileUnlock(file, f);
    }
    tqMemFree(&copy);
    return r;
}

extern "C" int TQAPI TQHistoryFileGetType(RKMM_HANDLE file, uint16_t *type)
{
    if (!type) return TQ_ERR_ARG;
    return tqHistFileWith(file, [&](TQ_HISTORY_FILE *f) { *type = f->type; });
}

extern "C" int TQAPI TQHistoryFileSetSystemBroadcast(RKMM_HANDLE file)
{
    return tqHistFileWith(file, [](TQ_HISTORY_FILE *f) { f->systemBroadcast = 1; });
}

extern "C" int TQAPI TQHistoryFileGetSystemBroadcast(RKMM_HANDLE file, uint32_t *systemBroadcast)
{
    if (!systemBroadcast) return TQ_ERR_ARG;
    return tqHistFileWith(file, [&](TQ_HISTORY_FILE *f) { *systemBroadcast = f->systemBroadcast; });
}

extern "C" int TQAPI TQHistoryFileAddRecipient(RKMM_HANDLE file, RKMM_HANDLE contact)
{
    if (!contact) return TQ_ERR_ARG;
    // The list needs its own reference, taken before the file is locked. Once the field is added
    // it belongs to the list; on a failure it is given back below.
    RKMM_HANDLE held = TQCopyContact(contact);
    if (!held) return TQ_ERR_ARG;
    TQ_HISTORY_FILE *f = nullptr;
    TQRESULT r = tqHistFileLock(file, &f);
    if (!r) {
        r = tqFieldAdd(&f->recipients, TQ_TAG_LIST_HANDLE, 0, 0, 0, held, RKF_TYPE_OBJECT);
        tqHistFileUnlock(file, f);
    }
    if (r) tqContactRelease(&held);
    return r;
}

extern "C" int TQAPI TQHistoryFileGetRecipientCount(RKMM_HANDLE file, uint16_t *count)
{
    if (!count) return TQ_ERR_ARG;
    return tqHistFileWith(file, [&](TQ_HISTORY_FILE *f) { *count = (uint16_t)tqFieldCount(f->recipients); });
}

extern "C" int TQAPI TQHistoryFileGetRecipient(RKMM_HANDLE file, uint16_t index, RKMM_HANDLE *contact)
{
    if (!contact) return TQ_ERR_ARG;
    *contact = 0;
    TQ_HISTORY_FILE *f = nullptr;
    TQRESULT r = tqHistFileLock(file, &f);
    if (r) return r;
    // Indexes start at 0: with two recipients, index 2 is already TQ_ERR_NO_RECIPIENT. The contact
    // is copied under the mutex, and the caller has to release the reference it receives.
    if (index >= tqFieldCount(f->recipients)) r = TQ_ERR_NO_RECIPIENT;
    else if (!(*contact = TQCopyContact(f->recipients[index].value))) r = TQ_ERR_RELEASED;
    tqHistFileUnlock(file, f);
    return r;
}
