// Privacy lists through the exports, over TLS on loopback against the test
// server with the users of settings-users.json: the lists as texts and as
// contacts, the privacy contacts and the one "getdetails" that loads them,
// the default, additions and removals.
#include <string.h>

#include <string>

#include "settingstest.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"

namespace {

struct Entry {
    int result = 0;
    std::string dn, name;
    int locked = -1;
    bool operator==(const Entry &o) const
    {
        return result == o.result && dn == o.dn && name == o.name && locked == o.locked;
    }
};

std::ostream &operator<<(std::ostream &os, const Entry &e)
{
    return os << "{" << e.result << ", " << e.dn << ", " << e.name << ", " << e.locked << "}";
}

class Privacy : public SettingsTest {
protected:
    Entry entry(bool allowed, uint32_t index, uint32_t dnSize = 64)
    {
        char dn[64], name[64];
        Entry e;
        auto get = allowed ? TQGetPrivacyAllowedEntry : TQGetPrivacyDeniedEntry;
        e.result = get(user_, index, dn, dnSize, name, sizeof name, &e.locked);
        e.dn = dn;
        e.name = name;
        return e;
    }
    uint32_t count(bool allowed)
    {
        uint32_t n = 99;
        EXPECT_EQ(0, (allowed ? TQGetPrivacyAllowedCount : TQGetPrivacyDeniedCount)(user_, &n));
        return n;
    }
    // References held on the contact of a DN (besides the lookup's own).
    int references(const char *dn)
    {
        RKMM_HANDLE c = 0;
        if (tqContactFindByDN(user_, dn, &c)) return -1;
        TQ_CONTACT *rec = nullptr;
        RKMEM_LOCK(c, &rec);
        int n = rec->references.load() - 1;
        RKMM_UNLOCK(c);
        tqContactRelease(&c);
        return n;
    }
};

const char *const kAmy = "cn=amy,o=quillet", *const kBea = "cn=bea,o=quillet", *const kCid = "cn=cid,o=quillet",
                  *const kBoss = "cn=boss,o=quillet", *const kSpam = "cn=spam,o=quillet",
                  *const kBlocked = "cn=blocked,o=quillet";

TEST_F(Privacy, ListsReadAsTextsAndContacts)
{
    ASSERT_EQ(0, login("pia", &user_));
    // Before the contacts are loaded: a name without a contact shows in
    // both texts; one of the contact list with its full name, else its
    // display id (Amy has no full name: her DN, not her display name).
    EXPECT_EQ((Entry{0, kCid, kCid, 0}), entry(true, 2));
    EXPECT_EQ((Entry{0, kAmy, kAmy, 0}), entry(true, 0));
    EXPECT_EQ((Entry{0, kSpam, kSpam, 0}), entry(false, 0));
    RKMM_HANDLE contact = 0;
    int locked = 0;
    EXPECT_EQ(0xD118, TQGetPrivacyAllowedContact(user_, 1, &contact, &locked));
    EXPECT_EQ(0u, contact);

    // The first count loads the contacts with one "getdetails" for every
    // name that has none.
    mark();
    EXPECT_EQ(4u, count(true));
    EXPECT_EQ(2u, count(false));
    auto sent = requests("getdetails");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(5, sent[0].count("\"tag\":153,"));
    EXPECT_FALSE(sent[0].has(kAmy));
    EXPECT_EQ(6u, tqFieldCount(settRecord(user_)->privacyContacts));

    struct {
        bool allowed;
        uint32_t index;
        Entry want;
    } table[] = {
        // The name shown is the full name, else the display id: not the
        // display name the contact list gives Amy.
        {true, 0, {0, kAmy, kAmy, 0}},
        {true, 1, {0, kBea, "Bea Brown", 0}},
        {true, 3, {0, kBoss, kBoss, 1}},
        {true, 4, {0xD116, "", "", 0}},
        {false, 1, {0, kBlocked, kBlocked, 1}},
        {false, 2, {0xD116, "", "", 0}},
    };
    for (auto &t : table) EXPECT_EQ(t.want, entry(t.allowed, t.index)) << t.allowed << " " << t.index;
    EXPECT_EQ(0xD11D, entry(false, 0, 5).result);

    // As contacts: the details reached the contact's presence.
    ASSERT_EQ(0, TQGetPrivacyAllowedContact(user_, 1, &contact, &locked));
    char dn[64];
    EXPECT_EQ(0, TQGetContactDN(contact, dn, sizeof dn));
    EXPECT_STREQ(kBea, dn);
    uint16_t status = 0;
    char text[32];
    EXPECT_EQ(0, TQGetContactStatus(contact, &status, text, sizeof text));
    EXPECT_EQ(3, status);
    TQReleaseContact(&contact);
    ASSERT_EQ(0, TQGetPrivacyDeniedContact(user_, 1, &contact, &locked));
    EXPECT_EQ(1, locked);
    TQReleaseContact(&contact);

    // Loaded once; read again after a refresh.
    count(true);
    EXPECT_EQ(1u, requests("getdetails").size());
    ASSERT_EQ(0, TQRefreshPrivacyList(user_));
    EXPECT_EQ(4u, count(true));
    EXPECT_EQ(2u, requests("getdetails").size());
}

TEST_F(Privacy, AFailedLoadGivesEveryReferenceBack)
{
    ASSERT_EQ(0, login("pia", &user_));
    int before = references(kAmy);
    refuseNext("getdetails", 0xD1E0);
    EXPECT_EQ(4u, count(true));
    EXPECT_EQ(before, references(kAmy));
    EXPECT_EQ(nullptr, settRecord(user_)->privacyContacts);
    // The next count tries again.
    EXPECT_EQ(4u, count(true));
    EXPECT_EQ(2u, requests("getdetails").size());
    EXPECT_EQ(before + 1, references(kAmy));
}

// A refresh gives the privacy contacts back; one that is on the contact
// list too keeps its list use, so a subscription to it asks for nothing.
TEST_F(Privacy, ARefreshLeavesListedPrivacyContactsListed)
{
    ASSERT_EQ(0, login("pia", &user_));
    EXPECT_EQ(4u, count(true));
    ASSERT_EQ(0, TQRefreshContacts(user_));
    RKMM_HANDLE amy = 0;
    ASSERT_EQ(0, TQFindContactByID(user_, kAmy, &amy));
    mark();
    EXPECT_EQ(0, TQSubscribeToContact(amy));
    EXPECT_EQ(0u, requests("notify").size());
    TQReleaseContact(&amy);
}

TEST_F(Privacy, TheDefaultIsSentOnlyWhenItChanges)
{
    ASSERT_EQ(0, login("pia", &user_));
    int deny = 7;
    EXPECT_EQ(0, TQGetPrivacyDefaultDeny(user_, &deny));
    EXPECT_EQ(0, deny);
    EXPECT_EQ(0, TQSetPrivacyDefaultDeny(user_, 0));
    EXPECT_EQ(0u, requests("updateblocks").size());
    EXPECT_EQ(0, TQSetPrivacyDefaultDeny(user_, 1));
    auto sent = requests("updateblocks");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(6, 72, "1")));
    EXPECT_EQ(0, TQGetPrivacyDefaultDeny(user_, &deny));
    EXPECT_EQ(1, deny);
    EXPECT_EQ(0, TQSetPrivacyDefaultDeny(user_, 5));
    EXPECT_EQ(1u, requests("updateblocks").size());
    EXPECT_EQ(0, TQSetPrivacyDefaultDeny(user_, 0));
    EXPECT_EQ(2u, requests("updateblocks").size());

    // No stored default: allowing is what it means already.
    ASSERT_EQ(0, login("quin", &other_));
    EXPECT_EQ(0, TQSetPrivacyDefaultDeny(other_, 0));
    EXPECT_EQ(2u, requests("updateblocks").size());
    EXPECT_EQ(0, TQReleaseUser(&other_));

    // Locked privacy settings.
    ASSERT_EQ(0, login("vic", &other_));
    uint32_t can = 9;
    EXPECT_EQ(0, TQCanModifyPrivacy(other_, &can));
    EXPECT_EQ(0u, can);
    EXPECT_EQ(0xD11C, TQSetPrivacyDefaultDeny(other_, 0));
    EXPECT_EQ(0xD11C, TQCreatePrivacyDeniedEntry(other_, kBea, nullptr));
    EXPECT_EQ(0xD11C, TQRemovePrivacyDeniedEntry(other_, kBea));
    EXPECT_EQ(2u, requests("updateblocks").size());
}

