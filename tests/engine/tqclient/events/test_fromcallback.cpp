// Requests made from inside the event callback, on the listener thread that
// alone could read their replies, against the test server with the user
// and room of callback-users.json. A request whose reply the export needs
// fails there with 0xD10A, goes nowhere and changes nothing; one whose
// answer nothing waits for goes out without waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "platform/tqos.h"
#include "toolkit/rkio.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqtestlogin.h"
#include "tqtestsrv.h"

namespace {

const char kWork[] = "fromcallback-work";

// Runs one call inside the callback of the next event 101.
struct Inside {
    std::mutex lock;
    std::function<int()> call;
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
};

int TQCALLBACK onEvent(RKMM_HANDLE, uint32_t code, uintptr_t data)
{
    Inside *in = reinterpret_cast<Inside *>(data);
    if (code != 101) return 0;
    std::function<int()> call;
    {
        std::lock_guard<std::mutex> g(in->lock);
        call.swap(in->call);
    }
    if (call) {
        in->result = call();
        in->done = true;
    }
    return 0;
}

std::string text(int (*get)(RKMM_HANDLE, void *, uint32_t), RKMM_HANDLE h)
{
    char b[256] = "";
    get(h, b, sizeof b);
    return b;
}

class FromCallback : public TqTestSrvTest {
protected:
    void SetUp() override
    {
        TqTestSrvTest::SetUp();
        if (!attached()) return;
        RkioCreateDirectory(kWork);
        ASSERT_EQ(0, logIn("cara", "cara", onEvent, &inside_, &user_));
        session_ = newestSession();
        ASSERT_EQ(0, TQGetRootFolder(user_, &root_));
        ASSERT_EQ(0, TQFindFolder(user_, "Work", &work_));
        ASSERT_EQ(0, TQFindFolder(user_, "Friends", &friends_));
        ASSERT_EQ(0, TQFindContactByName(user_, "Amy", &amy_));
        ASSERT_EQ(0, tqContactGetForDN(user_, "cn=zed,o=quillet", &zed_));
        // A file named for sending, and a message in a conference that
        // the server does not know yet.
        std::string path = std::string(kWork) + "/offer.txt";
        std::ofstream(path) << "offered from the callback";
        ASSERT_EQ(0, TQCreateConference(user_, &conference_));
        ASSERT_EQ(0, TQAddConferenceRecipient(conference_, "cn=dan,o=quillet", nullptr));
        ASSERT_EQ(0, TQCreateFile(conference_, &file_));
        ASSERT_EQ(0, TQSetFilename(file_, path.c_str()));
        ASSERT_EQ(0, TQCreateMessage(conference_, &message_));
        ASSERT_EQ(0, TQSetMessageTextAndType(message_, "hello", nullptr, 0));
        ASSERT_EQ(0, TQCreateChat(user_, "Lounge", &chat_));
    }
    void TearDown() override
    {
        for (RKMM_HANDLE *h : {&amy_, &zed_}) TQReleaseContact(h);
        for (RKMM_HANDLE *h : {&root_, &work_, &friends_}) TQReleaseFolder(h);
        TQReleaseFile(&file_);
        TQReleaseMessage(&message_);
        TQReleaseConference(&conference_);
        TQReleaseChat(&chat_);
        if (user_) { EXPECT_EQ(0, TQReleaseUser(&user_)); }
        TqTestSrvTest::TearDown();
    }

    // What the exports below could change, read from this thread.
    std::string model()
    {
        std::string out;
        uint32_t n = 0;
        TQGetSubFolderCount(root_, &n);
        for (uint32_t i = 0; i < n; i++) {
            RKMM_HANDLE f = 0;
            TQGetSubFolder(root_, i, &f);
            int32_t seq = 0;
            uint32_t count = 0;
            TQGetFolderSequence(f, &seq);
            TQGetFolderContactsCount(f, 0, &count);
            out += text(TQGetFolderName, f) + "@" + std::to_string(seq) + "[";
            for (uint32_t k = 0; k < count; k++) {
                RKMM_HANDLE c = 0;
                TQGetFolderContact(f, k, &c);
                TQGetContactSequence(c, &seq);
                out += text(TQGetContactDN, c) + "@" + std::to_string(seq) + " ";
                TQReleaseContact(&c);
            }
            out += "] ";
            TQReleaseFolder(&f);
        }
        TQGetClientSettingCount(user_, &n);
        for (uint32_t i = 0; i < n; i++) {
            char name[64] = "", value[64] = "";
            TQGetIndexedClientSetting(user_, i, name, sizeof name, value, sizeof value);
            out += std::string(name) + "=" + value + " ";
        }
        uint16_t status = 0;
        TQGetFileStatus(file_, &status);
        out += "file " + std::to_string(status) + " conference " + std::to_string(TQIsConferenceInstantiated(conference_));
        out += " zed " + std::to_string(TQIsContactAttached(zed_));
        return out;
    }

