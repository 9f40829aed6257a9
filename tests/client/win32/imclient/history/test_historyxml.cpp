// History documents (".hst") on the system's MSXML DOM: what is written
// comes back, the saved layout, opening existing, unreadable and foreign
// files, recipients of sent broadcasts, reading hand-written files, the
// stored times, the most recent entries, merging and purging.
#include "util/clutiltest.h"

#include "support/clientfilestest.h"
#include "core/clientseams.h"
#include "historyfakes.h"
#include "history/historytime.h"
#include "history/historyxmlmgr.h"
#include "util/xmldomview.h"
#include "wbclient.h"

namespace {

using cft::Count;
using clt::Str;
using clt::TempFolder;
using hft::FakeContact;
using hft::FakeHistoryFile;

// Google Test cases that take history documents through a full round trip. A FakeHistoryFile
// supplies path, type, conference id and recipients; OpenForHistoryFile starts or loads a document
// from it, WriteMessage adds entries to the current session and Save puts them on disk. A second
// CHistoryXmlMgr then loads the file, so the checks see what was stored and not what the writer
// still held in memory. Reading goes in two steps: FindMessages or FindRecipients picks the list
// of one session, and ReadEntry or GetRecipient takes an index into that list. The time functions
// are tested on their own, without the fixture.
const wchar_t kSystemLabel[] = L"Everybody (system)";

// Packs wall-clock parts into a DATE without any zone conversion. If SystemTimeToVariantTime
// refuses the parts, the result stays 0, which as a DATE means 1899-12-30.
DATE LocalDate(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s)
{
    SYSTEMTIME st = {};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    DATE date = 0;
    SystemTimeToVariantTime(&st, &date);
    return date;
}

// The UTC text of a local date, worked out through the zone's own rule.
std::wstring UtcText(DATE local)
{
    SYSTEMTIME st, utc;
    VariantTimeToSystemTime(local, &st);
    // A null zone means the zone the machine is set to, so the expected text fits wherever the
    // tests run. At UTC+1, 2024-03-13 09:05:07 gives 2024-03-13T08:05:07Z.
    TzSpecificLocalTimeToSystemTime(nullptr, &st, &utc);
    // The text takes 20 characters and a terminator, so 32 is enough.
    wchar_t text[32];
    swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute,
             utc.wSecond);
    return text;
}

// One entry used in both directions: passed to WriteMessage, then compared with the HistoryEntry
// read back. The pointers are borrowed, so the strings behind them must outlive the entry. The
// file values may be null.
struct Message {
    const wchar_t *sender, *text;
    int kind;
    const wchar_t *fileName, *fileId, *fileSize, *fileHash;
    DATE time;
};

// A failed ASSERT leaves only this helper. The failure is recorded, but the calling test goes on.
// Note that the time is the last field here but the fourth argument of WriteMessage.
void Write(CHistoryXmlMgr &doc, const Message &m)
{
    ASSERT_TRUE(doc.WriteMessage(m.sender, m.text, m.kind, m.time, m.fileName, m.fileId, m.fileSize, m.fileHash));
}

// Saved files are read as raw bytes, so wide text has to be encoded before it can be searched for
// in them.
std::string Utf8(const std::wstring &text) { return cft::Bytes(text, CP_UTF8); }

class HistoryDocs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // String 536 becomes the label that is expected as the recipient of a broadcast to
        // everybody. If this assertion fails, gtest skips the test body but still runs TearDown.
        ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll", {{536, kSystemLabel}}));
        wb::InstallClientSeams();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp.
        wb::RestoreClientSeams();
        wb::DropResourceLibrary();
    }

    // A file object for a file of the folder.
    void Name(FakeHistoryFile &file, const wchar_t *name) { file.fileName = dir.file(name); }

    // gtest builds a new fixture object for each test, so the folder lives as long as one test.
    // Cases looped inside a test share it and reuse one file name.
    TempFolder dir;
};

