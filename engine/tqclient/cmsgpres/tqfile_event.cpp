// Event 109, a file offered by another participant: a file object in
// status 0 with the offer's name, id, digest, size and sender, carried by
// the event to the callback.
#include <stdlib.h>
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqapi.h"
#include "tqevent_dispatch.h"
#include "tqfile.h"

namespace {

enum { kTagFileIdOffered = 353, kTagOnBehalf = 252 };

} // namespace

TQRESULT tqEvtFileOffered(TQ_DISPATCH *d)
{
    TQ_GUID guid;
    TQRESULT r = tqDispatchGuid(d, &guid);
    if (r) return r;
    char *name = tqDispatchTakeText(d, TQ_TAG_FILE_NAME);
    char *id = tqDispatchTakeText(d, kTagFileIdOffered);
    char *hash = tqDispatchTakeText(d, TQ_TAG_FILE_HASH);
    char *size = tqDispatchTakeText(d, TQ_TAG_FILE_SIZE);
    char *onBehalf = tqDispatchTakeText(d, kTagOnBehalf);
    RKMM_HANDLE file = 0;
    TQ_FILE *f = nullptr;
    r = tqFileNew(&file, &f);
    if (!r) {
        f->user = d->user;
        f->offerTime = d->record->time;
        f->name = name;
        f->fileId = id;
        f->hash = hash;
        name = id = hash = nullptr;
        // Sizes are decimal and below 4 GiB; anything else is no size.
        if (size && *size && strlen(size) <= 10 && strspn(size, "0123456789") == strlen(size)) {
            unsigned long long v = strtoull(size, nullptr, 10);
            f->size = v > 0xFFFFFFFFull ? 0 : (uint32_t)v;
        }
        r = tqFileSetText(&f->senderDn, d->record->sourceDn);
        RKMM_UNLOCK(file);
        // The conference of the offer is found or made once the engine has
        // conferences; until then the file belongs to the user directly.
        if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_FILE, file);
        // The event holds the file from here on.
        TQReleaseFile(&file);
    }
    tqMemFree(&name);
    tqMemFree(&id);
    tqMemFree(&hash);
    tqMemFree(&size);
    tqMemFree(&onBehalf);
    return r;
}
