// Contact-list changes through the exports, against the test server with
// the users of listchg-users.json: after each change the lookups, counts
// and membership show it, refusals send nothing, and the user's other
// sessions hear of it (event 137) and see it after a refresh.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../../../bench/benchlist.h"
#include "services/settingstest.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"

namespace {

std::string folderName(RKMM_HANDLE folder)
{
    char b[256] = "";
    EXPECT_EQ(0, TQGetFolderName(folder, b, sizeof b));
    return b;
}

std::vector<std::string> subFoldersOf(RKMM_HANDLE user)
{
    RKMM_HANDLE root = 0;
    EXPECT_EQ(0, TQGetRootFolder(user, &root));
    std::vector<std::string> out;
    uint32_t n = 0;
    EXPECT_EQ(0, TQGetSubFolderCount(root, &n));
    for (uint32_t i = 0; i < n; i++) {
        RKMM_HANDLE f = 0;
        EXPECT_EQ(0, TQGetSubFolder(root, i, &f));
        out.push_back(folderName(f));
        TQReleaseFolder(&f);
    }
    TQReleaseFolder(&root);
    return out;
}

uint32_t folderCount(RKMM_HANDLE user)
{
    uint32_t count = 0, limit = 0;
    EXPECT_EQ(0, TQGetFolderLimitInfo(user, &count, &limit));
    return count;
}

std::string nameOf(RKMM_HANDLE contact)
{
    char b[256] = "";
    EXPECT_EQ(0, TQGetContactDisplayName(contact, b, sizeof b));
    return b;
}

uint32_t contactCount(RKMM_HANDLE user)
{
    uint32_t count = 0, limit = 0;
    EXPECT_EQ(0, TQGetContactLimitInfo(user, &count, &limit));
    return count;
}

uint32_t inFolder(RKMM_HANDLE folder)
{
    uint32_t n = 0;
    EXPECT_EQ(0, TQGetFolderContactsCount(folder, 0, &n));
    return n;
}

class ListChanges : public SettingsTest {};

TEST_F(ListChanges, FoldersAreCreatedRenamedRestatedAndRemoved)
{
    SettEvents second;
    ASSERT_EQ(0, login("alice", &user_));
    ASSERT_EQ(0, login("alice", &other_, &second));
    RKMM_HANDLE root = 0, work = 0, made = 0;
    ASSERT_EQ(0, TQGetRootFolder(user_, &root));
    ASSERT_EQ(0, TQFindFolder(user_, "Work", &work));
    uint32_t before = folderCount(user_);

    // Refusals send nothing.
    struct Refusal {
        RKMM_HANDLE parent;
        std::string name;
        int result;
    } refusals[] = {
        {work, "Sub", 0xD10A},
        {root, "wORK", 0xD126},
        {root, "", 0xD101},
        {root, std::string(256, 'n'), 0xD11D},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.result, TQCreateFolder(r.parent, r.name.c_str(), -1, &made));
        EXPECT_EQ(0u, made);
    }
    EXPECT_EQ(0u, requests("createfolder").size());

