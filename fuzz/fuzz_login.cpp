// The login reply's stored list as its consumers read it: arbitrary stored
// lists (contact-list records, conferences to restore, client settings,
// saved states, privacy groups, file rights) on a user with an own DN, its
// status cache and conference and chat tables and no connection; each list
// builds the contact list again, restores its conferences (with their chat
// rooms' properties) and is read through the getters of settings, saved
// states, privacy lists and rights; the bytes left over are read as the
// results of a finished user search.
// Tags come from what these readers look at; texts from a few DNs, ids,
// GUIDs and setting names, so the model stays bounded over a long run.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzzconn.h"
#include "fuzzfields.h"
#include "tqclient/cmsgpres/conferences/tqconf.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/services/tqsearch.h"

namespace {

const uint16_t kTags[] = {132, 126, 127, 141, 146, 153, 154, 155, 116, 117, 118, 246, 128, 170, 171, 191, 204,
                          143, 210, 69,  92,  133, 139, 140, 72,  73,  74,  75,  76,  77,  78,  79,  80,  82,
                          83,  142, 248, 6,   7,   15,  16,  17,  18,  19,  20,  21,  23,  49,  85,  105, 107,
                          108, 110, 111, 112, 144, 145, 205, 206, 208, 0};
const char *const kTexts[] = {"cn=me", "CN=Bob", "cn=carol", "0", "1", "2", "17",
                              "{00000001-0002-0003-0004-000500060007}", "{0000000A-000B-000C-000D-000E000F0010}",
                              "[00000001-00000002-00000003-0004-0005]", "Friends", "name=value", "Sound", "on",
                              "", "4294967296", "x\x01y"};
const FuzzFields kFields = {kTags, sizeof kTags / sizeof *kTags - 1, kTexts, sizeof kTexts / sizeof *kTexts, true};

struct Model : FuzzConn {
    Model()
    {
        addSession("cn=me", 11);
        search = addSearch();
    }
    bool built = false;
    RKMM_HANDLE search = 0;
};

void readBack(RKMM_HANDLE user)
{
    char a[256], b[256];
    uint32_t count = 0, n = 0;
    int flag = 0;
    uint16_t presence = 0;
    TQGetClientSettingCount(user, &count);
    for (uint32_t i = 0; i < count && i < 40; i++) TQGetIndexedClientSetting(user, i, a, sizeof a, b, sizeof b);
    TQGetUserClientSetting(user, "Sound", a, sizeof a);
    TQGetUserClientSettingSize(user, "Sound", &n);
    int saved = 0;
    TQGetSavedStatusCount(user, &saved);
    for (int i = 0; i < saved && i < 40; i++) TQGetSavedStatus(user, (uint32_t)i, &presence, a, sizeof a, b, sizeof b);
    TQGetPrivacyDefaultDeny(user, &flag);
    for (int allowed = 0; allowed < 2; allowed++) {
        (allowed ? TQGetPrivacyAllowedCount : TQGetPrivacyDeniedCount)(user, &count);
        for (uint32_t i = 0; i < count && i < 40; i++)
            (allowed ? TQGetPrivacyAllowedEntry : TQGetPrivacyDeniedEntry)(user, i, a, sizeof a, b, sizeof b, &flag);
    }
    TQCanFileTransfer(user, &n);
    TQGetFileSizeLimit(user, &n);
}

// The properties of a restored conference's chat room.
void readRoom(RKMM_HANDLE user, const char *guidText)
{
    TQ_GUID guid = {};
    RKMM_HANDLE conference = 0, chat = 0;
    if (tqGuidFromText(guidText, &guid) || tqConfTableFind(user, &guid, &conference) || !conference) return;
    if (TQGetConferenceChat(conference, &chat) == 0 && chat) {
        char text[256];
        int n = 0;
        TQGetChatName(chat, text, sizeof text);
        TQGetChatDescription(chat, text, sizeof text);
        TQGetChatDisclaimer(chat, text, sizeof text);
        TQGetChatCreatorName(chat, text, sizeof text);
        TQGetChatAlwaysArchive(chat, &n);
        TQGetChatPublished(chat, &n);
        TQGetChatMaxParticipants(chat, &n);
        TQGetChatCreationTime(chat, &n);
        TQIsChatPasswordRequired(chat, &n);
        TQGetChatParticipantCount(chat, &n);
        TQReleaseChat(&chat);
    }
    TQReleaseConference(&conference);
}

// The rest of the bytes as the results of a finished user search.
void readSearch(RKMM_HANDLE search, RKF_FIELD *results)
{
    TQ_SEARCH *s = nullptr;
    if (tqSearchLock(search, &s)) __builtin_trap();
    tqFieldListFree(&s->results);
    s->results = results;
    s->status = 2;
    tqSearchUnlock(search, s);
    uint16_t status = 0;
    uint32_t count = 0;
    TQGetSearchResults(search, 0xFFFFFFFFu, &status, nullptr, &count);
    for (uint32_t i = 0; i < count && i < 20; i++) {
        RKMM_HANDLE contact = 0;
        TQGetSearchResults(search, i, &status, &contact, &count);
        TQReleaseContact(&contact);
    }
}

} // namespace

// Stored lists are packed records: pointers to values sit at unaligned
// addresses, which the leak check must follow.
extern "C" const char *__lsan_default_options() { return "use_unaligned=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Model model;
    FuzzInput in{data, size};
    RKF_FIELD *stored = kFields.list(in, 0);
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(model.user, &u)) __builtin_trap();
    tqFieldListFree(&u->stored);
    u->stored = stored;
    RKMM_UNLOCK(model.user);

    (model.built ? tqContactListRebuild : tqContactListBuild)(model.user);
    model.built = true;
    tqConfRestoreFromLogin(model.user);
    readBack(model.user);
    for (size_t i = 7; i <= 9; i++) readRoom(model.user, kTexts[i]);
    readSearch(model.search, kFields.list(in, 0));
    return 0;
}
