// History records through the exports: file names in both text encodings,
// the events 125 to 127 handed to the user's callback with the file and
// their answers, the unwritten-message flag, recipients and references.
// No server: the callback is the user's own, set as a login would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/rkio.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/services/tqhist.h"
#include "tqclient/cmsgpres/session/tquser.h"

namespace {

// A UTF-8 text as an API text of the current encoding, and back.
struct ApiText {
    std::string utf8;
    std::vector<TQWCHAR> wide;
    explicit ApiText(const std::string &text) : utf8(text), wide(text.size() + 1)
    {
        UTF8ToUnicode(utf8.c_str(), wide.data());
    }
    const void *get(uint16_t encoding) const
    {
        return encoding ? static_cast<const void *>(wide.data()) : static_cast<const void *>(utf8.c_str());
    }
};

std::string fromApi(const void *buffer, uint16_t encoding)
{
    if (!encoding) return static_cast<const char *>(buffer);
    std::vector<char> out(4096);
    UnicodeToUTF8(static_cast<const TQWCHAR *>(buffer), out.data());
    return out.data();
}

std::string fromWide(const TQWCHAR *text)
{
    if (!text) return "<null>";
    std::vector<char> out(4096);
    UnicodeToUTF8(text, out.data());
    return out.data();
}

std::u16string wide(const char *ascii) { return std::u16string(ascii, ascii + strlen(ascii)); }
const TQWCHAR *w(const std::u16string &s) { return reinterpret_cast<const TQWCHAR *>(s.c_str()); }

// What the callback saw and how it answers.
struct Seen {
    std::vector<uint32_t> codes;
    std::vector<RKMM_HANDLE> files;
    std::string message; // 125: the pending message as the callback read it
    int answer = 0;
    RKMM_HANDLE kept = 0; // an event the callback holds on to, when asked
    bool keep = false;
};

int TQCALLBACK onEvent(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    Seen *seen = reinterpret_cast<Seen *>(data);
    seen->codes.push_back(code);
    RKMM_HANDLE file = 0;
    EXPECT_EQ(0, TQGetEventHistoryFile(event, &file));
    seen->files.push_back(file);
    if (code == 125) {
        const TQWCHAR *name, *text, *fileName, *fileId, *fileSize, *fileHash;
        uint32_t type = 0;
        double time = 0;
        EXPECT_EQ(0, TQHistoryFileGetMessageData(file, &name, &text, &type, &time, &fileName, &fileId, &fileSize,
                                                 &fileHash));
        seen->message = fromWide(name) + "|" + fromWide(text) + "|" + std::to_string(type) + "|" +
                        std::to_string(time) + "|" + fromWide(fileName) + "|" + fromWide(fileId) + "|" +
                        fromWide(fileSize) + "|" + fromWide(fileHash);
    }
    TQReleaseHistoryFile(&file);
    if (seen->keep) { EXPECT_EQ(0, TQCopyEvent(event, &seen->kept)); }
    return seen->answer;
}

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQSetTextEncoding(0);
        ASSERT_EQ(0, TQInitialize());
        started_ = true;
        ASSERT_EQ(0, TQCreateUser(&user_));
    }
    void TearDown() override
    {
        tqMemSeams.refuse = nullptr;
        if (history_) { EXPECT_EQ(0, TQDeinitializeHistory(&history_)); }
        if (user_) { EXPECT_EQ(0, TQReleaseUser(&user_)); }
        TQSetTextEncoding(0);
        if (started_) TQDeInitialize();
    }
    // The callback a login registers.
    void listen()
    {
        TQ_USER *u = nullptr;
        ASSERT_EQ(0, tqUserLock(user_, &u));
        u->callback = onEvent;
        u->callbackData = reinterpret_cast<uintptr_t>(&seen_);
        tqUserUnlock(user_);
    }
    RKMM_HANDLE open(const char *name, const char *id, uint16_t type)
    {
        RKMM_HANDLE file = 0;
        EXPECT_EQ(0, TQHistoryCreateFile(history_, name, id, type, &file));
        return file;
    }
    std::string fileName(RKMM_HANDLE file)
    {
        char b[1200];
        EXPECT_EQ(0, TQHistoryFileGetFileName(file, b, sizeof b));
        return b;
    }
    int addMessage(RKMM_HANDLE file, const char *text)
    {
        std::u16string n = wide("ann"), t = wide(text), id = wide("f1");
        return TQHistoryFileAddMessage(file, w(n), w(t), 7, 45000.5, nullptr, w(id), nullptr, nullptr);
    }

    bool started_ = false;
    RKMM_HANDLE user_ = 0, history_ = 0;
    Seen seen_;
};