TEST_F(Privacy, UsersAreAddedByNameOrContact)
{
    ASSERT_EQ(0, login("pia", &user_));
    EXPECT_EQ(2u, count(false));
    EXPECT_EQ(0, TQCreatePrivacyDeniedEntry(user_, "cn=new,o=quillet", "New One"));
    auto sent = requests("createblock");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(5, 160, "cn=new,o=quillet")));
    EXPECT_EQ(3u, count(false));
    EXPECT_EQ((Entry{0, "cn=new,o=quillet", "cn=new,o=quillet", 0}), entry(false, 1));

    // A name the user listed already; by contact.
    RKMM_HANDLE amy = 0;
    ASSERT_EQ(0, tqContactFindByDN(user_, kAmy, &amy));
    EXPECT_EQ(0xD127, TQAddPrivacyAllowedContact(user_, amy));
    EXPECT_EQ(0xD127, TQCreatePrivacyAllowedEntry(user_, "CN=BEA,o=quillet", nullptr));
    EXPECT_EQ(1u, requests("createblock").size());
    int before = references(kAmy);
    EXPECT_EQ(0, TQAddPrivacyDeniedContact(user_, amy));
    EXPECT_EQ(before + 1, references(kAmy));
    EXPECT_EQ(4u, count(false));

    // Refused: nothing changes.
    refuseNext("createblock", 0xD1E0);
    EXPECT_EQ(0xD1E0, TQCreatePrivacyDeniedEntry(user_, "cn=other,o=quillet", nullptr));
    EXPECT_EQ(4u, count(false));
    TQReleaseContact(&amy);

    // Only the user's own groups are looked at: a locked name is sent.
    ASSERT_EQ(0, login("quin", &other_));
    mark();
    EXPECT_EQ(0xD127, TQCreatePrivacyAllowedEntry(other_, "cn=dup,o=quillet", nullptr));
    EXPECT_EQ(0, TQCreatePrivacyAllowedEntry(other_, kBoss, nullptr));
    EXPECT_EQ(1u, requests("createblock").size());
    EXPECT_EQ(0xD101, TQCreatePrivacyAllowedEntry(other_, "", nullptr));
}

