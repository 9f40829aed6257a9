// The history store's add and save events on stand-in file objects, and the
// loader's worker posting a file to a window of the test: files written by
// the test itself (not by the code under test), damaged, locked and large.
#include "util/clutiltest.h"

#include "core/clientseams.h"
#include "historyfakes.h"
#include "history/historyfiles.h"
#include "history/historyloader.h"
#include "history/historyscan.h"
#include "history/historystore.h"
#include "history/historyxmlmgr.h"
#include "util/xmlfile.h"
#include "conversation/fulltextwnd.h"
#include "settings/prefsstore.h"
#include "wbclient.h"
#include "util/postpayload.h"
#include "winbench.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace hst {

using clt::Str;
using clt::TempFolder;
using hft::FakeHistoryFile;

DATE Noon(WORD day)
{
    SYSTEMTIME st = {};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = day;
    st.wHour = 12;
    DATE date = 0;
    SystemTimeToVariantTime(&st, &date);
    return date;
}

// A history file as another program would write it: sessions of messages
// "s<session>m<index>" from Ann, in UTC times.
std::string GoldenFile(const std::vector<int> &sessions, const char *recipients = nullptr)
{
    std::string x = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n";
    for (size_t s = 0; s < sessions.size(); s++) {
        x += "\t\t\t<session id=\"c" + std::to_string(s) + "\">\r\n";
        if (recipients)
            x += std::string("\t\t\t\t<recipients>") + recipients + "</recipients>\r\n";
        x += "\t\t\t\t<messages>\r\n";
        for (int m = 0; m < sessions[s]; m++)
            x += "\t\t\t\t\t<message><type>0</type><sender>Ann</sender><time>2024-03-13T12:00:00Z</time><text>s" +
                 std::to_string(s) + "m" + std::to_string(m) + "</text></message>\r\n";
        x += "\t\t\t\t</messages>\r\n\t\t\t</session>\r\n";
    }
    return x + "\t\t</history>\r\n\t</Quillet>\r\n</Ostrel>\r\n";
}

// ---- the store -----------------------------------------------------------------

class HistoryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll", {{342, L"Moved: %s %s"},
                                                                   {344, L"(read)"},
                                                                   {345, L"(written)"}}));
        wb::InstallClientSeams();
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
    }
    void TearDown() override
    {
        g_historyFiles.CloseAll();
        wb::StopAnsweringBoxes();
        wb::RestoreClientSeams();
        wb::DropResourceLibrary();
    }

    // A file object of the folder with a pending message; it lives until
    // after TearDown has emptied the registry.
    FakeHistoryFile *File(const wchar_t *name, const wchar_t *text)
    {
        files.emplace_back(new FakeHistoryFile);
        FakeHistoryFile *f = files.back().get();
        f->fileName = dir.file(name);
        f->message.sender = L"Ann";
        f->message.text = text;
        f->message.time = Noon(13);
        return f;
    }
    // The texts of the file, session by session ("|" between sessions).
    std::wstring Texts(const wchar_t *name)
    {
        CHistoryXmlMgr doc;
        if (!doc.LoadFile(dir.file(name).c_str()))
            return L"(unreadable)";
        std::wstring out;
        long sessions = doc.GetSessionCount();
        for (long s = 0; s < sessions; s++) {
            if (s)
                out += L"|";
            long n = doc.FindMessages(s);
            for (long i = 0; i < n; i++) {
                HistoryEntry e;
                if (doc.ReadEntry(i, true, e))
                    out += (i ? L"," : L"") + Str(e.text);
            }
        }
        return out;
    }

    TempFolder dir;
    std::vector<std::unique_ptr<FakeHistoryFile>> files;
};

TEST_F(HistoryStore, MessagesOfOneFileObjectGoToOneSession)
{
    dir.write(L"Conv_ann_1.hst", GoldenFile({1}));
    auto file = File(L"Conv_ann_1.hst", L"one");
    EXPECT_EQ(1, HandleHistoryAddMessage(file));
    file->message.text = L"two";
    EXPECT_EQ(1, HandleHistoryAddMessage(file));
    EXPECT_EQ(1, g_historyFiles.GetCount());
    EXPECT_EQ(L"s0m0", Texts(L"Conv_ann_1.hst")) << "nothing reaches the disk before the save event";
    EXPECT_EQ(0, SaveOpenHistoryFile(file));
    EXPECT_EQ(L"s0m0|one,two", Texts(L"Conv_ann_1.hst"));

    // Another object for the same engine record finds the same document.
    auto same = File(L"Conv_ann_1.hst", L"three");
    same->record = file;
    EXPECT_EQ(1, HandleHistoryAddMessage(same));
    EXPECT_EQ(1, g_historyFiles.GetCount());
    EXPECT_EQ(0, SaveOpenHistoryFile(same));
    EXPECT_EQ(L"s0m0|one,two,three", Texts(L"Conv_ann_1.hst"));
    EXPECT_TRUE(wb::Boxes().empty());

    // After the registry closes, the next message opens a new session.
    g_historyFiles.CloseAll();
    file->message.text = L"four";
    EXPECT_EQ(1, HandleHistoryAddMessage(file));
    EXPECT_EQ(0, SaveOpenHistoryFile(file));
    EXPECT_EQ(L"s0m0|one,two,three|four", Texts(L"Conv_ann_1.hst"));
    EXPECT_EQ(1u, file->refs) << "the registry holds one reference";
    g_historyFiles.CloseAll();
    EXPECT_EQ(0u, file->refs);
}

