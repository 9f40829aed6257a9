// The exports that only read a user take the user lock to read: the stored
// list's revision stays where it was, so the indexes that readers of the
// contact list keep survive them (a reader on another thread would
// otherwise throw them away with every call).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/session/tquser.h"

namespace {

void addRecord(RKF_FIELD **list, uint16_t tag, const std::string &id, const char *parent, const std::string &name)
{
    RKF_FIELD *parts = nullptr;
    tqFieldAddText(&parts, 146, id.c_str());
    tqFieldAddText(&parts, 147, parent);
    if (tag == 127) tqFieldAddText(&parts, 153, ("cn=" + name + ",o=example").c_str());
    tqFieldAddText(&parts, 154, name.c_str());
    tqFieldAdd(list, tag, tqFieldCount(parts), 0, 0, (uintptr_t)parts, RKF_TYPE_LIST);
}

// A user with a small contact list and a few rights and settings in its
// stored list, its list built as a login builds it.
RKMM_HANDLE makeUser()
{
    RKMM_HANDLE user = 0;
    if (tqUserCreate(&user, true)) return 0;
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u)) return 0;
    RKF_FIELD *records = nullptr;
    addRecord(&records, 126, "f1", "0", "Friends");
    for (int i = 0; i < 3; i++) addRecord(&records, 127, "c" + std::to_string(i), "f1", "user" + std::to_string(i));
    tqFieldAdd(&u->stored, 132, tqFieldCount(records), 0, 0, (uintptr_t)records, RKF_TYPE_LIST);
    for (uint16_t tag : {82, 83, 89})
        tqFieldAddText(&u->stored, tag, "1");
    tqStrDup(&u->ownDn, "cn=me,o=example", 0);
    tqUserUnlock(user);
    return tqContactListBuild(user) ? 0 : user;
}

uint64_t revisionOf(RKMM_HANDLE user)
{
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(user, &u) || !u) return 0;
    uint64_t revision = u->listRevision;
    RKMM_UNLOCK(user);
    return revision;
}

struct Reader {
    const char *name;
    std::function<void(RKMM_HANDLE)> read;
};

TEST(ReadLock, ReadingAUserKeepsTheListRevision)
{
    RKMM_HANDLE user = makeUser();
    ASSERT_NE(0u, user);
    uint32_t n = 0, m = 0;
    uint16_t s = 0;
    int i = 0;
    char text[256];
    const std::vector<Reader> readers = {
        {"TQGetUserCapabilityFlags", [&](RKMM_HANDLE h) { TQGetUserCapabilityFlags(h, &n); }},
        {"TQCanFileTransfer", [&](RKMM_HANDLE h) { TQCanFileTransfer(h, &n); }},
        {"TQGetFileSizeLimit", [&](RKMM_HANDLE h) { TQGetFileSizeLimit(h, &n); }},
        {"TQCanModifyContactList", [&](RKMM_HANDLE h) { TQCanModifyContactList(h, &n); }},
        {"TQCanUserChat", [&](RKMM_HANDLE h) { TQCanUserChat(h, &n); }},
        {"TQGetServerKeepAlive", [&](RKMM_HANDLE h) { TQGetServerKeepAlive(h, &n); }},
        {"TQGetConferencingSetting", [&](RKMM_HANDLE h) { TQGetConferencingSetting(h, "url", text, sizeof text); }},
        {"TQCanArchiveSearch", [&](RKMM_HANDLE h) { TQCanArchiveSearch(h, &n); }},
        {"TQGetArchiveAddressPort", [&](RKMM_HANDLE h) { TQGetArchiveAddressPort(h, text, sizeof text, &s); }},
        {"TQGetConferenceCount", [&](RKMM_HANDLE h) { TQGetConferenceCount(h, &n); }},
        {"TQGetContactLimitInfo", [&](RKMM_HANDLE h) { TQGetContactLimitInfo(h, &n, &m); }},
        {"TQGetFolderLimitInfo", [&](RKMM_HANDLE h) { TQGetFolderLimitInfo(h, &n, &m); }},
        {"TQGetUserStatus", [&](RKMM_HANDLE h) { TQGetUserStatus(h, &s, text, sizeof text); }},
        {"TQGetPrivacyAllowedCount", [&](RKMM_HANDLE h) { TQGetPrivacyAllowedCount(h, &n); }},
        {"TQGetPrivacyDefaultDeny", [&](RKMM_HANDLE h) { TQGetPrivacyDefaultDeny(h, &i); }},
        {"TQGetSavedStatusCount", [&](RKMM_HANDLE h) { TQGetSavedStatusCount(h, &i); }},
        {"TQCanModifySavedStatusList", [&](RKMM_HANDLE h) { TQCanModifySavedStatusList(h, &i); }},
        {"TQGetClientSettingCount", [&](RKMM_HANDLE h) { TQGetClientSettingCount(h, &n); }},
        {"TQGetUserClientSetting", [&](RKMM_HANDLE h) { TQGetUserClientSetting(h, "sound", text, sizeof text); }},
        {"TQGetDeviceCount", [&](RKMM_HANDLE h) { TQGetDeviceCount(h, &n); }},
        {"TQGetUserAgent", [&](RKMM_HANDLE h) { TQGetUserAgent(h, text, sizeof text); }},
        {"TQGetUserLocation", [&](RKMM_HANDLE h) { TQGetUserLocation(h, text, sizeof text, &s); }},
        {"TQGetUserFullName", [&](RKMM_HANDLE h) { TQGetUserFullName(h, text, sizeof text); }},
        {"TQGetUserOID", [&](RKMM_HANDLE h) { TQGetUserOID(h, text, sizeof text); }},
        {"TQGetDisplayUserID", [&](RKMM_HANDLE h) { TQGetDisplayUserID(h, text, sizeof text); }},
        {"TQGetUserAuthorizationID", [&](RKMM_HANDLE h) { TQGetUserAuthorizationID(h, text, sizeof text); }},
    };
    for (const Reader &r : readers) {
        // The first call may load what it reads (the privacy contacts are
        // made on first use); the reading itself is the second.
        r.read(user);
        uint64_t before = revisionOf(user);
        r.read(user);
        EXPECT_EQ(before, revisionOf(user)) << r.name;
    }
    // A change still moves it.
    uint64_t before = revisionOf(user);
    EXPECT_EQ(0, TQSetUserMobile(user, 1));
    EXPECT_NE(before, revisionOf(user));
    TQReleaseUser(&user);
}

} // namespace