// Two sessions are written into one document, saved, loaded by a second manager and compared field
// by field, including the session ids.
TEST_F(HistoryDocs, WhatIsWrittenComesBack)
{
    const DATE t1 = LocalDate(2024, 3, 13, 9, 5, 7), t2 = LocalDate(2023, 12, 31, 23, 59, 59);
    // 2 << 20 is 2,097,152 characters, so one message takes a very long text through writing,
    // saving and loading.
    const std::wstring big(2 << 20, L'x');
    // The texts cover markup, an entity that must come back as typed and not decoded, a surrogate
    // pair, a line break and outer spaces. The kind 8 entry passes four file values that must not
    // be stored, since only kind 9 keeps them.
    const Message first[] = {
        {L"Ann", L"plain", 0, L"", L"", L"", L"", t1},
        {L"", L"<b>&amp; \"quoted\" 'single' & < > ]]>", 1, L"", L"", L"", L"", t2},
        {L"Bo Str\x00F6m", L"na\x00EFve \x2013 \x6771\x4EAC \xD83D\xDE00", 0, L"", L"", L"", L"", t1},
        {L"Ann", L"line one\nline two", 0, L"", L"", L"", L"", t1},
        {L"Ann", L"  spaced  ", 0, L"", L"", L"", L"", t1},
        {L"Ann", L"report.pdf", 9, L"report.pdf", L"F-17", L"1024", L"ab12", t1},
        {L"Ann", L"partial", 9, L"a & b.txt", L"", L"5", L"", t1},
        {L"Ann", L"notice", 8, L"x", L"y", L"z", L"w", t2},
        {L"Ann", big.c_str(), 0, L"", L"", L"", L"", t2},
    };
    // Null file values, where the first session passes empty strings. For a kind other than 9 both
    // read back as empty.
    const Message second[] = {{L"Cy", L"later", 2, nullptr, nullptr, nullptr, nullptr, t2}};

    FakeHistoryFile file;
    Name(file, L"Conv_ann_1.hst");
    file.conferenceId = L"conf-1";
    CHistoryXmlMgr doc;
    // -1 means that no usable file was there and a new document was begun. It already holds a
    // session, so messages can be written at once.
    ASSERT_EQ(-1, doc.OpenForHistoryFile(&file));
    for (const auto &m : first)
        Write(doc, m);
    // AppendSession takes the id from the file object again. Clearing it first gives the second
    // session an empty id while the first keeps "conf-1".
    file.conferenceId = L"";
    ASSERT_TRUE(doc.AppendSession(&file));
    for (const auto &m : second)
        Write(doc, m);
    ASSERT_EQ(S_OK, doc.Save(file.fileName.c_str()));

    // Only file-transfer entries carry file elements, each only with a value.
    std::string saved = dir.read(L"Conv_ann_1.hst");
    // The names come from report.pdf and "a & b.txt", the sizes from 1024 and 5. Only the first of
    // these two entries has an id and a hash, hence one each.
    EXPECT_EQ(2u, Count(saved, "<filename>"));
    EXPECT_EQ(1u, Count(saved, "<fileid>"));
    EXPECT_EQ(2u, Count(saved, "<filesize>"));
    EXPECT_EQ(1u, Count(saved, "<filehash>"));
    // An XML parser takes a file with neither an encoding name nor a byte-order mark as UTF-8, so
    // the bytes must really be UTF-8, as the next check shows.
    EXPECT_EQ(std::string::npos, saved.find("encoding")) << "the declaration names no encoding";
    EXPECT_NE(std::string::npos, saved.find(Utf8(first[2].text))) << "the text is UTF-8";

    CHistoryXmlMgr back;
    ASSERT_TRUE(back.LoadFile(file.fileName.c_str()));
    EXPECT_EQ(file.fileName, back.Path());
    ASSERT_EQ(2, back.GetSessionCount());
    EXPECT_EQ(10, back.GetTotalMessageCount());
    const struct {
        const Message *messages;
        long count;
        const wchar_t *id;
    } sessions[] = {{first, 9, L"conf-1"}, {second, 1, L""}};
    for (long s = 0; s < 2; s++) {
        // Selects the list that ReadEntry indexes below. Without this call for each session, the
        // entries would be looked up in the wrong list.
        ASSERT_EQ(sessions[s].count, back.FindMessages(s));
        CComPtr<IXMLDOMNodeList> list;
        CComPtr<IXMLDOMNode> session;
        back.GetHistoryElement()->get_childNodes(&list);
        list->get_item(s, &session);
        EXPECT_EQ(sessions[s].id, CXmlDomView(session).Attribute(L"id"));
        for (long i = 0; i < sessions[s].count; i++) {
            const Message &m = sessions[s].messages[i];
            HistoryEntry e;
            // With true the time comes back as stored, in UTC, which is why it is compared with
            // UtcText and not with the local date.
            ASSERT_TRUE(back.ReadEntry(i, true, e)) << s << "/" << i;
            EXPECT_EQ(m.sender, Str(e.sender));
            // EXPECT_EQ would print both strings on a mismatch, which for the big entry means
            // millions of characters.
            EXPECT_TRUE(m.text == Str(e.text)) << "text of " << s << "/" << i;
            EXPECT_EQ(m.kind, e.kind);
            EXPECT_EQ(UtcText(m.time), Str(e.time));
            // The second session has null pointers here. Its kind is 2, so the empty string is
            // chosen and a null never reaches the comparison.
            bool files = m.kind == kHistoryFileEntry;
            EXPECT_EQ(files ? m.fileName : L"", Str(e.fileName));
            EXPECT_EQ(files ? m.fileId : L"", Str(e.fileId));
            EXPECT_EQ(files ? m.fileSize : L"", Str(e.fileSize));
            EXPECT_EQ(files ? m.fileHash : L"", Str(e.fileHash));
        }
    }
}