TEST_F(History, FileNamesInBothEncodings)
{
    struct Case {
        uint16_t type;
        const char *name, *identifier;
        const char *utf8, *utf16; // the file name in each encoding (the hash differs beyond ASCII)
    } cases[] = {
        {2, "Room", "x", "Chat_Room.hst", nullptr},
        {3, "whoever", "y", "Broadcasts_Sent.hst", nullptr},
        {1, "ann", "A", "Conv_ann_65.hst", nullptr},
        {4, "ann", "A", "Broadcasts_ann_65.hst", nullptr},
        // An empty identifier hashes to 0; the hash is over bytes or units.
        {1, "ann", "", "Conv_ann_0.hst", nullptr},
        {1, "ann", "\xC3\xA9", "Conv_ann_12791974.hst", "Conv_ann_233.hst"},
        {1, "ann", "cn=ann,o=quillet", "Conv_ann_938354025.hst", nullptr},
        // Other types are named as conversations.
        {9, "ann", "A", "Conv_ann.hst", nullptr},
        // Names that would leave the folder or are no valid file names.
        {2, "a/b\\c:d*e?f\"g<h>i|j", "x", "Chat_a_b_c_d_e_f_g_h_i_j.hst", nullptr},
        {2, "..\\..\\evil", "x", "Chat_.._.._evil.hst", nullptr},
        {2, "..", "x", "Chat___.hst", nullptr},
        // The same written as over-long UTF-8 forms of "\\", "/" and ".".
        {2, "..\xC1\x9C..\xC0\xAF" "evil\xC0\xAE", "x", "Chat_.._.._evil_.hst", nullptr},
        {2, "room. . ", "x", "Chat_room____.hst", nullptr},
        {2, "tab\there\x7f", "x", "Chat_tab_here_.hst", nullptr},
        // Everything else stays, so that existing files are found.
        {2, "Caf\xC3\xA9 \xE2\x98\x83 .x", "x", "Chat_Caf\xC3\xA9 \xE2\x98\x83 .x.hst", nullptr},
    };
    for (uint16_t encoding : {0, 1}) {
        ASSERT_EQ(0, TQSetTextEncoding(encoding));
        ApiText folder("hist"), sub("me");
        ASSERT_EQ(0, TQInitializeHistory(user_, folder.get(encoding), sub.get(encoding), &history_));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " encoding " + std::to_string(encoding));
            ApiText name(c.name), id(c.identifier);
            RKMM_HANDLE file = 0;
            ASSERT_EQ(0, TQHistoryOpenFileUser(history_, name.get(encoding), id.get(encoding), c.type, &file));
            TQWCHAR buffer[1200];
            ASSERT_EQ(0, TQHistoryFileGetFileName(file, buffer, 1200));
            std::string expected = encoding && c.utf16 ? c.utf16 : c.utf8;
            EXPECT_EQ("hist\\me\\" + expected, fromApi(buffer, encoding));
            uint16_t type = 0;
            EXPECT_EQ(0, TQHistoryFileGetType(file, &type));
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(0, TQReleaseHistoryFile(&file));
            EXPECT_EQ(0u, file);
        }
        // A name of 1024 bytes as UTF-8 is refused; type 0 too.
        std::string big;
        for (int i = 0; i < 512; i++) big += "\xC3\xA9";
        ApiText tooLong(big), ok("ok");
        RKMM_HANDLE file = 9;
        EXPECT_EQ(0xD11D, TQHistoryCreateFile(history_, tooLong.get(encoding), ok.get(encoding), 1, &file));
        EXPECT_EQ(0u, file);
        EXPECT_EQ(0xD101, TQHistoryCreateFile(history_, ok.get(encoding), ok.get(encoding), 0, &file));
        EXPECT_EQ(0xD101, TQHistoryCreateFile(history_, ok.get(encoding), nullptr, 1, &file));
        EXPECT_EQ(0, TQDeinitializeHistory(&history_));
        EXPECT_EQ(0u, history_);
    }
}