    ASSERT_EQ(0, TQCreateFolder(root, "Projects", 3, &made));
    ASSERT_NE(0u, made);
    auto sent = requests("createfolder");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(0, 147, "0")));
    EXPECT_TRUE(sent[0].has(settText(0, 149, "3")));
    EXPECT_TRUE(sent[0].has(settText(0, 154, "Projects")));
    RKMM_HANDLE found = 0;
    EXPECT_EQ(0, TQFindFolder(user_, "projects", &found));
    EXPECT_EQ(made, found);
    TQReleaseFolder(&found);
    EXPECT_EQ(before + 1, folderCount(user_));
    EXPECT_EQ((std::vector<std::string>{"Work", "Friends", "Projects"}), subFoldersOf(user_));

    // Renaming: the same bytes send nothing; a name another folder has is
    // refused; the root has no record.
    mark();
    EXPECT_EQ(0, TQSetFolderName(made, "Projects"));
    EXPECT_EQ(0xD126, TQSetFolderName(made, "friends"));
    EXPECT_EQ(0xD118, TQSetFolderName(root, "Top"));
    EXPECT_EQ(0u, requests("updateitem").size());
    ASSERT_EQ(0, TQSetFolderName(made, "Plans"));
    EXPECT_EQ("Plans", folderName(made));
    EXPECT_EQ(0, TQFindFolder(user_, "Plans", &found));
    EXPECT_EQ(made, found);
    TQReleaseFolder(&found);
    sent = requests("updateitem");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(0, 154, "Projects")));
    EXPECT_TRUE(sent[0].has(settText(0, 154, "Plans")));
    EXPECT_TRUE(sent[0].has(settList(2, 126)));
    EXPECT_TRUE(sent[0].has(settList(5, 126)));
    // A refused rename leaves the folder and the stored record as they
    // were: a whole read of the list still has the old name.
    refuseNext("updateitem", 0xD1E0);
    EXPECT_EQ(0xD1E0, TQSetFolderName(made, "Refused"));
    EXPECT_EQ("Plans", folderName(made));
    EXPECT_EQ((std::vector<std::string>{"Work", "Friends", "Plans"}), subFoldersOf(user_));
    EXPECT_EQ(0xD118, TQFindFolder(user_, "Refused", &found));

    // Status: a record without one gets it; the same again sends nothing;
    // the root has none.
    mark();
    ASSERT_EQ(0, TQSetFolderStatus(made, 1));
    EXPECT_EQ(0, TQSetFolderStatus(made, 1));
    EXPECT_EQ(0xD101, TQSetFolderStatus(root, 1));
    int32_t status = 0;
    EXPECT_EQ(0, TQGetFolderStatus(made, &status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(1u, requests("updateattribs").size());

    // Removing Work: its contact goes on outside the list, name kept. A
    // conversation's subscription to it needs its own "notify" now.
    RKMM_HANDLE amy = 0;
    ASSERT_EQ(0, TQFindContactByName(user_, "Amy", &amy));
    ASSERT_EQ(0, TQSubscribeToContact(amy));
    mark();
    RKMM_HANDLE again = TQCopyContact(work);
    ASSERT_EQ(0, TQRemoveFolder(&work));
    EXPECT_EQ(0u, work);
    sent = requests("notify");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has("cn=amy,o=quillet"));
    // A refusal leaves the caller its handle.
    EXPECT_EQ(0xD1F2, TQRemoveFolder(&again));
    EXPECT_NE(0u, again);
    TQReleaseFolder(&again);
    EXPECT_EQ(0, TQIsContactAttached(amy));
    char name[64] = "";
    EXPECT_EQ(0, TQGetContactDisplayName(amy, name, sizeof name));
    EXPECT_STREQ("Amy", name);
    EXPECT_EQ(0xD118, TQFindFolder(user_, "Work", &found));
    EXPECT_EQ(0xD118, TQFindContactByName(user_, "Amy", &found));
    EXPECT_EQ(before, folderCount(user_));
    uint32_t contacts = 9, limit = 0;
    EXPECT_EQ(0, TQGetContactLimitInfo(user_, &contacts, &limit));
    EXPECT_EQ(1u, contacts);

    // The other session heard of each change and sees the list as it is.
    ASSERT_TRUE(second.waitFor(137, 4));
    {
        std::lock_guard<std::mutex> g(second.lock);
        for (uint32_t f : second.flags) EXPECT_EQ(1u, f);
    }
    EXPECT_EQ(0, events_.count(137));
    ASSERT_EQ(0, TQRefreshContacts(other_));
    EXPECT_EQ((std::vector<std::string>{"Friends", "Plans"}), subFoldersOf(other_));
    for (RKMM_HANDLE *h : {&root, &made}) TQReleaseFolder(h);
    TQReleaseContact(&amy);
}

