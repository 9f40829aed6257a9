// Arbitrary event field lists into the event dispatcher, on a user with an
// own DN, its status cache, conference and chat tables and no connection;
// two contacts are registered and one conference (own contact and Bob) is
// in the table from the start.
// The bytes choose tags the handlers read, value types, texts (from a few
// DNs and conference GUIDs, so that events meet the same objects again, or
// raw), numbers and nested lists; the model grows only within those few
// names, so a long run stays bounded.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzzconn.h"
#include "fuzzfields.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqclient/cmsgpres/core/tqseams.h"

namespace {

const uint16_t kTags[] = {6012, 6021, 6017, 6009, 6010, 6014, 152, 214, 6018, 252, 350, 353, 348, 349, 204,
                          154,  6008, 6020, 6015, 6013, 6025, 6027, 157, 161, 233, 234, 210, 153, 1,   2,
                          3,    4,    5,    0};
const char *const kTexts[] = {"cn=me", "CN=Bob", "cn=carol", "[00000001-00000002-00000003-0004-0005]",
                              "[0000000A-0000000B-0000000C-000D-000E]", "Room", "room", "", "7", "4294967296"};

const FuzzFields kFields = {kTags, sizeof kTags / sizeof *kTags - 1, kTexts, sizeof kTexts / sizeof *kTexts};

struct Model : FuzzConn {
    Model()
    {
        addSession("cn=me", 9);
        // Held for the whole run, so events keep meeting the same objects.
        if (tqContactGetForDN(user, kTexts[1], &bob) || tqContactGetForDN(user, kTexts[2], &carol)) __builtin_trap();
        TQ_GUID guid = {};
        RKMM_HANDLE own = 0, ref = 0;
        TQ_CONFERENCE *c = nullptr;
        if (tqGuidFromText(kTexts[3], &guid) || tqConfCreate(user, &guid, &conference) ||
            tqConfOwnContact(user, &own) || !(ref = TQCopyContact(bob)) || tqConfLock(conference, &c))
            __builtin_trap();
        if (tqConfListAppend(&c->participants, own, 0) || tqConfListAppend(&c->participants, ref, 0)) __builtin_trap();
        tqConfUnlock(conference);
    }
    RKMM_HANDLE bob = 0, carol = 0, conference = 0;
};

} // namespace

// The model keeps field lists between inputs (a chat room's properties);
// their records are packed, so the pointers to values sit at unaligned
// addresses, which the leak check must follow.
extern "C" const char *__lsan_default_options() { return "use_unaligned=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Model model;
    FuzzInput in{data, size};
    // The first bytes give the code and whether a source DN comes first,
    // so that most inputs reach a handler.
    uint8_t lead = in.byte();
    RKF_FIELD *event = nullptr;
    tqFieldAdd(&event, 6012, 0, 0, 0, 100 + lead % 40, RKF_TYPE_LONG);
    if (!(lead & 0x80)) tqFieldAdd(&event, 6021, 0, 0, 0, (uintptr_t)kFields.text(in), RKF_TYPE_DN);
    RKF_FIELD *rest = kFields.list(in, 0);
    tqFieldListAppend(&event, rest);
    tqFieldListFree(&rest);
    uint32_t code = 0;
    tqEventDispatch(model.user, event, &code);
    tqFieldListFree(&event);
    return 0;
}
