// A "getfile" reply as the engine takes it into a file record: arbitrary
// reply field lists (the details list, token, hash, size, name, id) on a
// record that was offered with no size, a small size or the largest. A
// reply taken holds a token and a hash, makes the record ready and never
// raises a size that was offered; one refused leaves the status alone.
#include <stddef.h>
#include <stdint.h>

#include "fuzzfields.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/files/tqfile.h"

namespace {

const uint16_t kTags[] = {TQ_TAG_REPLY_DATA, TQ_TAG_FILE_TOKEN, TQ_TAG_FILE_HASH, TQ_TAG_FILE_SIZE,
                          TQ_TAG_FILE_NAME,  TQ_TAG_FILE_ID,    1,                0};
const char *const kTexts[] = {"0",     "1",  "12", "4096", "4294967295", "4294967296", "00000000012", "+12",
                              "-1",    " 1", "1x", "",     "token",      "0123abcd",   "a.txt",       "{id}"};
const FuzzFields kFields = {kTags, sizeof kTags / sizeof *kTags - 1, kTexts, sizeof kTexts / sizeof *kTexts};

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" const char *__lsan_default_options() { return "use_unaligned=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in{data, size};
    static const uint32_t kOffered[] = {0, 1, 12, 4096, 0xFFFFFFFFu};
    uint32_t offered = kOffered[in.byte() % 5];
    RKF_FIELD *reply = kFields.list(in, 0);

    RKMM_HANDLE h = 0;
    TQ_FILE *f = nullptr;
    check(tqFileNew(&h, &f) == 0);
    f->size = offered;
    f->status.store(TQ_FILE_TO_GET);
    TQRESULT r = tqFileReadGetReply(reply, f);
    if (r == 0) {
        check(f->token && f->hash && f->status.load() == TQ_FILE_READY);
        check(offered ? f->size <= offered : true);
    } else {
        check(r == TQ_ERR_FILE_STATUS || r == TQ_ERR_NOMEM);
        check(f->status.load() == TQ_FILE_TO_GET && f->size == offered);
    }
    RKMM_UNLOCK(h);
    TQReleaseFile(&h);
    tqFieldListFree(&reply);
    return 0;
}