TEST_F(ListChanges, ContactsAreCreatedAddedRemovedAndMoved)
{
    ASSERT_EQ(0, login("bea", &user_));
    RKMM_HANDLE team = 0, club = 0, bob = 0, amy = 0, cy = 0, found = 0;
    ASSERT_EQ(0, TQFindFolder(user_, "Team", &team));
    ASSERT_EQ(0, TQFindFolder(user_, "Club", &club));
    ASSERT_EQ(0, TQFindContactByName(user_, "Amy", &amy));
    uint32_t before = contactCount(user_);

    // The user itself, and a DN the folder holds, are refused unsent.
    EXPECT_EQ(0xD128, TQCreateFolderContact(team, "CN=BEA,o=quillet", &bob));
    EXPECT_EQ(0xD127, TQCreateFolderContact(team, "cn=AMY,o=quillet", &bob));
    EXPECT_EQ(0u, bob);
    EXPECT_EQ(0u, requests("createcontact").size());

    ASSERT_EQ(0, TQCreateFolderContact(team, "cn=bob,o=quillet", &bob));
    auto sent = requests("createcontact");
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(0, 155, "cn=bob,o=quillet")));
    EXPECT_EQ(1, TQIsContactAttached(bob));
    EXPECT_EQ(0, TQFindContactByID(user_, "cn=bob,o=quillet", &found));
    EXPECT_EQ(bob, found);
    TQReleaseContact(&found);
    EXPECT_EQ(before + 1, contactCount(user_));
    EXPECT_EQ(2u, inFolder(team));

    // A contact outside the list becomes the listed one, same handle.
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=cy,o=quillet", &cy));
    RKMM_HANDLE cyHandle = cy;
    ASSERT_EQ(0, TQAddFolderContactAndUpdate(club, &cy));
    EXPECT_EQ(cyHandle, cy);
    EXPECT_EQ(1, TQIsContactAttached(cy));
    // One already listed gives a new object; the old one stays listed.
    RKMM_HANDLE amy2 = amy;
    TQCopyContact(amy2);
    ASSERT_EQ(0, TQAddFolderContactAndUpdate(club, &amy2));
    EXPECT_NE(amy, amy2);
    EXPECT_EQ(1, TQIsContactAttached(amy));
    EXPECT_EQ(1, TQIsContactAttached(amy2));
    EXPECT_EQ(2u, inFolder(club));
    EXPECT_EQ(before + 3, contactCount(user_));

    // Moving: into a folder holding the DN is refused; within the folder
    // no names are checked; the plain move sends position -1.
    mark();
    EXPECT_EQ(0xD127, TQMoveFolderContact(club, amy));
    EXPECT_EQ(0u, requests("movecontact").size());
    ASSERT_EQ(0, TQMoveFolderContactToPosition(team, amy, 4));
    ASSERT_EQ(0, TQMoveFolderContact(club, bob));
    sent = requests("movecontact");
    ASSERT_EQ(2u, sent.size());
    EXPECT_TRUE(sent[0].has(settText(0, 149, "4")));
    EXPECT_TRUE(sent[1].has(settText(0, 149, "-1")));
    EXPECT_TRUE(sent[1].has(settList(2, 127)));
    EXPECT_EQ(1u, inFolder(team));
    EXPECT_EQ(3u, inFolder(club));

    // Removing: the contact goes on outside the list, name kept.
    ASSERT_EQ(0, TQRemoveFolderContact(club, bob));
    EXPECT_EQ(0, TQIsContactAttached(bob));
    EXPECT_EQ("cn=bob,o=quillet", nameOf(bob));
    EXPECT_EQ(0xD115, TQRemoveFolderContact(club, bob));
    EXPECT_EQ(2u, inFolder(club));
    EXPECT_EQ(before + 2, contactCount(user_));
    for (RKMM_HANDLE *h : {&bob, &amy, &amy2, &cy}) TQReleaseContact(h);
    for (RKMM_HANDLE *h : {&team, &club}) TQReleaseFolder(h);
}