// The file loaded whole and saved by the full path: what the in-place
// addition must have written byte for byte.
std::string Rewritten(const std::wstring &path, const std::wstring &copy)
{
    CHistoryXmlMgr doc;
    if (!doc.LoadFile(path.c_str()) || FAILED(doc.Save(copy.c_str())))
        return "(unreadable)";
    std::string bytes;
    return ReadXmlFile(copy.c_str(), 1 << 20, bytes) ? bytes : "(unreadable)";
}

TEST_F(HistoryStore, NewSessionsAreWrittenInPlaceAsAWholeSaveWritesThem)
{
    hft::FakeContact ann(L"Ann Lee", L"ann");
    const struct {
        const char *what;
        TQHistoryType type;
        const wchar_t *conference;
        std::vector<ITQContact *> recipients;
        int kind;
        const wchar_t *text;
    } rounds[] = {
        {"plain", TQHistoryConversation, L"", {}, 0, L"hello"},
        {"conference, file entry, characters to escape", TQHistoryConversation, L"c<9>", {}, 9,
         L"a < b & \"c\" > d\r\nline \x00E9\x4E2D"},
        {"sent broadcast with a recipient", TQHistoryBroadcastSent, L"", {&ann}, 0, L"to Ann"},
        {"sent broadcast without", TQHistoryBroadcastSent, L"", {}, 0, L"to nobody"},
    };
    const std::wstring path = dir.file(L"Conv_inplace.hst");
    // The first session starts the file (nothing to add to yet).
    auto first = File(L"Conv_inplace.hst", L"start");
    ASSERT_EQ(1, HandleHistoryAddMessage(first));
    EXPECT_FALSE(g_historyFiles.FindByObject(first)->Appending());
    ASSERT_EQ(0, SaveOpenHistoryFile(first));
    g_historyFiles.CloseAll();
    std::wstring expected = L"start";
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.what);
        auto file = File(L"Conv_inplace.hst", r.text);
        file->type = r.type;
        file->conferenceId = r.conference;
        file->recipients = r.recipients;
        file->message.kind = r.kind;
        file->message.fileName = L"f.txt";
        file->message.fileId = L"id7";
        ASSERT_EQ(1, HandleHistoryAddMessage(file));
        CHistoryXmlMgr *doc = g_historyFiles.FindByObject(file);
        ASSERT_TRUE(doc && doc->Appending()) << "the file is not read to add to it";
        EXPECT_EQ(1, doc->GetSessionCount());
        ASSERT_EQ(0, SaveOpenHistoryFile(file));
        // A second message and save of the same document replace what the
        // first save added.
        ASSERT_EQ(1, HandleHistoryAddMessage(file));
        ASSERT_EQ(0, SaveOpenHistoryFile(file));
        EXPECT_TRUE(doc->Appending());
        g_historyFiles.CloseAll();
        expected += L"|" + std::wstring(r.text) + L"," + r.text;
        EXPECT_EQ(expected, Texts(L"Conv_inplace.hst"));
        EXPECT_EQ(Rewritten(path, dir.file(L"whole.hst")), dir.read(L"Conv_inplace.hst"));
    }
    EXPECT_TRUE(wb::Boxes().empty());
}