// XML 1.0 allows no control characters below U+0020 except tab, line feed and carriage return, no
// half of a surrogate pair and neither U+FFFE nor U+FFFF. Each such unit becomes one U+FFFD, so
// the length stays the same: three controls in a row give three replacements. A complete pair is
// left alone.
TEST_F(HistoryDocs, CharactersAFileCannotHold)
{
    // Written as they are, these would leave a file that no longer loads.
    const struct {
        const wchar_t *given, *stored;
    } cases[] = {
        {L"bell\x07 tab\t\n controls \x01\x1F\x0B", L"bell\xFFFD tab\t\n controls \xFFFD\xFFFD\xFFFD"},
        {L"alone \xD83D here", L"alone \xFFFD here"},
        {L"alone \xDE00 here", L"alone \xFFFD here"},
        {L"ends \xD83D", L"ends \xFFFD"},
        {L"paired \xD83D\xDE00", L"paired \xD83D\xDE00"},
        {L"\xFFFE\xFFFF", L"\xFFFD\xFFFD"},
    };
    // The recipient's name reaches the file through OpenForHistoryFile and not through
    // WriteMessage, so this checks that the replacement covers that path too. The type must be a
    // sent broadcast, or no recipients would be stored.
    FakeContact odd(L"odd\x02name", L"x");
    FakeHistoryFile file;
    Name(file, L"odd.hst");
    file.type = TQHistoryBroadcastSent;
    file.recipients = {&odd};
    CHistoryXmlMgr doc;
    ASSERT_EQ(-1, doc.OpenForHistoryFile(&file));
    // The same string goes into all six text values. The file kind is needed, since the last four
    // are dropped for other kinds.
    for (const auto &c : cases)
        Write(doc, {c.given, c.given, kHistoryFileEntry, c.given, c.given, c.given, c.given, 0});
    ASSERT_EQ(S_OK, doc.Save(file.fileName.c_str()));
    CHistoryXmlMgr back;
    ASSERT_TRUE(back.LoadFile(file.fileName.c_str()));
    ASSERT_EQ(1, back.GetSessionCount());
    ASSERT_EQ(1, back.FindRecipients(0));
    EXPECT_EQ(L"odd\xFFFDname", Str(back.GetRecipient(0)));
    ASSERT_EQ(6, back.FindMessages(0));
    for (long i = 0; i < 6; i++) {
        HistoryEntry e;
        ASSERT_TRUE(back.ReadEntry(i, true, e));
        for (const _bstr_t *value : {&e.sender, &e.text, &e.fileName, &e.fileId, &e.fileSize, &e.fileHash})
            EXPECT_EQ(cases[i].stored, Str(*value)) << i;
    }
}

// Compares the saved file byte for byte. The entry is of kind 9 with all its file values set and
// the broadcast has a recipient, so the layout shows the optional elements as well.
TEST_F(HistoryDocs, SavedLayout)
{
    FakeContact ann(L"Ann Lee", L"ann");
    FakeHistoryFile file;
    Name(file, L"Broadcasts_Sent.hst");
    file.type = TQHistoryBroadcastSent;
    file.conferenceId = L"c1";
    file.recipients = {&ann};
    const DATE t = LocalDate(2024, 3, 13, 12, 0, 0);
    CHistoryXmlMgr doc;
    ASSERT_EQ(-1, doc.OpenForHistoryFile(&file));
    Write(doc, {L"Me", L"a < b", 9, L"f.txt", L"id", L"3", L"h", t});
    ASSERT_EQ(S_OK, doc.Save(file.fileName.c_str()));
    const std::string time = Utf8(UtcText(t));
    // Lines end in CR LF, each level adds one tab, elements holding only text stay on one line,
    // and nothing follows the last closing tag. The time is inserted because its UTC text depends
    // on the machine's zone.
    const std::string expected = "<?xml version=\"1.0\"?>\r\n"
                                 "<Ostrel>\r\n"
                                 "\t<Quillet version=\"1.0\">\r\n"
                                 "\t\t<history>\r\n"
                                 "\t\t\t<session id=\"c1\">\r\n"
                                 "\t\t\t\t<recipients>\r\n"
                                 "\t\t\t\t\t<user>Ann Lee</user>\r\n"
                                 "\t\t\t\t</recipients>\r\n"
                                 "\t\t\t\t<messages>\r\n"
                                 "\t\t\t\t\t<message>\r\n"
                                 "\t\t\t\t\t\t<type>9</type>\r\n"
                                 "\t\t\t\t\t\t<sender>Me</sender>\r\n"
                                 "\t\t\t\t\t\t<time>" +
                                 time +
                                 "</time>\r\n"
                                 "\t\t\t\t\t\t<text>a &lt; b</text>\r\n"
                                 "\t\t\t\t\t\t<filename>f.txt</filename>\r\n"
                                 "\t\t\t\t\t\t<fileid>id</fileid>\r\n"
                                 "\t\t\t\t\t\t<filesize>3</filesize>\r\n"
                                 "\t\t\t\t\t\t<filehash>h</filehash>\r\n"
                                 "\t\t\t\t\t</message>\r\n"
                                 "\t\t\t\t</messages>\r\n"
                                 "\t\t\t</session>\r\n"
                                 "\t\t</history>\r\n"
                                 "\t</Quillet>\r\n"
                                 "</Ostrel>";
    EXPECT_EQ(expected, dir.read(L"Broadcasts_Sent.hst"));

    // A name in no row of the depth table keeps the depth before it.
    std::string out;
    // <extra> takes the five tabs of the <message> before it. <Text> gets six, as <text> does in
    // the layout above, so a different case still finds its depth here, although ReadEntry tells
    // the two apart.
    doc.FormatXml("<message><extra>x</extra><Text>t</Text></message>", out);
    EXPECT_EQ("\t\t\t\t\t<message>\r\n\t\t\t\t\t<extra>x</extra>\r\n\t\t\t\t\t\t<Text>t</Text>\r\n\t\t\t\t\t</message>",
              out);
}