TEST_F(ListChanges, ManyContactsGoInRequestsOfFifty)
{
    ASSERT_EQ(0, login("cal", &user_));
    RKMM_HANDLE group = 0, amy = 0;
    RKMM_HANDLE root = 0;
    ASSERT_EQ(0, TQGetRootFolder(user_, &root));
    ASSERT_EQ(0, TQCreateFolder(root, "Many", -1, &group));
    // 120 contacts outside the list, a null entry and one the folder
    // will already hold (left out of its request without error).
    std::vector<RKMM_HANDLE> contacts(122, 0);
    for (int i = 0; i < 120; i++)
        ASSERT_EQ(0, tqContactGetForDN(user_, ("cn=m" + std::to_string(i) + ",o=quillet").c_str(), &contacts[i]));
    ASSERT_EQ(0, TQCreateFolderContact(group, "cn=held,o=quillet", &amy));
    contacts[121] = amy;
    TQCopyContact(amy);
    mark();
    ASSERT_EQ(0, TQAddMultipleContacts(group, contacts.data(), (uint32_t)contacts.size()));
    auto sent = requests("createcontact");
    ASSERT_EQ(3u, sent.size());
    std::vector<int> items;
    for (const SettLogged &l : sent) items.push_back(l.count(settList(0, 132)));
    EXPECT_EQ((std::vector<int>{50, 50, 20}), items);
    for (int i = 0; i < 120; i++) EXPECT_EQ(1, TQIsContactAttached(contacts[i])) << i;
    EXPECT_EQ(amy, contacts[121]);
    EXPECT_EQ(121u, inFolder(group));
    for (RKMM_HANDLE &h : contacts)
        if (h) TQReleaseContact(&h);
    TQReleaseContact(&amy);
    TQReleaseFolder(&group);
    TQReleaseFolder(&root);
}

// A text of length 0 from the server holds no text: a stored name that is
// empty has nothing to compare with, and a "createcontact" result whose id
// is empty names no item.
TEST_F(ListChanges, EmptyServerTextsCountAsAbsent)
{
    ASSERT_EQ(0, login("dee", &user_));
    RKMM_HANDLE amy = 0, home = 0, made = 0;
    ASSERT_EQ(0, TQFindFolder(user_, "Home", &home));
    ASSERT_EQ(0, TQFindContactByID(user_, "cn=amy,o=quillet", &amy));
    EXPECT_EQ(0, TQSetContactDisplayName(amy, "Amy"));
    EXPECT_EQ(0u, requests("updateitem").size());
    uint32_t before = contactCount(user_);
    control(R"(set {"command":"createcontact","times":1,"fields":[{"tag":134,"type":15,"items":[)"
            R"({"tag":146,"type":10,"text":null},{"tag":153,"type":10,"text":"cn=zed,o=quillet"}]}]})");
    EXPECT_EQ(0xD117, TQCreateFolderContact(home, "cn=zed,o=quillet", &made));
    EXPECT_EQ(0u, made);
    EXPECT_EQ(before, contactCount(user_));
    TQReleaseContact(&amy);
    TQReleaseFolder(&home);
}

} // namespace

// Writers make progress under a storm of folder reads: threads read the
// whole list as a client's tree does, without pause, while this one
// renames a folder back and forth; every rename is answered and applied, and the
// server has each of them.
TEST_F(ListChanges, RenamesGoThroughAStormOfFolderReads)
{
    ASSERT_EQ(0, login("eve", &user_));
    RKMM_HANDLE folder = 0;
    ASSERT_EQ(0, TQFindFolder(user_, "Contacts", &folder));
    mark();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> walks{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++)
        readers.emplace_back([&] {
            while (!stop.load()) {
                benchReadList(user_);
                walks++;
            }
        });
    // Bounded: a writer that cannot get through ends the loop early, and
    // the count below tells.
    const int kWrites = 40;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::vector<int> results;
    while ((int)results.size() < kWrites && std::chrono::steady_clock::now() < until)
        results.push_back(TQSetFolderName(folder, results.size() % 2 ? "Contacts" : "People"));
    stop = true;
    for (std::thread &r : readers) r.join();
    EXPECT_EQ(std::vector<int>(kWrites, 0), results);
    EXPECT_GT(walks.load(), 0u);
    EXPECT_EQ("Contacts", folderName(folder));
    EXPECT_EQ((size_t)kWrites, requests("updateitem").size());
    TQReleaseFolder(&folder);
}