TEST_F(Privacy, UsersAreRemovedByNameOrContact)
{
    ASSERT_EQ(0, login("pia", &user_));
    EXPECT_EQ(4u, count(true));
    EXPECT_EQ(0, TQRemovePrivacyAllowedEntry(user_, "CN=BEA,O=QUILLET"));
    auto sent = requests("updateblocks");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(2, 73, kBea)));
    EXPECT_EQ(3u, count(true));
    EXPECT_EQ((Entry{0, kCid, kCid, 0}), entry(true, 1));

    // Only the user's own entries can go.
    EXPECT_EQ(0xD10E, TQRemovePrivacyAllowedEntry(user_, kBoss));
    EXPECT_EQ(0xD10E, TQRemovePrivacyDeniedEntry(user_, kBlocked));
    std::string longest(767, 'x'), tooLong(768, 'x');
    EXPECT_EQ(0xD10E, TQRemovePrivacyAllowedEntry(user_, longest.c_str()));
    EXPECT_EQ(0xD11D, TQRemovePrivacyAllowedEntry(user_, tooLong.c_str()));
    EXPECT_EQ(1u, requests("updateblocks").size());

    // By contact: its privacy reference goes with it.
    RKMM_HANDLE amy = 0;
    ASSERT_EQ(0, tqContactFindByDN(user_, kAmy, &amy));
    int before = references(kAmy);
    EXPECT_EQ(0, TQRemovePrivacyAllowedContact(user_, amy));
    EXPECT_EQ(before - 1, references(kAmy));
    EXPECT_EQ(2u, count(true));
    EXPECT_EQ(0xD10E, TQRemovePrivacyAllowedContact(user_, amy));
    TQReleaseContact(&amy);

    // A refused removal leaves the entry where it was, and its privacy
    // contact listed; the next removal sends it again.
    Entry spam = entry(false, 0);
    ASSERT_EQ(kSpam, spam.dn);
    refuseNext("updateblocks", 0xD1E0);
    EXPECT_EQ(0xD1E0, TQRemovePrivacyDeniedEntry(user_, kSpam));
    EXPECT_EQ(2u, count(false));
    EXPECT_EQ(spam, entry(false, 0));
    RKMM_HANDLE cid = 0;
    ASSERT_EQ(0, tqContactFindByDN(user_, kCid, &cid));
    before = references(kCid);
    refuseNext("updateblocks", 0xD1E0);
    EXPECT_EQ(0xD1E0, TQRemovePrivacyAllowedContact(user_, cid));
    EXPECT_EQ(2u, count(true));
    EXPECT_EQ(before, references(kCid));
    EXPECT_EQ(0, TQRemovePrivacyAllowedContact(user_, cid));
    EXPECT_EQ(1u, count(true));
    EXPECT_EQ(before - 1, references(kCid));
    TQReleaseContact(&cid);
    EXPECT_EQ(0, TQRemovePrivacyDeniedEntry(user_, kSpam));
    EXPECT_EQ(1u, count(false));
    sent = requests("updateblocks");
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back().has(settText(2, 75, kSpam)));
}

TEST_F(Privacy, EntriesTooLongForANameAreRefused)
{
    ASSERT_EQ(0, login("pia", &user_));
    std::string longName(800, 'y');
    TQ_USER *u = nullptr;
    ASSERT_EQ(0, tqUserLock(user_, &u));
    char *copy = nullptr;
    ASSERT_EQ(0, tqStrDup(&copy, longName.c_str(), 0));
    ASSERT_EQ(0, tqFieldAdd(&u->stored, 76, (uint32_t)longName.size() + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT));
    tqUserUnlock(user_);
    EXPECT_EQ(0xD11D, entry(false, 1).result);
    RKMM_HANDLE contact = 0;
    int locked = 0;
    EXPECT_EQ(0xD11D, TQGetPrivacyDeniedContact(user_, 1, &contact, &locked));
    EXPECT_EQ(0u, contact);
    EXPECT_EQ((Entry{0, kBlocked, kBlocked, 1}), entry(false, 2));
}

} // namespace