TEST_F(History, FolderAndBroadcastNames)
{
    ASSERT_EQ(0, TQInitializeHistory(user_, "Conv_dir", "me", &history_));
    char b[64];
    // The folder needs its length and a terminator.
    EXPECT_EQ(0xD11D, TQHistoryGetPath(history_, b, 11));
    ASSERT_EQ(0, TQHistoryGetPath(history_, b, 12));
    EXPECT_STREQ("Conv_dir\\me", b);
    RKMM_HANDLE conv = open("ann", "A", 1), chat = open("Room", "A", 2);
    // The partner's received broadcasts: only the file's own prefix changes.
    ASSERT_EQ(0, TQHistoryFileGetBroadcastFileName(conv, b, sizeof b));
    EXPECT_STREQ("Conv_dir\\me\\Broadcasts_ann_65.hst", b);
    EXPECT_EQ(0xD101, TQHistoryFileGetBroadcastFileName(chat, b, sizeof b));
    EXPECT_EQ(0xD11D, TQHistoryFileGetFileName(conv, b, 20));
    // The conference id: empty until one is given.
    ASSERT_EQ(0, TQHistoryFileGetConferenceId(conv, b, sizeof b));
    EXPECT_STREQ("", b);
    ASSERT_EQ(0, TQHistoryFileAddConferenceId(conv, "{1-2}"));
    ASSERT_EQ(0, TQHistoryFileGetConferenceId(conv, b, sizeof b));
    EXPECT_STREQ("{1-2}", b);
    uint32_t flag = 7;
    EXPECT_EQ(0, TQHistoryFileGetSystemBroadcast(chat, &flag));
    EXPECT_EQ(0u, flag);
    EXPECT_EQ(0, TQHistoryFileSetSystemBroadcast(chat));
    EXPECT_EQ(0, TQHistoryFileGetSystemBroadcast(chat, &flag));
    EXPECT_EQ(1u, flag);
    // A new folder names the files made after it.
    ASSERT_EQ(0, TQHistorySetPath(history_, "other", "me"));
    RKMM_HANDLE later = open("Room", "A", 2);
    EXPECT_EQ("other\\me\\Chat_Room.hst", fileName(later));
    EXPECT_EQ("Conv_dir\\me\\Chat_Room.hst", fileName(chat));
    for (RKMM_HANDLE *h : {&conv, &chat, &later}) EXPECT_EQ(0, TQReleaseHistoryFile(h));
}

TEST_F(History, SentBroadcastsFileInAFolderOfAnyName)
{
    // A folder named beyond ASCII, made here and asked through the engine.
    const std::string folder = "hist-\xC3\xAF\xE2\x98\x83";
    for (uint16_t encoding : {0, 1}) {
        SCOPED_TRACE(encoding);
        ASSERT_EQ(0, TQSetTextEncoding(encoding));
        ApiText dir(folder), sub("sent");
        ASSERT_EQ(0, TQInitializeHistory(user_, dir.get(encoding), sub.get(encoding), &history_));
        std::string marked = RKIO_WIDE_MARKER + folder, path = marked + "\\sent\\Broadcasts_Sent.hst";
        uint32_t exists = 7;
        EXPECT_EQ(0x8209, TQHistorySentBroadcastExists(history_, &exists));
        EXPECT_EQ(0u, exists);
        RkioCreateDirectory(marked.c_str());
        RkioCreateDirectory((marked + "\\sent").c_str());
        RKIO_FILE file{};
        ASSERT_EQ(0, RkioOpen(path.c_str(), RKIO_CREATE, &file, 0));
        RkioClose(&file);
        EXPECT_EQ(0, TQHistorySentBroadcastExists(history_, &exists));
        EXPECT_EQ(1u, exists);
        RkioDelete(path.c_str());
        EXPECT_EQ(0, TQDeinitializeHistory(&history_));
    }
}