    // Runs the call inside the callback; its result.
    int insideCallback(std::function<int()> call)
    {
        inside_.done = false;
        {
            std::lock_guard<std::mutex> g(inside_.lock);
            inside_.call = std::move(call);
        }
        control("push " + std::to_string(session_) +
                " [{\"tag\":6012,\"type\":8,\"value\":101},{\"tag\":6021,\"type\":10,\"text\":\"cn=amy,o=quillet\"}]");
        for (int i = 0; i < 1000 && !inside_.done; i++) tqOsSleep(10);
        EXPECT_TRUE(inside_.done.load());
        return inside_.result.load();
    }

    Inside inside_;
    int session_ = 0;
    RKMM_HANDLE user_ = 0, root_ = 0, work_ = 0, friends_ = 0, amy_ = 0, zed_ = 0;
    RKMM_HANDLE conference_ = 0, file_ = 0, message_ = 0, chat_ = 0;
};

} // namespace

TEST_F(FromCallback, RequestsThatNeedTheirReplyChangeNothing)
{
    RKMM_HANDLE made = 0, joined = 0;
    struct Case {
        const char *name;
        const char *command; // sent by the export outside the callback
        std::function<int()> call;
    } cases[] = {
        {"refresh settings", "getclientsettings", [&] { return TQRefreshClientSettings(user_); }},
        {"create folder", "createfolder", [&] { return TQCreateFolder(root_, "Projects", -1, &made); }},
        {"create contact", "createcontact", [&] { return TQCreateFolderContact(friends_, "cn=bob,o=quillet", &made); }},
        {"add contact", "createcontact", [&] { return TQAddFolderContact(friends_, zed_); }},
        {"remove folder", "deletecontact",
         [&] {
             RKMM_HANDLE copy = friends_;
             return TQRemoveFolder(&copy);
         }},
        {"remove contact", "deletecontact", [&] { return TQRemoveFolderContact(work_, amy_); }},
        {"move contact", "movecontact", [&] { return TQMoveFolderContact(friends_, amy_); }},
        {"contact position", "updatesequence", [&] { return TQSetContactSequence(amy_, 5); }},
        {"folder position", "updatesequence", [&] { return TQSetFolderSequence(friends_, 1); }},
        {"send file", "sendfile", [&] { return TQSendFile(file_); }},
        {"message in a new conference", "createconf", [&] { return TQSendMessage(message_); }},
        {"join chat", "joinchat", [&] { return TQJoinChat(chat_, nullptr, &joined); }},
        {"chat password", "chatpassword", [&] { return TQSetChatPassword(chat_, nullptr, "secret"); }},
        {"refresh contacts", "getcontacts", [&] { return TQRefreshContacts(user_); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string before = model();
        mark();
        EXPECT_EQ(0xD10A, insideCallback(c.call));
        EXPECT_EQ(0u, made);
        EXPECT_EQ(0u, joined);
        EXPECT_TRUE(logged(c.command).empty());
        EXPECT_EQ(before, model());
    }
    // Nothing went out for the message or the file either.
    EXPECT_TRUE(logged("sendmessage").empty());
    int required = -1;
    EXPECT_EQ(0, TQIsChatPasswordRequired(chat_, &required));
    EXPECT_EQ(0, required);
}

// A presence read that needs the server's answer asks nothing from inside
// the callback: the details read as empty there, and are fetched outside.
TEST_F(FromCallback, DetailReadsAskNothingInsideIt)
{
    mark();
    char name[64] = "x";
    EXPECT_EQ(0, insideCallback([&] { return TQGetContactFullName(amy_, name, sizeof name); }));
    EXPECT_STREQ("", name);
    EXPECT_TRUE(logged("getdetails").empty());
    EXPECT_EQ(0, TQGetContactFullName(amy_, name, sizeof name));
    EXPECT_EQ(1u, logged("getdetails").size());
}

// The session goes on: outside the callback the same exports wait for
// their replies and take them in.
TEST_F(FromCallback, TheSameExportsWorkOutsideIt)
{
    EXPECT_EQ(0, TQSendMessage(message_));
    EXPECT_EQ(1, TQIsConferenceInstantiated(conference_));
    EXPECT_EQ(1u, logged("sendmessage").size());
    uint32_t count = 0;
    EXPECT_EQ(0, TQRefreshClientSettings(user_));
    EXPECT_EQ(0, TQGetClientSettingCount(user_, &count));
    EXPECT_EQ(2u, count);
}

// A request whose answer nothing waits for goes out from inside the
// callback without waiting: a live conference's message.
TEST_F(FromCallback, AMessageInALiveConferenceGoesOut)
{
    ASSERT_EQ(0, TQSendMessage(message_));
    mark();
    EXPECT_EQ(0, insideCallback([&] { return TQSendMessage(message_); }));
    for (int i = 0; i < 500 && logged("sendmessage").empty(); i++) tqOsSleep(10);
    EXPECT_EQ(1u, logged("sendmessage").size());
}