TEST_F(HistoryStore, FilesNotAsThisProgramWritesThemAreReadWhole)
{
    const std::string golden = GoldenFile({1});
    std::string flat = golden;
    for (size_t at; (at = flat.find_first_of("\r\n\t")) != std::string::npos;)
        flat.erase(at, 1);
    const struct {
        const char *what;
        std::string content;
        bool inPlace;
        const wchar_t *texts;
    } cases[] = {
        {"a byte-order mark, a lone LF and a line break at the end", golden, true, L"s0m0|new"},
        {"on one line", flat, false, L"s0m0|new"},
        {"text after the end", golden + "<!-- note -->", false, L"s0m0|new"},
        {"no session yet", "<?xml version=\"1.0\"?>\r\n<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n"
                           "\t\t</history>\r\n\t</Quillet>\r\n</Ostrel>",
         false, L"new"},
        {"a short file", "<Ostrel><Quillet version=\"1.0\"><history/></Quillet></Ostrel>", false, L"new"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_historyFiles.CloseAll();
        dir.write(L"Conv_other.hst", c.content);
        auto file = File(L"Conv_other.hst", L"new");
        ASSERT_EQ(1, HandleHistoryAddMessage(file));
        EXPECT_EQ(c.inPlace, g_historyFiles.FindByObject(file)->Appending());
        EXPECT_EQ(0, SaveOpenHistoryFile(file));
        EXPECT_EQ(c.texts, Texts(L"Conv_other.hst"));
    }
    EXPECT_TRUE(wb::Boxes().empty());
}

TEST_F(HistoryStore, AFileChangedBeforeTheSaveIsTakenInWhole)
{
    const std::string two = GoldenFile({1, 1});
    const struct {
        const char *what;
        std::string change; // "(delete)" deletes the file
        long answer;
        const wchar_t *texts;
        bool moved;
    } cases[] = {
        {"another session added", two, 0, L"s0m0|s1m0|mine", false},
        {"replaced by something that is not XML", "garbage", 0, L"mine", true},
        {"deleted", "(delete)", 0, L"mine", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_historyFiles.CloseAll();
        wb::ClearBoxes();
        DeleteFileW(dir.file(L"Conv_chg.hstbad").c_str());
        dir.write(L"Conv_chg.hst", GoldenFile({1}));
        auto file = File(L"Conv_chg.hst", L"mine");
        ASSERT_EQ(1, HandleHistoryAddMessage(file));
        ASSERT_TRUE(g_historyFiles.FindByObject(file)->Appending());
        if (c.change == "(delete)")
            DeleteFileW(dir.file(L"Conv_chg.hst").c_str());
        else
            dir.write(L"Conv_chg.hst", c.change);
        EXPECT_EQ(c.answer, SaveOpenHistoryFile(file));
        EXPECT_EQ(c.texts, Texts(L"Conv_chg.hst"));
        EXPECT_EQ(c.moved ? c.change : std::string("(missing)"), dir.read(L"Conv_chg.hstbad"));
        EXPECT_EQ(c.moved ? 1u : 0u, wb::Boxes().size());
    }

    // A file another program holds is not written: the save fails and the
    // file stays as it was; once free, the session is added.
    g_historyFiles.CloseAll();
    dir.write(L"Conv_chg.hst", GoldenFile({1}));
    auto file = File(L"Conv_chg.hst", L"held");
    ASSERT_EQ(1, HandleHistoryAddMessage(file));
    HANDLE lock = CreateFileW(dir.file(L"Conv_chg.hst").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    EXPECT_NE(0, SaveOpenHistoryFile(file));
    CloseHandle(lock);
    EXPECT_EQ(GoldenFile({1}), dir.read(L"Conv_chg.hst"));
    EXPECT_EQ(0, SaveOpenHistoryFile(file));
    EXPECT_EQ(L"s0m0|held", Texts(L"Conv_chg.hst"));

    // A purge lets that saved document go, so its session is never written
    // twice: what the object writes next is a session of its own.
    EXPECT_TRUE(PurgeHistoryFile(dir.file(L"Conv_chg.hst").c_str(), 100000));
    EXPECT_EQ(0, g_historyFiles.GetCount());
    EXPECT_EQ(L"s0m0|held", Texts(L"Conv_chg.hst"));
    file->message.text = L"again";
    ASSERT_EQ(1, HandleHistoryAddMessage(file));
    EXPECT_EQ(0, SaveOpenHistoryFile(file));
    EXPECT_EQ(L"s0m0|held|again", Texts(L"Conv_chg.hst"));
}

// A save in place that was cut short (the program or the machine stopped
// while it wrote) leaves the sessions before it whole: they are read, and
// the next message moves the damaged file aside and writes them with the
// new session.
TEST_F(HistoryStore, AnInterruptedSaveInPlaceLosesNoEarlierSession)
{
    auto first = File(L"Conv_cut.hst", L"one");
    ASSERT_EQ(1, HandleHistoryAddMessage(first));
    ASSERT_EQ(0, SaveOpenHistoryFile(first));
    g_historyFiles.CloseAll();
    const std::string before = dir.read(L"Conv_cut.hst");
    auto second = File(L"Conv_cut.hst", L"two");
    ASSERT_EQ(1, HandleHistoryAddMessage(second));
    ASSERT_EQ(0, SaveOpenHistoryFile(second));
    g_historyFiles.CloseAll();
    const std::string after = dir.read(L"Conv_cut.hst");
    const size_t at = before.rfind("\t\t</history>");
    ASSERT_EQ(0, after.compare(0, at, before, 0, at)) << "the session went in after the first";
    const std::string added = after.substr(at);
    const struct {
        const char *what;
        std::string content;
    } cut[] = {
        {"inside the new session", after.substr(0, at + added.size() / 2)},
        {"inside the closing lines", after.substr(0, after.size() - 12)},
        {"zeros where the session goes", after.substr(0, at) + std::string(added.size(), '\0')},
    };
    for (const auto &c : cut) {
        SCOPED_TRACE(c.what);
        g_historyFiles.CloseAll();
        wb::ClearBoxes();
        DeleteFileW(dir.file(L"Conv_cut.hstbad").c_str());
        dir.write(L"Conv_cut.hst", c.content);
        const std::wstring kept = c.content.find("<text>two</text>\r\n\t\t\t\t\t</message>\r\n\t\t\t\t</messages>\r\n"
                                                 "\t\t\t</session>") != std::string::npos
                                      ? L"one|two"
                                      : L"one";
        EXPECT_EQ(kept, Texts(L"Conv_cut.hst")) << "read without the damaged end";
        EXPECT_EQ(c.content, dir.read(L"Conv_cut.hst")) << "reading changes nothing";
        auto next = File(L"Conv_cut.hst", L"three");
        ASSERT_EQ(1, HandleHistoryAddMessage(next));
        EXPECT_EQ(c.content, dir.read(L"Conv_cut.hstbad")) << "the damaged file kept aside";
        EXPECT_EQ(1u, wb::Boxes().size());
        ASSERT_EQ(0, SaveOpenHistoryFile(next));
        EXPECT_EQ(kept + L"|three", Texts(L"Conv_cut.hst"));
    }
}

TEST_F(HistoryStore, ErrorsWriteNothing)
{
    auto file = File(L"Conv_err.hst", L"lost");
    file->messageFails = true;
    // A message that could not be kept makes the save fail, so that the
    // writer keeps the session.
    EXPECT_EQ(0, HandleHistoryAddMessage(file));
    EXPECT_NE(0, SaveOpenHistoryFile(file)) << "nothing is saved, and the save says so";
    EXPECT_EQ("(missing)", dir.read(L"Conv_err.hst"));
    EXPECT_EQ(0, SaveOpenHistoryFile(File(L"Conv_none.hst", L"")));

    // A file of another kind ("history" not first) is left as it is.
    const std::string foreign = "<Ostrel><Quillet version=\"1.0\"><notes/><history/></Quillet></Ostrel>";
    dir.write(L"Conv_foreign.hst", foreign);
    auto other = File(L"Conv_foreign.hst", L"x");
    EXPECT_EQ(0, HandleHistoryAddMessage(other));
    EXPECT_NE(0, SaveOpenHistoryFile(other));
    EXPECT_EQ(foreign, dir.read(L"Conv_foreign.hst"));
    EXPECT_TRUE(wb::Boxes().empty());
}

TEST_F(HistoryStore, DamagedFilesAreMovedAsideOnceLockedOnesLeftAlone)
{
    const struct {
        const char *what;
        std::string content;
    } damaged[] = {
        {"not XML", "Conversation with Ann\r\n<<<"},
        {"cut short", GoldenFile({2}).substr(0, 90)},
        {"wrong root", "<Other><Quillet version=\"1.0\"><history/></Quillet></Other>"},
        {"deep nesting", std::string(200000, '<')},
        {"entities", "<!DOCTYPE Ostrel [<!ENTITY x SYSTEM \"file:///C:/windows/win.ini\">]><Ostrel/>"},
    };
    std::vector<std::wstring> expectedNames;
    int n = 0;
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.what);
        wb::ClearBoxes();
        g_historyFiles.CloseAll();
        dir.write(L"Conv_bad.hst", d.content);
        auto file = File(L"Conv_bad.hst", L"fresh");
        EXPECT_EQ(1, HandleHistoryAddMessage(file));
        // Each damaged file gets a name of its own: none replaces another.
        std::wstring moved = dir.file(L"Conv_bad.hst") + L"bad" + (n ? std::to_wstring(n + 1) : L"");
        ++n;
        EXPECT_EQ(d.content, dir.read((moved.substr(dir.path().size() + 1)).c_str()));
        ASSERT_EQ(1u, wb::Boxes().size());
        EXPECT_EQ(L"Moved: (written) " + moved, wb::Boxes()[0].text);
        EXPECT_EQ((UINT)MB_ICONINFORMATION, wb::Boxes()[0].flags & MB_ICONMASK);
        // The message starts a new file of the same name at the save.
        EXPECT_EQ(L"(unreadable)", Texts(L"Conv_bad.hst"));
        EXPECT_EQ(0, SaveOpenHistoryFile(file));
        EXPECT_EQ(L"fresh", Texts(L"Conv_bad.hst"));
    }

    // A file another program holds open is neither moved nor written, and
    // the session is not written in part: its save fails, so that the
    // writer keeps it whole.
    g_historyFiles.CloseAll();
    wb::ClearBoxes();
    dir.write(L"Conv_busy.hst", GoldenFile({1}));
    HANDLE lock = CreateFileW(dir.file(L"Conv_busy.hst").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    auto busy = File(L"Conv_busy.hst", L"later");
    EXPECT_EQ(0, HandleHistoryAddMessage(busy));
    CloseHandle(lock);
    EXPECT_EQ(GoldenFile({1}), dir.read(L"Conv_busy.hst"));
    EXPECT_EQ(std::string("(missing)"), dir.read(L"Conv_busy.hstbad"));
    EXPECT_TRUE(wb::Boxes().empty());
    EXPECT_EQ(0, HandleHistoryAddMessage(busy)) << "free now, but a message of the session is missing";
    EXPECT_NE(0, SaveOpenHistoryFile(busy));
    EXPECT_EQ(GoldenFile({1}), dir.read(L"Conv_busy.hst"));
}

TEST_F(HistoryStore, PurgeWorksOnTheOpenDocumentOrTheFile)
{
    // The bench's clock stands at noon on 13 March 2024: a message of the
    // 1st is older than five days, one of the 13th is not.
    auto file = File(L"Conv_p.hst", L"old");
    file->message.time = Noon(1);
    ASSERT_EQ(1, HandleHistoryAddMessage(file));
    file->message.text = L"new";
    file->message.time = Noon(13);
    ASSERT_EQ(1, HandleHistoryAddMessage(file));
    PurgeHistoryFile(dir.file(L"Conv_p.hst").c_str(), 5);
    EXPECT_EQ(0, SaveOpenHistoryFile(file));
    EXPECT_EQ(L"new", Texts(L"Conv_p.hst"));

    std::string older = GoldenFile({2, 1});
    for (size_t at; (at = older.find("2024-03-13")) != std::string::npos;)
        older.replace(at, 10, "2024-01-02");
    dir.write(L"Conv_q.hst", older);
    PurgeHistoryFile(dir.file(L"Conv_q.hst").c_str(), 30);
    EXPECT_EQ(L"", Texts(L"Conv_q.hst")) << "old messages and then empty sessions go";
}

// ---- the loader ------------------------------------------------------------------

// What a transcript window receives from a loader job.
struct Received {
    // "sender|time|text|kind", separators and recipients as made, where the
    // view puts them: block 0 at the end, each later block above.
    std::vector<std::wstring> lines;
    std::vector<std::wstring> badNames;
    bool loaded = false;
    WPARAM result = 0;
    LPARAM values = 0;
    int arrays = 0, singles = 0;
    // The lines of the first array posted; the blocks in the order they came.
    std::vector<std::wstring> firstArray;
    std::vector<unsigned long> blocks;
    size_t insertAt = 0;
    std::vector<unsigned long> serials;
};

LRESULT CALLBACK CollectProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Received *r = reinterpret_cast<Received *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    auto add = [r](CFullTextWndMessage *e) {
        const std::wstring line = Str(e->m_sender) + L"|" + Str(e->m_text) + L"|" + std::to_wstring(e->m_kind);
        unsigned long block = 0;
        if (HistoryLoadedEntry *h = dynamic_cast<HistoryLoadedEntry *>(e)) {
            r->serials.push_back(h->m_serial);
            block = h->m_block;
        }
        if (r->blocks.empty() || r->blocks.back() != block) {
            r->blocks.push_back(block);
            r->insertAt = block ? 0 : r->lines.size();
        }
        r->lines.insert(r->lines.begin() + (ptrdiff_t)r->insertAt++, line);
        if (r->arrays == 1)
            r->firstArray.push_back(line);
        delete e;
    };
    switch (msg) {
    case WM_TRANSCRIPT_ADDENTRY:
        r->singles++;
        add(static_cast<CFullTextWndMessage *>(TakePostedPayload(PostedTranscriptEntry, wParam)));
        return 0;
    case WM_TRANSCRIPT_ADDENTRIES: {
        r->arrays++;
        auto **array = static_cast<CFullTextWndMessage **>(TakePostedPayload(PostedTranscriptEntries, wParam));
        for (LPARAM i = 0; i < lParam; i++)
            add(array[i]);
        delete[] array;
        return 0;
    }
    case WM_TRANSCRIPT_BADHISTORY: {
        BSTR name = static_cast<BSTR>(TakePostedPayload(PostedBadHistoryName, wParam));
        r->badNames.push_back(name ? (const wchar_t *)name : L"(not posted)");
        SysFreeString(name);
        return 0;
    }
    case WM_TRANSCRIPT_LOADED:
        r->loaded = true;
        r->result = wParam;
        r->values = lParam;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class HistoryLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hive.ok);
        ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll", {{317, L"To: "}}));
        wb::InstallClientSeams();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = CollectProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TQTestHistoryTarget";
        RegisterClassW(&wc);
        target = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, target);
        SetWindowLongPtrW(target, GWLP_USERDATA, (LONG_PTR)&got);
        g_prefsStore.SetEmoticons(0);
    }
    void TearDown() override
    {
        DestroyWindow(target);
        wb::RestoreClientSeams();
        wb::DropResourceLibrary();
    }

    // Runs one job to its end (the done flag), then handles what it posted.
    void Load(const wchar_t *name, int type, int mode, int first = 7)
    {
        got = Received();
        CHistoryThreadMgr job;
        ASSERT_TRUE(job.Start(target, dir.file(name).c_str(), type, first, 0, mode));
        while (!job.IsDone())
            Sleep(1);
        MSG msg;
        while (PeekMessageW(&msg, target, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        serialSeen = job.Serial();
    }
    std::vector<std::wstring> Texts()
    {
        std::vector<std::wstring> out;
        for (const auto &l : got.lines) {
            size_t a = l.find(L'|'), b = l.rfind(L'|');
            out.push_back(l.substr(a + 1, b - a - 1));
        }
        return out;
    }

    wb::UserHive hive{L"TqHistoryLoader"};
    TempFolder dir;
    HWND target = nullptr;
    Received got;
    unsigned long serialSeen = 0;
};

const wchar_t kSep[] = L"------------------------------------";

TEST_F(HistoryLoader, BothModesOnAGoldenFile)
{
    dir.write(L"Conv_g.hst", GoldenFile({3, 0, 4}));
    const struct {
        const char *what;
        int mode, maxDisplay;
        std::vector<std::wstring> texts;
    } cases[] = {
        {"all entries: no separator before an empty session", 1, 100,
         {L"s0m0", L"s0m1", L"s0m2", kSep, L"s2m0", L"s2m1", L"s2m2", L"s2m3"}},
        {"recent entries, five of seven", 0, 5, {L"s0m2", kSep, kSep, L"s2m0", L"s2m1", L"s2m2", L"s2m3"}},
        {"recent entries, limit at the count shows all", 0, 7,
         {L"s0m0", L"s0m1", L"s0m2", kSep, L"s2m0", L"s2m1", L"s2m2", L"s2m3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_prefsStore.SetHistoryMaxDisplay(c.maxDisplay);
        Load(L"Conv_g.hst", 1, c.mode);
        EXPECT_EQ(c.texts, Texts());
        ASSERT_TRUE(got.loaded);
        EXPECT_EQ(1u, got.result);
        EXPECT_EQ(MAKELPARAM(7, 1), got.values);
        EXPECT_TRUE(got.badNames.empty());
    }
    // Senders, kinds and the separator's kind as the renderer needs them.
    g_prefsStore.SetHistoryMaxDisplay(100);
    Load(L"Conv_g.hst", 1, 1);
    ASSERT_EQ(8u, got.lines.size());
    EXPECT_EQ(L"Ann|s0m0|0", got.lines[0]);
    EXPECT_EQ(std::wstring(L"|") + kSep + L"|8", got.lines[3]);
    ASSERT_EQ(got.lines.size(), got.serials.size());
    for (unsigned long serial : got.serials)
        EXPECT_EQ(serialSeen, serial) << "each entry names the load that made it";
}

TEST_F(HistoryLoader, SentBroadcastsShowTheirRecipients)
{
    std::string file = GoldenFile({1, 1}, "<user>Bo</user><user>Cy &amp; Di</user>");
    size_t second = file.find("<recipients>", file.find("</session>"));
    file.replace(second, file.find("</recipients>", second) - second + 13, "<recipients/>");
    dir.write(L"Broadcasts_Sent.hst", file);
    Load(L"Broadcasts_Sent.hst", 8, 1);
    EXPECT_EQ((std::vector<std::wstring>{L"To: Bo, Cy & Di", L"s0m0", kSep, L"", L"s1m0"}), Texts());
}

TEST_F(HistoryLoader, DamagedMissingAndLockedFiles)
{
    // Damaged: moved aside under a name of its own, the window told.
    dir.write(L"Conv_d.hst", "not a history file");
    dir.write(L"Conv_d.hstbad", "an earlier one");
    Load(L"Conv_d.hst", 1, 1);
    ASSERT_EQ(1u, got.badNames.size());
    EXPECT_EQ(dir.file(L"Conv_d.hstbad2"), got.badNames[0]);
    EXPECT_EQ("not a history file", dir.read(L"Conv_d.hstbad2"));
    EXPECT_EQ("an earlier one", dir.read(L"Conv_d.hstbad"));
    EXPECT_EQ("(missing)", dir.read(L"Conv_d.hst"));
    EXPECT_TRUE(got.loaded);
    EXPECT_EQ(0u, got.result);

    // Missing: an empty view, nothing moved.
    Load(L"Conv_none.hst", 1, 0);
    EXPECT_TRUE(got.lines.empty());
    EXPECT_TRUE(got.badNames.empty());
    EXPECT_TRUE(got.loaded);

    // Locked by another program: left alone.
    dir.write(L"Conv_l.hst", GoldenFile({1}));
    HANDLE lock = CreateFileW(dir.file(L"Conv_l.hst").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    Load(L"Conv_l.hst", 1, 1);
    CloseHandle(lock);
    EXPECT_TRUE(got.badNames.empty());
    EXPECT_EQ(GoldenFile({1}), dir.read(L"Conv_l.hst"));
    EXPECT_EQ("(missing)", dir.read(L"Conv_l.hstbad"));
}

// A long file is read a piece of whole sessions at a time from its end, so
// that its newest sessions show before the rest is parsed: what shows is what
// the whole file shows, in its order. A piece that does not parse leaves the
// rest to the reading of the whole file, which finds the damage: the sessions
// shown stay, the file is moved aside and the window told.
TEST_F(HistoryLoader, LongFilesAreReadInPiecesOfWholeSessions)
{
    const std::string file = GoldenFile(std::vector<int>(80, 50));
    ASSERT_GT(file.size(), CHistoryThreadMgr::kFirstPieceBytes + CHistoryThreadMgr::kPieceBytes) << "three pieces";
    dir.write(L"Conv_p.hst", file);
    Load(L"Conv_p.hst", 1, 1);
    std::vector<std::wstring> expected;
    for (int s = 0; s < 80; s++)
        for (int m = 0; m < 50; m++) {
            if (s && !m)
                expected.push_back(kSep);
            expected.push_back(L"s" + std::to_wstring(s) + L"m" + std::to_wstring(m));
        }
    EXPECT_EQ(expected, Texts());
    EXPECT_TRUE(got.loaded);
    EXPECT_TRUE(got.badNames.empty());

    std::string damaged = file;
    const size_t at = damaged.find("<text>s5m3</text>");
    ASSERT_NE(std::string::npos, at);
    damaged.replace(at, 17, "<text>s5m3</txet>");
    dir.write(L"Conv_q.hst", damaged);
    Load(L"Conv_q.hst", 1, 1);
    ASSERT_EQ(1u, got.badNames.size());
    EXPECT_EQ(damaged, dir.read(L"Conv_q.hstbad"));
    const std::vector<std::wstring> shown = Texts();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::equal(shown.rbegin(), shown.rend(), expected.rbegin())) << "the sessions after the damage";
    EXPECT_LT(shown.size(), expected.size());

    // Not laid out as this program writes (line ends of one character): read
    // whole, one block in order.
    std::string lf = file;
    for (size_t cr; (cr = lf.find('\r')) != std::string::npos;)
        lf.erase(cr, 1);
    dir.write(L"Conv_lf.hst", lf);
    Load(L"Conv_lf.hst", 1, 1);
    EXPECT_EQ(expected, Texts());
    EXPECT_EQ(std::vector<unsigned long>{0}, got.blocks);
}

// Pieces from the end hold whole sessions: the first about the first size,
// the others about the second, the last beginning at the head. A file whose end is not as this
// program writes it, or that holds no whole session, is refused.
TEST(HistoryScan, PiecesFromTheEndHoldWholeSessions)
{
    const std::string file = GoldenFile({3, 40, 1, 1, 1, 2});
    size_t head = 0;
    std::vector<std::pair<size_t, size_t>> pieces;
    ASSERT_TRUE(SplitHistorySessionsFromEnd(file, 300, 1000, head, pieces));
    ASSERT_GE(pieces.size(), 3u);
    size_t end = file.rfind("</session>") + strlen("</session>\r\n");
    for (const auto &piece : pieces) {
        EXPECT_EQ(end, piece.second) << "each piece ends where the one after it begins";
        EXPECT_LT(piece.first, piece.second);
        EXPECT_EQ(0, file.compare(piece.first, 11, "\t\t\t<session")) << piece.first;
        end = piece.first;
    }
    EXPECT_EQ(head, pieces.back().first);
    EXPECT_EQ(file.find("\t\t\t<session id=\"c5\""), pieces[0].first) << "the last session is past the first size";

    // The last piece found from the file's end alone, when the end read
    // holds where it begins.
    const struct {
        size_t endBytes;
        bool found;
    } ends[] = {{file.size(), true}, {600, true}, {200, false}};
    for (const auto &e : ends) {
        size_t h = 0;
        unsigned long long from = 0, to = 0;
        ASSERT_EQ(e.found, FindLastHistoryPiece(file.substr(0, kHistoryEdgeBytes), file.substr(file.size() - e.endBytes),
                                                file.size(), 300, h, from, to))
            << e.endBytes;
        if (e.found) {
            EXPECT_EQ(head, h);
            EXPECT_EQ(pieces[0].first, from);
            EXPECT_EQ(pieces[0].second, to);
        }
    }

    for (const std::string &bad : {file.substr(0, file.size() - 12), file + "<x/>", file.substr(40),
                                   GoldenFile({})}) {
        EXPECT_FALSE(SplitHistorySessionsFromEnd(bad, 300, 1000, head, pieces)) << bad.substr(0, 60);
    }
    EXPECT_TRUE(SplitHistorySessionsFromEnd(file + "\r\n", 300, 1000, head, pieces));
}

TEST_F(HistoryLoader, LargeFilesComeInOrderInArraysAndAStopPostsNoEnd)
{
    dir.write(L"Conv_big.hst", GoldenFile({700, 600}));
    Load(L"Conv_big.hst", 1, 1);
    ASSERT_EQ(1301u, got.lines.size());
    std::vector<std::wstring> texts = Texts();
    EXPECT_EQ(L"s0m0", texts[0]);
    EXPECT_EQ(L"s0m699", texts[699]);
    EXPECT_EQ(kSep, texts[700]);
    EXPECT_EQ(L"s1m599", texts[1300]);
    EXPECT_EQ(0, got.singles);
    // The newest page first, as an array of its own; then the rest from
    // the file's start, above it.
    ASSERT_EQ(size_t(CHistoryThreadMgr::kFirstBlockEntries), got.firstArray.size());
    EXPECT_EQ(L"Ann|s1m580|0", got.firstArray.front());
    EXPECT_EQ(L"Ann|s1m599|0", got.firstArray.back());
    EXPECT_EQ((std::vector<unsigned long>{0, 1}), got.blocks);
    EXPECT_TRUE(got.loaded);

    // Stopped before it starts reading: it ends without the completion.
    got = Received();
    {
        CHistoryThreadMgr job;
        ASSERT_TRUE(job.Start(target, dir.file(L"Conv_big.hst").c_str(), 1, 0, 0, 1));
        job.RequestStop();
        while (!job.IsDone())
            Sleep(1);
        EXPECT_EQ(nullptr, FindCurrentHistoryJob(job.Serial(), target));
        // Started again at the same address, it is another load: the
        // earlier start's number no longer finds it.
        const unsigned long earlier = job.Serial();
        ASSERT_TRUE(job.Start(target, dir.file(L"Conv_big.hst").c_str(), 1, 0, 0, 1));
        EXPECT_NE(earlier, job.Serial());
        EXPECT_EQ(nullptr, FindCurrentHistoryJob(earlier, target));
        EXPECT_EQ(&job, FindCurrentHistoryJob(job.Serial(), target));
        EXPECT_EQ(nullptr, FindCurrentHistoryJob(job.Serial(), nullptr)) << "another window";
        job.RequestStop();
        while (!job.IsDone())
            Sleep(1);
    }
    MSG msg;
    while (PeekMessageW(&msg, target, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_FALSE(got.loaded);
    EXPECT_LT(got.lines.size(), 1301u);
}

} // namespace hst