// A valid history in the saved layout with one session, which has no id, and one message, "old".
// The cases below use it whole, without its version attribute or cut in half.
const char kOneSession[] = "<?xml version=\"1.0\"?>\r\n<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n"
                           "\t\t\t<session>\r\n\t\t\t\t<messages>\r\n\t\t\t\t\t<message>\r\n"
                           "\t\t\t\t\t\t<type>0</type>\r\n\t\t\t\t\t\t<sender>Ann</sender>\r\n"
                           "\t\t\t\t\t\t<time>2024-03-13T12:00:00Z</time>\r\n\t\t\t\t\t\t<text>old</text>\r\n"
                           "\t\t\t\t\t</message>\r\n\t\t\t\t</messages>\r\n\t\t\t</session>\r\n\t\t</history>\r\n"
                           "\t</Quillet>\r\n</Ostrel>";

// Each case gives the same file to two managers. LoadFile only accepts a well-formed history,
// while OpenForHistoryFile prepares for writing and may begin a new document in place of a file it
// cannot use.
TEST_F(HistoryDocs, OpeningExistingAndBadFiles)
{
    const std::string good(kOneSession);
    std::string noVersion = good;
    // The search text ends in ">" so that it misses the XML declaration, where "?>" follows the
    // version. Erasing 14 characters leaves that ">" in place to close the Quillet tag.
    noVersion.erase(noVersion.find(" version=\"1.0\">"), 14);
    const struct {
        const char *what;
        bool exists;
        std::string content;
        // 1 means loaded with a new session appended, -1 a new document, and 0 refused with
        // nothing to write to. Unparsable files, files with a document type and files of another
        // maker give -1. A file that has the right outer elements but no history as the first
        // child of Quillet gives 0, as does a locked one.
        int opened;       // OpenForHistoryFile
        // 2 is the old session and the new one, 1 the new one alone, and 0 goes with a refused
        // file.
        long sessions;    // after opening
        bool loads;       // LoadFile
        bool damaged;     // what a failed load reports
        bool locked;      // held open without sharing while it is read
    } cases[] = {
        {"missing", false, "", -1, 1, false, false, false},
        {"a history file", true, good, 1, 2, true, false, false},
        {"with a byte-order mark", true, "\xEF\xBB\xBF" + good, 1, 2, true, false, false},
        {"without the version", true, noVersion, 1, 2, true, false, false},
        {"locked", true, good, 0, 0, false, false, true},
        {"empty", true, "", -1, 1, false, true, false},
        {"not XML", true, "Conversation with Ann\r\n<<<", -1, 1, false, true, false},
        {"cut short", true, good.substr(0, good.size() / 2), -1, 1, false, true, false},
        {"another maker", true, "<Other><Quillet version=\"1.0\"><history/></Quillet></Other>", -1, 1, false, true,
         false},
        {"product not first", true, "<Ostrel><x/><Quillet version=\"1.0\"><history/></Quillet></Ostrel>", -1, 1,
         false, true, false},
        {"history not first", true, "<Ostrel><Quillet version=\"1.0\"><notes/><history/></Quillet></Ostrel>", 0, 0,
         false, true, false},
        {"no history", true, "<Ostrel><Quillet version=\"1.0\"/></Ostrel>", 0, 0, false, true, false},
        {"entity expansion", true,
         "<?xml version=\"1.0\"?><!DOCTYPE Ostrel [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
         "<Ostrel><Quillet version=\"1.0\"><history><session><messages><message><sender>&b;</sender><time/>"
         "<text>&b;</text></message></messages></session></history></Quillet></Ostrel>",
         -1, 1, false, true, false},
        {"external entity", true,
         "<!DOCTYPE Ostrel [<!ENTITY x SYSTEM \"file:///C:/windows/win.ini\">]><Ostrel><Quillet version=\"1.0\">"
         "<history>&x;</history></Quillet></Ostrel>",
         -1, 1, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeHistoryFile file;
        Name(file, L"Conv_case.hst");
        // The cases share one file name and most save into it, so the file of the case before has
        // to go, or "missing" would depend on its place in the table.
        DeleteFileW(file.fileName.c_str());
        if (c.exists)
            dir.write(L"Conv_case.hst", c.content);
        // A share mode of 0 makes every other attempt to open the file fail, even for reading,
        // until the handle is closed.
        HANDLE lock = c.locked ? CreateFileW(file.fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                               : INVALID_HANDLE_VALUE;
        ASSERT_EQ(c.locked, lock != INVALID_HANDLE_VALUE);

        CHistoryXmlMgr reader;
        EXPECT_EQ(c.loads, reader.LoadFile(file.fileName.c_str()));
        EXPECT_EQ(c.damaged, reader.IsDamaged()) << "only a file read and refused counts as damaged";

        CHistoryXmlMgr doc;
        EXPECT_EQ(c.opened, doc.OpenForHistoryFile(&file));
        EXPECT_EQ(file.fileName, doc.Path());
        // The lock has to go before the next check, which reads the file itself.
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        EXPECT_EQ(c.exists ? c.content : std::string("(missing)"), dir.read(L"Conv_case.hst"))
            << "opening changes nothing on disk";
        // Writing works exactly when opening gave 1 or -1. After 0 there is no session to take the
        // message, and the rest of the case is skipped.
        EXPECT_EQ(c.opened != 0, doc.WriteMessage(L"Me", L"new", 0, LocalDate(2024, 3, 14, 8, 0, 0), L"", L"", L"",
                                                  L""));
        if (!c.opened)
            continue;
        EXPECT_EQ(c.sessions, doc.GetSessionCount());
        // The session added by opening is the last one, so its index is the count minus one, and
        // it holds only the message just written.
        EXPECT_EQ(1, doc.FindMessages(c.sessions - 1));
        ASSERT_EQ(S_OK, doc.Save(file.fileName.c_str()));
        CHistoryXmlMgr back;
        ASSERT_TRUE(back.LoadFile(file.fileName.c_str()));
        ASSERT_EQ(c.sessions, back.GetSessionCount());
        HistoryEntry e;
        // Two sessions mean that the existing file was kept, so "old" must still be in the first.
        // With one session, saving has replaced whatever was there.
        if (c.sessions == 2) {
            ASSERT_EQ(1, back.FindMessages(0));
            ASSERT_TRUE(back.ReadEntry(0, true, e));
            EXPECT_EQ(L"old", Str(e.text));
        }
        ASSERT_EQ(1, back.FindMessages(c.sessions - 1));
        ASSERT_TRUE(back.ReadEntry(0, true, e));
        EXPECT_EQ(L"new", Str(e.text));
    }
}

// Which recipients end up in the file, depending on the type of history, the contacts listed and
// the mark for a broadcast to everybody. No message is written, so the list has to come from
// opening alone.
TEST_F(HistoryDocs, RecipientsOfSentBroadcasts)
{
    // The second contact has no display name, so its user id "bo7" is stored instead.
    FakeContact ann(L"Ann Lee", L"ann"), bo(L"", L"bo7");
    const struct {
        const char *what;
        TQHistoryType type;
        std::vector<ITQContact *> recipients;
        // The mark counts only for a sent broadcast with an empty recipient list. It then gives
        // one user, the system label.
        long system;
        bool element;
        std::vector<std::wstring> users;
    } cases[] = {
        {"by display name, else user id", TQHistoryBroadcastSent, {&ann, &bo}, 0, true, {L"Ann Lee", L"bo7"}},
        {"one the provider cannot give is left out", TQHistoryBroadcastSent, {nullptr, &ann}, 0, true, {L"Ann Lee"}},
        {"to everybody", TQHistoryBroadcastSent, {}, 1, true, {kSystemLabel}},
        {"to nobody", TQHistoryBroadcastSent, {}, 0, true, {}},
        {"listed recipients win over the mark", TQHistoryBroadcastSent, {&bo}, 1, true, {L"bo7"}},
        {"only sent broadcasts list them", TQHistoryBroadcastReceived, {&ann}, 1, false, {}},
        {"nor do conversations", TQHistoryConversation, {&ann}, 0, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeHistoryFile file;
        Name(file, L"Broadcasts_case.hst");
        // Opening must return -1 below, so the file saved by the case before may not be there.
        DeleteFileW(file.fileName.c_str());
        file.type = c.type;
        file.recipients = c.recipients;
        file.systemBroadcast = c.system;
        {
            // The block destroys this manager before the reference counts are checked, so
            // references it released only in its destructor count as released.
            CHistoryXmlMgr doc;
            ASSERT_EQ(-1, doc.OpenForHistoryFile(&file));
            ASSERT_EQ(S_OK, doc.Save(file.fileName.c_str()));
        }
        // The search text leaves out the ">" so that an empty element, as in the case "to nobody",
        // is found as well.
        EXPECT_EQ(c.element, dir.read(L"Broadcasts_case.hst").find("<recipients") != std::string::npos);
        CHistoryXmlMgr back;
        ASSERT_TRUE(back.LoadFile(file.fileName.c_str()));
        ASSERT_EQ(1, back.GetSessionCount());
        ASSERT_EQ((long)c.users.size(), back.FindRecipients(0));
        for (size_t i = 0; i < c.users.size(); i++)
            EXPECT_EQ(c.users[i], Str(back.GetRecipient((long)i)));
        EXPECT_EQ(0, ann.refs + bo.refs) << "every reference handed out is released";
    }
}

TEST_F(HistoryDocs, ReadingWhatOthersWrote)
{
    // No declaration, no white space between elements, and children in changing order. The eight
    // children of the first <messages> are seven messages and one <note>, at index 3.
    dir.write(L"hand.hst",
              "<Ostrel><Quillet version=\"1.0\"><history>"
              "<session><recipients><user>Ann</user><group>G</group></recipients><messages>"
              "<message><text>t0</text><time>2024-03-13T12:00:00Z</time><sender>s0</sender></message>"
              "<message><type>12abc</type><sender>s1</sender><time/><text>t1</text></message>"
              "<message><type>0</type><sender>s2</sender><text>t2</text></message>"
              "<note><sender/><time/><text/></note>"
              "<message><type>9</type><sender/><time>later</time><text/><filename>f</filename></message>"
              "<message><type>0</type><sender/><time/><text/><filename>f</filename></message>"
              "<message><type>-3</type><sender/><time/><text>t6</text></message>"
              "<message><TIME/><sender/><time/><Text/><text>t7</text></message>"
              "</messages></session>"
              "<session/>"
              "</history></Quillet></Ostrel>");
    CHistoryXmlMgr doc;
    ASSERT_TRUE(doc.LoadFile(dir.file(L"hand.hst").c_str()));
    // The total counts <message> elements only, even the one without a time. FindMessages below
    // counts every child and gives 8, since the <note> keeps its index and fails only when it is
    // read.
    EXPECT_EQ(7, doc.GetTotalMessageCount());
    ASSERT_EQ(2, doc.GetSessionCount());
    EXPECT_EQ(0, doc.FindMessages(1));
    EXPECT_EQ(0, doc.FindRecipients(1));
    // The <group> counts as an entry but yields an empty name. Index 2 is past the end and also
    // yields an empty name, not a failure.
    ASSERT_EQ(2, doc.FindRecipients(0));
    EXPECT_EQ(L"Ann", Str(doc.GetRecipient(0)));
    EXPECT_EQ(L"", Str(doc.GetRecipient(1))) << "not a user";
    EXPECT_EQ(L"", Str(doc.GetRecipient(2)));
    ASSERT_EQ(8, doc.FindMessages(0));

    // An empty <time/> is enough for an entry to read, but a missing one is not. The type is read
    // from its leading digits: "12abc" gives 12, while "-3" starts with none and gives 0, like a
    // missing type.
    const struct {
        bool reads;
        const wchar_t *sender, *time, *text;
        int kind;
        const wchar_t *fileName;
    } rows[] = {
        {true, L"s0", L"2024-03-13T12:00:00Z", L"t0", 0, L""}, // any order, no type
        {true, L"s1", L"", L"t1", 12, L""},                    // leading digits
        {false, L"", L"", L"", 0, L""}, // no time
        {false, L"", L"", L"", 0, L""}, // not a message
        {true, L"", L"later", L"", 9, L"f"},
        {true, L"", L"", L"", 0, L""}, // file values only for kind 9
        {true, L"", L"", L"t6", 0, L""},
        {true, L"", L"", L"t7", 0, L""}, // names are case-sensitive
    };
    for (long i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        HistoryEntry e;
        ASSERT_EQ(rows[i].reads, doc.ReadEntry(i, true, e));
        // For rows that do not read, the other columns are only fillers.
        if (!rows[i].reads)
            continue;
        EXPECT_EQ(rows[i].sender, Str(e.sender));
        EXPECT_EQ(rows[i].time, Str(e.time));
        EXPECT_EQ(rows[i].text, Str(e.text));
        EXPECT_EQ(rows[i].kind, e.kind);
        EXPECT_EQ(rows[i].fileName, Str(e.fileName));
    }
    HistoryEntry e;
    // The list of session 0 is still selected and has indexes 0 to 7, so both of these lie just
    // outside it.
    EXPECT_FALSE(doc.ReadEntry(8, true, e));
    EXPECT_FALSE(doc.ReadEntry(-1, true, e));
    // Times that are no times are shown as they stand.
    ASSERT_TRUE(doc.ReadEntry(4, false, e));
    EXPECT_EQ(L"later", Str(e.time));
}

TEST(HistoryTime, StoredTimes)
{
    // A local time written and read back is the same local time.
    const DATE times[] = {LocalDate(2024, 3, 13, 9, 5, 7), LocalDate(2024, 7, 1, 0, 0, 0),
                          LocalDate(1999, 12, 31, 23, 59, 59), LocalDate(1601, 1, 2, 0, 0, 0)};
    // The earliest sample lies one day after the start of Windows file times, 1601-01-01 UTC, so
    // its UTC form stays in range in every zone.
    for (DATE t : times) {
        _bstr_t text = HistoryTimeText(t);
        EXPECT_EQ(UtcText(t), Str(text));
        SYSTEMTIME local, expected;
        ASSERT_EQ(kHistoryTimeLocal, ReadHistoryTime(text, local)) << Str(text);
        VariantTimeToSystemTime(t, &expected);
        // Folds the date into one number, 2024-03-13 into 20240313, and the time likewise,
        // 09:05:07 into 90507. Weekday and milliseconds are left out of the comparison.
        EXPECT_EQ(expected.wYear * 10000 + expected.wMonth * 100 + expected.wDay,
                  local.wYear * 10000 + local.wMonth * 100 + local.wDay);
        EXPECT_EQ(expected.wHour * 10000 + expected.wMinute * 100 + expected.wSecond,
                  local.wHour * 10000 + local.wMinute * 100 + local.wSecond);
    }
    EXPECT_EQ(L"", Str(HistoryTimeText(LocalDate(1500, 1, 1, 0, 0, 0)))) << "no UTC form";

    // Text that does not start with a non-zero year is raw. Once there is such a year, anything
    // that is no valid moment gives the zero date: month 13, hour 24, a lone "2024", parts without
    // leading zeros, or 29 February in 2023, though not in the leap year 2024. A space may stand
    // in for the "T".
    const struct {
        const wchar_t *text;
        HistoryTimeKind kind;
    } cases[] = {
        {L"", kHistoryTimeRaw},
        {L"yesterday", kHistoryTimeRaw},
        {L"0000-01-01T00:00:00Z", kHistoryTimeRaw},
        {L"0099-01-01T00:00:00Z", kHistoryTimeZero},
        {L"2024-13-01T00:00:00Z", kHistoryTimeZero},
        {L"2024-01-32T00:00:00Z", kHistoryTimeZero},
        {L"2024-01-01T24:00:00Z", kHistoryTimeZero},
        {L"2024-01-01T00:60:00Z", kHistoryTimeZero},
        {L"2024-01-01T00:00:60Z", kHistoryTimeZero},
        {L"2023-02-29T00:00:00Z", kHistoryTimeZero},
        {L"2024-00-10T00:00:00Z", kHistoryTimeZero},
        {L"1500-01-01T00:00:00Z", kHistoryTimeZero},
        {L"2024", kHistoryTimeZero},
        {L"2024-02-29T23:59:59Z", kHistoryTimeLocal},
        {L"2024-02-29 23:59:59", kHistoryTimeLocal},
        {L"2024-2-9T1:2:3Z", kHistoryTimeZero},
    };
    for (const auto &c : cases) {
        SYSTEMTIME local = {};
        HistoryTimeKind kind = ReadHistoryTime(c.text, local);
        EXPECT_EQ(c.kind, kind) << c.text;
        if (kind == kHistoryTimeZero) {
            // 1899-12-30 is day zero of the DATE type.
            EXPECT_EQ(18991230, local.wYear * 10000 + local.wMonth * 100 + local.wDay) << c.text;
        }
        // Starts at -1 so that a 0 afterwards proves that the function stored it. The zero date
        // counts as a date and returns true, which is why purging treats such entries as very old.
        DATE date = -1;
        EXPECT_EQ(kind != kHistoryTimeRaw, HistoryTimeLocalDate(c.text, date)) << c.text;
        if (kind == kHistoryTimeZero) {
            EXPECT_EQ(0, date) << c.text;
        }
    }
    EXPECT_EQ(L"yesterday", Str(HistoryTimeDisplay(L"yesterday")));
    // The rest of the display text is not checked, only the year. Noon in the middle of June
    // cannot move into another year in any zone.
    EXPECT_NE(std::wstring::npos, Str(HistoryTimeDisplay(L"2024-13-01T00:00:00Z")).find(L"1899"));
    EXPECT_NE(std::wstring::npos, Str(HistoryTimeDisplay(L"2024-06-15T12:00:00Z")).find(L"2024"));
}

// A document of sessions with the given numbers of messages, oldest first;
// message m of session s has the text "s.m".
void Build(CHistoryXmlMgr &doc, FakeHistoryFile &file, const std::vector<int> &sessions, DATE time)
{
    // The file may not exist yet. Opening already provides session 0, so only the later ones are
    // appended, and each appended session becomes the one that WriteMessage writes to.
    ASSERT_EQ(-1, doc.OpenForHistoryFile(&file));
    for (size_t s = 0; s < sessions.size(); s++) {
        if (s) {
            ASSERT_TRUE(doc.AppendSession(&file));
        }
        for (int m = 0; m < sessions[s]; m++) {
            std::wstring text = std::to_wstring(s) + L"." + std::to_wstring(m);
            ASSERT_TRUE(doc.WriteMessage(L"", text.c_str(), 0, time, L"", L"", L"", L""));
        }
    }
}

TEST_F(HistoryDocs, MostRecentEntries)
{
    FakeHistoryFile file;
    Name(file, L"recent.hst");
    CHistoryXmlMgr doc;
    Build(doc, file, {3, 0, 4}, LocalDate(2024, 1, 1, 0, 0, 0));
    const struct {
        long limit;
        // Newest first. With limit 5, session 2 gives 3, 2, 1, 0, the empty session 1 is listed
        // without an index, and session 0 gives its last entry, 2. With limit 4, session 2 is
        // enough and the others are not listed.
        std::vector<long> sessions, indexes;
    } cases[] = {
        {5, {2, 1, 0}, {3, 2, 1, 0, 2}},
        {4, {2}, {3, 2, 1, 0}},
        {1, {2}, {3}},
        {100, {2, 1, 0}, {3, 2, 1, 0, 2, 1, 0}},
        {0, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        // Passed by reference: it goes in as the number of sessions and comes back as the number
        // collected, so it is set anew for each case.
        long count = doc.GetSessionCount();
        ASSERT_EQ(3, count);
        // The 99s show that old contents are cleared, even for limit 0.
        std::vector<long> sessions{99}, indexes{99};
        EXPECT_EQ((long)c.indexes.size(), doc.CollectRecent(c.limit, sessions, indexes, count));
        EXPECT_EQ(c.sessions, sessions);
        EXPECT_EQ(c.indexes, indexes);
        EXPECT_EQ((long)c.sessions.size(), count);
    }
    // Reading (here session 0 last) leaves the new session current for
    // writing.
    ASSERT_TRUE(doc.WriteMessage(L"", L"2.4", 0, LocalDate(2024, 1, 1, 0, 0, 0), L"", L"", L"", L""));
    EXPECT_EQ(3, doc.FindMessages(0));
    ASSERT_EQ(5, doc.FindMessages(2));
    HistoryEntry e;
    ASSERT_TRUE(doc.ReadEntry(4, true, e));
    EXPECT_EQ(L"2.4", Str(e.text));
}

// Both documents number their texts from "0.0", so the sessions are told apart by their message
// counts: 2 and 1 from the older file, 1 and 2 from the current one.
TEST_F(HistoryDocs, MergingPutsTheOtherSessionsFirst)
{
    const DATE t = LocalDate(2024, 1, 1, 0, 0, 0);
    FakeHistoryFile current, older, none;
    Name(current, L"current.hst");
    Name(older, L"older.hst");
    Name(none, L"none.hst");
    CHistoryXmlMgr doc, other, empty;
    Build(doc, current, {1, 2}, t);
    Build(other, older, {2, 1}, t);
    ASSERT_EQ(-1, empty.OpenForHistoryFile(&none));
    CComPtr<IXMLDOMNode> session, removed;
    // Opening leaves one session in a new document. Taking it out gives a history with no sessions
    // at all, for the append case at the end.
    empty.GetHistoryElement()->get_firstChild(&session);
    empty.GetHistoryElement()->removeChild(session, &removed);

    ASSERT_TRUE(doc.MergeSessionsFrom(other.GetHistoryElement()));
    // The sessions are moved and not copied, so the source is left empty and must not be saved
    // afterwards as if it still held them.
    EXPECT_EQ(0, other.GetSessionCount());
    ASSERT_EQ(S_OK, doc.Save(current.fileName.c_str()));
    CHistoryXmlMgr back;
    ASSERT_TRUE(back.LoadFile(current.fileName.c_str()));
    const std::vector<std::vector<std::wstring>> expected = {{L"0.0", L"0.1"}, {L"1.0"}, {L"0.0"}, {L"1.0", L"1.1"}};
    ASSERT_EQ(4, back.GetSessionCount());
    for (long s = 0; s < 4; s++) {
        ASSERT_EQ((long)expected[s].size(), back.FindMessages(s));
        for (long m = 0; m < (long)expected[s].size(); m++) {
            HistoryEntry e;
            ASSERT_TRUE(back.ReadEntry(m, true, e));
            EXPECT_EQ(expected[s][m], Str(e.text)) << s << "/" << m;
        }
    }

    // Into a file without sessions they are appended.
    ASSERT_TRUE(empty.MergeSessionsFrom(back.GetHistoryElement()));
    EXPECT_EQ(4, empty.GetSessionCount());
    EXPECT_EQ(0, back.GetSessionCount());
}

// Purges the same nine messages with three age limits, then drops the sessions left empty. The
// text of each message is its number, which is also its index in the expected results.
TEST_F(HistoryDocs, DroppingOldMessages)
{
    // Now is 2024-03-13 12:00:00 local time.
    SYSTEMTIME now = {};
    now.wYear = 2024;
    now.wMonth = 3;
    now.wDay = 13;
    now.wHour = 12;
    // Age is measured from this fixed time, so the results do not depend on the day the test runs.
    wb::SetClock(now);
    auto message = [](const std::string &time, int n) {
        return "<message><sender/><time>" + time + "</time><text>" + std::to_string(n) + "</text></message>";
    };
    auto at = [](WORD day, WORD hour, WORD minute, WORD second) {
        return Utf8(UtcText(LocalDate(2024, 3, day, hour, minute, second)));
    };
    // Session 0: two days and one second old. Session 1: now, and a day
    // ahead. Session 2: times that cannot be read (kept), one out of range
    // (the zero date, so very old) and a message without a time.
    const std::string fixture =
        "<Ostrel><Quillet version=\"1.0\"><history><session><messages>" + message(at(11, 12, 0, 0), 0) +
        message(at(13, 11, 59, 59), 1) + "</messages></session><session><messages>" + message(at(13, 12, 0, 0), 2) +
        message(at(14, 12, 0, 0), 3) + "</messages></session><session><messages>" + message("", 4) +
        message("someday", 5) + message("0000-00-00T00:00:00Z", 6) + message("2024-13-13T00:00:00Z", 7) +
        "<message><sender/><text>8</text></message></messages></session></history></Quillet></Ostrel>";
    const struct {
        const char *what;
        // 0 puts the limit at now: the message one second old goes and the one dated exactly now
        // stays. 1 puts it at noon on 12 March, so only message 0 of the first session goes.
        long days;
        std::vector<bool> kept; // per message of the fixture
        // Only with 0 days does session 0 lose both of its messages, which leaves two sessions.
        long sessionsLeft;      // after dropping empty sessions
    } cases[] = {
        {"older than a day", 1, {false, true, true, true, true, true, true, false, true}, 3},
        {"older than a second", 0, {false, false, true, true, true, true, true, false, true}, 2},
        {"older than a year", 365, {true, true, true, true, true, true, true, false, true}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(L"purge.hst", fixture);
        CHistoryXmlMgr doc;
        ASSERT_TRUE(doc.LoadFile(dir.file(L"purge.hst").c_str()));
        doc.PurgeOlderThan(c.days);
        // Starts all false, so a message counts as kept only if the loop below comes across it.
        std::vector<bool> kept(9, false);
        for (long s = 0, n = doc.GetSessionCount(); s < n; s++)
            for (long m = 0, k = doc.FindMessages(s); m < k; m++) {
                // Only message 8, which has no time, does not read.
                HistoryEntry e;
                kept[doc.ReadEntry(m, true, e) ? std::stoi(Str(e.text)) : 8] = true;
            }
        EXPECT_EQ(c.kept, kept);
        EXPECT_EQ(3, doc.GetSessionCount()) << "sessions stay until empty ones are dropped";
        doc.RemoveEmptySessions();
        EXPECT_EQ(c.sessionsLeft, doc.GetSessionCount());
    }
}

} // namespace