TEST_F(History, EventsCarryTheFileAndReturnTheAnswer)
{
    listen();
    ASSERT_EQ(0, TQInitializeHistory(user_, "h", "me", &history_));
    RKMM_HANDLE file = open("ann", "A", 1);
    // Nothing to write yet: no event.
    EXPECT_EQ(0, TQHistoryFileClose(file));
    EXPECT_TRUE(seen_.codes.empty());

    // An accepted message leaves the file with something to write, which
    // the callback read while the event ran.
    ASSERT_EQ(0, addMessage(file, "hello"));
    EXPECT_EQ("ann|hello|7|45000.500000||f1||", seen_.message);
    // A refused one is the call's result; the earlier one still waits.
    seen_.answer = 0x55;
    EXPECT_EQ(0x55, addMessage(file, "again"));
    EXPECT_EQ("ann|again|7|45000.500000||f1||", seen_.message);
    // A refused close keeps it unwritten; an accepted one clears it.
    EXPECT_EQ(0x55, TQHistoryFileClose(file));
    seen_.answer = 0;
    EXPECT_EQ(0, TQHistoryFileClose(file));
    EXPECT_EQ(0, TQHistoryFileClose(file));
    seen_.answer = 3;
    EXPECT_EQ(3, TQHistoryFileLoad(file));
    EXPECT_EQ((std::vector<uint32_t>{125, 125, 126, 126, 127}), seen_.codes);
    for (RKMM_HANDLE f : seen_.files) EXPECT_EQ(file, f);

    // The message stays readable after the event.
    const TQWCHAR *text = nullptr;
    EXPECT_EQ(0, TQHistoryFileGetMessageData(file, nullptr, &text, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr));
    EXPECT_EQ("again", fromWide(text));
    std::u16string n = wide("ann");
    EXPECT_EQ(0xD101, TQHistoryFileAddMessage(file, w(n), nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, TQReleaseHistoryFile(&file));
}

TEST_F(History, WithoutACallbackMessagesAreAccepted)
{
    ASSERT_EQ(0, TQInitializeHistory(user_, "h", "me", &history_));
    RKMM_HANDLE file = open("Room", "A", 2);
    const TQWCHAR *text = nullptr;
    EXPECT_EQ(0xD118, TQHistoryFileGetMessageData(file, nullptr, &text, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr));
    EXPECT_EQ(0, addMessage(file, "x"));
    EXPECT_EQ(0, TQHistoryFileClose(file));
    EXPECT_EQ(0, TQHistoryFileLoad(file));
    EXPECT_EQ(0, TQReleaseHistoryFile(&file));
}

TEST_F(History, AFileHeldByAnEventOutlivesItsRelease)
{
    listen();
    ASSERT_EQ(0, TQInitializeHistory(user_, "h", "me", &history_));
    RKMM_HANDLE file = open("ann", "A", 1);
    seen_.keep = true;
    ASSERT_EQ(0, TQHistoryFileLoad(file));
    ASSERT_NE(0u, seen_.kept);
    EXPECT_EQ(0, TQReleaseHistoryFile(&file));
    // The event's reference keeps the record whole.
    RKMM_HANDLE held = 0;
    ASSERT_EQ(0, TQGetEventHistoryFile(seen_.kept, &held));
    EXPECT_EQ("h\\me\\Conv_ann_65.hst", fileName(held));
    EXPECT_EQ(0, TQReleaseHistoryFile(&held));
    // The last reference goes with the event (the leak check sees the rest).
    EXPECT_EQ(0, TQReleaseEvent(&seen_.kept));
}

TEST_F(History, RecipientsHoldTheirContacts)
{
    ASSERT_EQ(0, TQInitializeHistory(user_, "h", "me", &history_));
    RKMM_HANDLE file = open("Room", "A", 2), contact = 0, got = 0;
    ASSERT_EQ(0, tqContactGetForDN(user_, "cn=ann,o=quillet", &contact));
    ASSERT_EQ(0, TQHistoryFileAddRecipient(file, contact));
    EXPECT_EQ(0xD101, TQHistoryFileAddRecipient(file, 0));
    uint16_t count = 0;
    EXPECT_EQ(0, TQHistoryFileGetRecipientCount(file, &count));
    EXPECT_EQ(1, count);
    ASSERT_EQ(0, TQHistoryFileGetRecipient(file, 0, &got));
    EXPECT_EQ(contact, got);
    EXPECT_EQ(0, TQReleaseContact(&got));
    // Past the count.
    got = 5;
    EXPECT_EQ(0xD116, TQHistoryFileGetRecipient(file, 1, &got));
    EXPECT_EQ(0u, got);
    // The file's reference keeps the contact after the caller's goes, and
    // goes with the file.
    EXPECT_EQ(0, TQReleaseContact(&contact));
    EXPECT_EQ(0, tqContactFindByDN(user_, "cn=ann,o=quillet", &got));
    EXPECT_EQ(0, TQReleaseContact(&got));
    EXPECT_EQ(0, TQReleaseHistoryFile(&file));
    EXPECT_EQ(0xD118, tqContactFindByDN(user_, "cn=ann,o=quillet", &got));
}

// Every allocation that fails while a file is made ends the call with an
// error and no record.
int g_allowed = 0;
bool refuseAfter(size_t) { return g_allowed-- <= 0; }

TEST_F(History, AFailedAllocationMakesNoRecord)
{
    ASSERT_EQ(0, TQInitializeHistory(user_, "h", "me", &history_));
    for (int allowed = 0;; allowed++) {
        SCOPED_TRACE(allowed);
        g_allowed = allowed;
        RKMM_HANDLE file = 9;
        tqMemSeams.refuse = refuseAfter;
        int r = TQHistoryCreateFile(history_, "ann", "A", 1, &file);
        tqMemSeams.refuse = nullptr;
        if (!r) {
            EXPECT_EQ("h\\me\\Conv_ann_65.hst", fileName(file));
            EXPECT_EQ(0, TQReleaseHistoryFile(&file));
            break;
        }
        EXPECT_EQ(0xAB01, r);
        EXPECT_EQ(0u, file);
        ASSERT_LT(allowed, 50);
    }
}

} // namespace
