// A directory search's "getresults" replies as the engine merges them:
// arbitrary reply field lists (status texts, the results list, results
// with DNs and details) into a running user search with no connection,
// then every result read back as a contact with its details. A malformed
// reply changes neither status nor results; one taken sets the status it
// names (or keeps it) and the results it carries.
#include <stddef.h>
#include <stdint.h>

#include "fuzzconn.h"
#include "fuzzfields.h"
#include "tqclient/cmsgpres/services/tqsearch.h"

namespace {

const uint16_t kTags[] = {TQ_TAG_STATUS, TQ_TAG_REPLY_DATA, TQ_TAG_DN, 132, 141, 146, 154, 155, 116, 117, 0};
const char *const kTexts[] = {"cn=me", "CN=Bob", "cn=carol", "0", "1", "2", "4", "65535", "65536", "-1", "+2",
                              " 2", "2x", "", "Bob Smith", "x\x01y"};
const FuzzFields kFields = {kTags, sizeof kTags / sizeof *kTags - 1, kTexts, sizeof kTexts / sizeof *kTexts, true};

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

struct Model : FuzzConn {
    Model()
    {
        addSession("cn=me", 11);
        search = addSearch();
    }
    RKMM_HANDLE search = 0;
};

} // namespace

extern "C" const char *__lsan_default_options() { return "use_unaligned=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Model model;
    FuzzInput in{data, size};
    TQ_SEARCH *s = nullptr;
    check(tqSearchLock(model.search, &s) == 0);
    s->status = TQ_SEARCH_RUNNING;
    // Up to three replies in a row, as polls meet them.
    for (uint8_t polls = in.byte() % 3 + 1; polls; polls--) {
        RKF_FIELD *reply = kFields.list(in, 0);
        RKF_FIELD *before = s->results;
        TQRESULT r = tqSearchTakeReply(s, reply);
        if (r) check(s->results == before && s->status == TQ_SEARCH_RUNNING);
        tqFieldListFree(&reply);
        if (s->status != TQ_SEARCH_RUNNING) break;
    }
    // Read back as finished, so that no poll goes out.
    if (s->status == TQ_SEARCH_RUNNING) s->status = 2;
    tqSearchUnlock(model.search, s);

    uint16_t status = 0;
    uint32_t count = 0;
    check(TQGetSearchResults(model.search, 0xFFFFFFFFu, &status, nullptr, &count) == 0);
    for (uint32_t i = 0; i < count && i < 20; i++) {
        RKMM_HANDLE contact = 0;
        TQGetSearchResults(model.search, i, &status, &contact, &count);
        TQReleaseContact(&contact);
    }
    return 0;
}
