// The file-transfer and history objects in-process against the fake engine,
// read through its call log and handle ledger: texts and numbers with the
// rule of each member for the last error and for a failing engine, the
// sender's contact handle given back, the history folder made on the disk,
// history types both ways, message data copied out, and what Close makes of
// a failed history write.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fakecalls.h"
#include "fakeengine.h"
#include "tqatl.h"
#include "tqattribute.h"
#include "tqcontact.h"
#include "tqfiletransfer.h"
#include "tqhistory.h"
#include "tqproverror.h"

namespace {

// Drives the file-transfer, history and history-file objects against a scripted engine and checks
// what they pass to it, what they answer and what they leave in the last-error pair. A test makes
// a fresh object, scripts an export's result or output, calls the object, and then reads the call
// log by export name, call index and argument index. CheckTexts and CheckActions run one success
// and one failure pass over tables of members. A scripted failure is set back to 0 before a later
// call to the same export is expected to succeed. HistoryFolder adds a real directory for the test
// that touches the disk.
class FilesAndHistory : public ProviderFakeTest {
protected:
    // New objects around a fresh handle of the fake's ledger (or 0).
    CComPtr<ITQFileTransfer> NewFile(bool withHandle = true)
    {
        CComPtr<ITQFileTransfer> file;
        // The create function writes its reference straight into file.p, so the smart pointer owns
        // that reference without adding another.
        EXPECT_EQ(S_OK, tqFileTransferCreate(withHandle ? FakeEngineNewHandle("file") : 0, &file.p, nullptr));
        return file;
    }
    CComPtr<ITQHistory> NewHistory()
    {
        CComPtr<ITQHistory> history;
        EXPECT_EQ(S_OK, tqHistoryCreate(FakeEngineNewHandle("history"), &history.p, nullptr));
        return history;
    }
    CComPtr<ITQHistoryFile> NewHistoryFile(bool withHandle = true)
    {
        CComPtr<ITQHistoryFile> file;
        EXPECT_EQ(S_OK, tqHistoryFileCreate(withHandle ? FakeEngineNewHandle("historyfile") : 0, &file.p, nullptr));
        return file;
    }
};

// A text getter of any of the objects, with the export behind it.
struct TextCase {
    const char *exportName;
    std::function<HRESULT(BSTR *)> get;
    // Both the size the export must be given and the length expected back from a longer text: with
    // 255, a text of 300 characters must come back as 255.
    uint32_t capacity;
    bool okOnFailure; // answers S_OK (with a null out) when the engine fails
};

// Reads each text cut at its capacity, checks the handle and capacity the
// export got, that a success leaves the last error alone, and what a
// failing engine answers.
void CheckTexts(const std::vector<TextCase> &cases, RKMM_HANDLE handle)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportName);
        // The number of calls so far is the zero-based index of the next one, so the log entry
        // read below belongs to this case even when an earlier case used the same export.
        const uint32_t nth = FakeEngineCallCount(c.exportName);
        // A known earlier error is recorded first; without it, a getter that cleared the last
        // error on success could not be told from one that left it alone.
        MapEngineError(kEarlier);
        // 300 characters exceed the capacities used in the tables (255, 256 and 260), so the text
        // is cut in each case.
        FakeEngineScriptOutText(c.exportName, 1, std::wstring(300, L'x').c_str());
        CComBSTR text;
        EXPECT_EQ(S_OK, c.get(&text));
        EXPECT_EQ(std::wstring(c.capacity, L'x'), Text(text));
        EXPECT_EQ(handle, Arg(c.exportName, nth, 0));
        // The log holds arguments in 64 bits, and the upper half is not part of a 32-bit argument,
        // so it is masked off before comparing.
        EXPECT_EQ(c.capacity, Arg(c.exportName, nth, 2) & 0xFFFFFFFFu);
        EXPECT_EQ(TQErrConnection, tqErrorLastCode()); // kEarlier, untouched

        FakeEngineScriptResult(c.exportName, 0xD104);
        // The out pointer starts as a non-null value that is not an allocated BSTR. The getter has
        // to overwrite it with null without freeing it, and a raw BSTR holds it here because a
        // CComBSTR would free it when destroyed.
        wchar_t stale[] = L"stale";
        BSTR failed = stale;
        EXPECT_EQ(c.okOnFailure ? S_OK : E_FAIL, c.get(&failed));
        EXPECT_EQ(nullptr, failed);
        // The failure must be recorded whatever the member answers. Where okOnFailure is set, the
        // null text and the last error are all that tells the caller about it.
        EXPECT_EQ(TQErrFile, tqErrorLastCode());
        EXPECT_EQ(0xD104, tqErrorLastValue());
        FakeEngineScriptResult(c.exportName, 0);
    }
}

// An action of any of the objects: the export it calls and the texts and
// numbers it passes.
struct ActionCase {
    const char *exportName;
    std::function<HRESULT()> call;
    std::vector<const wchar_t *> texts; // text arguments from index 1
    std::vector<uint64_t> numbers;      // arguments after the texts
    bool mapsSuccess;                   // a success clears the last error
};

// Runs each action once with the engine succeeding and once with it failing with 0xD106. The
// arguments are read from the first of the two calls: the object's handle is at index 0, the texts
// follow from index 1 and the numbers come after them. A failure has to be recorded for each
// action, whereas a success may or may not touch the last error, as mapsSuccess says.
void CheckActions(const std::vector<ActionCase> &cases, RKMM_HANDLE handle)
{
    for (const auto &k : cases) {
        SCOPED_TRACE(k.exportName);
        const uint32_t nth = FakeEngineCallCount(k.exportName);
        MapEngineError(kEarlier);
        EXPECT_EQ(S_OK, k.call());
        // The error recorded before the call makes both rules visible: TQErrNone means the success
        // was mapped too, TQErrConnection means the pair was left alone.
        EXPECT_EQ(k.mapsSuccess ? TQErrNone : TQErrConnection, tqErrorLastCode());
        EXPECT_EQ(handle, Arg(k.exportName, nth, 0));
        // The index runs on from the texts into the numbers. For TQGetFileByIDandOpen the three
        // texts are read at 1, 2 and 3, and the number at 4.
        uint32_t arg = 1;
        for (const wchar_t *t : k.texts)
            EXPECT_EQ(t, TextArg(k.exportName, nth, arg++));
        for (uint64_t n : k.numbers)
            EXPECT_EQ(n, Arg(k.exportName, nth, arg++) & 0xFFFFFFFFu);

        FakeEngineScriptResult(k.exportName, 0xD106);
        EXPECT_EQ(E_FAIL, k.call());
        EXPECT_EQ(TQErrRights, tqErrorLastCode());
        FakeEngineScriptResult(k.exportName, 0);
    }
}

// GetFileHistoryID is the exception among these four getters: it answers E_FAIL when the engine
// fails, where the others answer S_OK with a null text.
TEST_F(FilesAndHistory, FileTextsKeepTheirCapacityAndFailureRule)
{
    CComPtr<ITQFileTransfer> file = NewFile();
    CheckTexts({{"TQGetFilename", [&](BSTR *t) { return file->GetName(t); }, 260, true},
                {"TQGetFileID", [&](BSTR *t) { return file->GetFileID(t); }, 255, true},
                {"TQGetFileHash", [&](BSTR *t) { return file->GetFileHash(t); }, 255, true},
                {"TQGetFileHistoryID", [&](BSTR *t) { return file->GetFileHistoryID(t); }, 256, false}},
               HandleOf(file));
}

// IsMyFileDownloading is not a plain test of the 8 bit. Statuses 8 and 12 give 1, so the 4 bit
// makes no difference, but 9, 13 and 0x108 give 0, so the 1 bit or the 0x100 bit beside the 8
// turns the answer off. Status 4 without the 8 also gives 0.
TEST_F(FilesAndHistory, FileNumbersAndTheDownloadingStatus)
{
    CComPtr<ITQFileTransfer> file = NewFile();
    const struct {
        const char *exportName;
        std::function<HRESULT(long *)> get;
        int64_t engine;
        long answer;
    } cases[] = {
        {"TQGetFileSize", [&](long *v) { return file->GetSize(v); }, 123456, 123456},
        {"TQGetFileTransferredSize", [&](long *v) { return file->GetTransferredSize(v); }, 99, 99},
        {"TQOpenFileAfterDownload", [&](long *v) { return file->OpenFileAfterDownload(v); }, 0xFFFF, 0xFFFF},
        {"TQGetFileStatus", [&](long *v) { return file->IsMyFileDownloading(v); }, 8, 1},
        {"TQGetFileStatus", [&](long *v) { return file->IsMyFileDownloading(v); }, 12, 1},
        {"TQGetFileStatus", [&](long *v) { return file->IsMyFileDownloading(v); }, 0, 0},
        {"TQGetFileStatus", [&](long *v) { return file->IsMyFileDownloading(v); }, 4, 0},
        {"TQGetFileStatus", [&](long *v) { return file->IsMyFileDownloading(v); }, 9, 0},
        {"TQGetFileStatus", [&](long *v) { return file->IsMyFileDownloading(v); }, 13, 0},
        {"TQGetFileStatus", [&](long *v) { return file->IsMyFileDownloading(v); }, 0x108, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.exportName << " " << c.engine);
        MapEngineError(kEarlier);
        FakeEngineScriptOutNumber(c.exportName, 1, c.engine);
        long value = -1;
        EXPECT_EQ(S_OK, c.get(&value));
        EXPECT_EQ(c.answer, value);
        EXPECT_EQ(TQErrConnection, tqErrorLastCode());
        FakeEngineScriptResult(c.exportName, 0xD104);
        EXPECT_EQ(E_FAIL, c.get(&value));
        EXPECT_EQ(TQErrFile, tqErrorLastCode());
        FakeEngineScriptResult(c.exportName, 0);
    }

    // The size limit is the server's for the file's user.
    FakeEngineScriptOutHandle("TQGetFileUser", 1, 0x7100);
    // The limit takes two engine calls: the first gives the handle of the file's user, 0x7100, and
    // the second must receive that handle, not the file's, as its first argument.
    FakeEngineScriptOutNumber("TQGetFileSizeLimit", 1, 5000000);
    long limit = 0;
    EXPECT_EQ(S_OK, file->GetSizeLimit(&limit));
    EXPECT_EQ(5000000, limit);
    EXPECT_EQ(HandleOf(file), Arg("TQGetFileUser", 0, 0));
    EXPECT_EQ(0x7100u, Arg("TQGetFileSizeLimit", 0, 0));
    FakeEngineScriptResult("TQGetFileUser", 0xD10C);
    EXPECT_EQ(E_FAIL, file->GetSizeLimit(&limit));
    // The count stays at 1 from the successful call above: when the user cannot be read, the limit
    // is not asked for.
    EXPECT_EQ(1u, FakeEngineCallCount("TQGetFileSizeLimit"));
    EXPECT_EQ(0xD10C, tqErrorLastValue());
    FakeEngineScriptResult("TQGetFileUser", 0);
    // The user can be read again here, so the E_FAIL and the new last error come from the second
    // step.
    FakeEngineScriptResult("TQGetFileSizeLimit", 0xD104);
    EXPECT_EQ(E_FAIL, file->GetSizeLimit(&limit));
    EXPECT_EQ(TQErrFile, tqErrorLastCode());
}

TEST_F(FilesAndHistory, FileSenderIsReadFromAContactGivenBack)
{
    CComPtr<ITQFileTransfer> file = NewFile();
    FakeEngineScriptOutHandle("TQGetFileSender", 1, 0x6100);
    FakeEngineScriptOutText("TQGetContactDN", 1, L"cn=ann,o=quillet");
    CComBSTR text;
    EXPECT_EQ(S_OK, file->GetSenderDN(&text));
    EXPECT_EQ(L"cn=ann,o=quillet", Text(text));
    EXPECT_EQ(0x6100u, Arg("TQGetContactDN", 0, 0));
    EXPECT_EQ(256u, Arg("TQGetContactDN", 0, 2));
    // The sender's contact handle is the getter's own to release. None may be open once the text
    // has been returned, as the caller never sees the handle.
    EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));

    // A display name is answered as it is; an empty one gives the user id.
    const struct {
        const wchar_t *display, *id, *answer;
        uint32_t idCalls;
    } names[] = {{L"Ann Brook", L"ann", L"Ann Brook", 0}, {L"", L"ann", L"ann", 1}};
    for (const auto &n : names) {
        // Taken before the call, so that the difference counts this case alone: 0 extra calls for
        // "Ann Brook" and 1 for the empty display name.
        const uint32_t idCalls = FakeEngineCallCount("TQGetDisplayContactID");
        FakeEngineScriptOutText("TQGetContactDisplayName", 1, n.display);
        FakeEngineScriptOutText("TQGetDisplayContactID", 1, n.id);
        text.Empty();
        EXPECT_EQ(S_OK, file->GetSenderName(&text));
        EXPECT_EQ(n.answer, Text(text));
        EXPECT_EQ(n.idCalls, FakeEngineCallCount("TQGetDisplayContactID") - idCalls);
        EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));
    }

    // A failure of any step answers E_FAIL, records it and gives the
    // sender back; only the last error changes.
    const char *steps[] = {"TQGetFileSender", "TQGetContactDisplayName", "TQGetDisplayContactID"};
    // The last pass of the loop above left an empty display name scripted, and these steps depend
    // on it: with a name present, TQGetDisplayContactID would not be called and its failure could
    // not be seen.
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        FakeEngineScriptResult(step, 0xD13C);
        wchar_t stale[] = L"stale";
        BSTR failed = stale;
        EXPECT_EQ(E_FAIL, file->GetSenderName(&failed));
        EXPECT_EQ(nullptr, failed);
        EXPECT_EQ(0xD13C, tqErrorLastValue());
        EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));
        FakeEngineScriptResult(step, 0);
    }
    FakeEngineScriptResult("TQGetContactDN", 0xD104);
    EXPECT_EQ(E_FAIL, file->GetSenderDN(&text));
    EXPECT_EQ(TQErrFile, tqErrorLastCode());
    EXPECT_EQ(0u, FakeEngineLedgerOpen("contact"));
}

// A null text is not refused by SetName; it reaches the engine and appears in the log as "(null)".
// The two members that fetch by id clear the last error on success, while the other actions leave
// it as it was.
TEST_F(FilesAndHistory, FileActionsPassTheirTextsAndRecordTheirResults)
{
    CComPtr<ITQFileTransfer> file = NewFile();
    CComBSTR path(L"C:\\out\\a.txt"), id(L"f-77"), name(L"a.txt");

    // An unknown id: the engine's code is the last error.
    FakeEngineScriptResult("TQGetFileByID", 0xD10C);
    EXPECT_EQ(E_FAIL, file->GetFileByID(id, name, path));
    EXPECT_EQ(tqErrorFromEngine(0xD10C), tqErrorLastCode());
    EXPECT_EQ(0xD10C, tqErrorLastValue());
    // CheckActions expects its first call to each export to succeed, so the unknown-id failure has
    // to be withdrawn first.
    FakeEngineScriptResult("TQGetFileByID", 0);
    CheckActions(
        {
            {"TQSetFilename", [&] { return file->SetName(path); }, {L"C:\\out\\a.txt"}, {}, false},
            {"TQSetFilename", [&] { return file->SetName(nullptr); }, {L"(null)"}, {}, false},
            {"TQSendFile", [&] { return file->Send(); }, {}, {}, false},
            {"TQGetFile", [&] { return file->GetFile(path); }, {L"C:\\out\\a.txt"}, {}, false},
            {"TQGetFileByID", [&] { return file->GetFileByID(id, name, path); },
             {L"f-77", L"a.txt", L"C:\\out\\a.txt"}, {}, true},
            {"TQGetFileByIDandOpen", [&] { return file->GetFileByIDandOpen(id, name, path, 1); },
             {L"f-77", L"a.txt", L"C:\\out\\a.txt"}, {1}, true},
        },
        HandleOf(file));
}

TEST_F(FilesAndHistory, FileConferenceIsANewConferenceOrKeepsTheCallersPointer)
{
    CComPtr<ITQFileTransfer> file = NewFile();
    MapEngineError(kEarlier);
    FakeEngineScriptOutHandle("TQGetFileConference", 1, 0x5150);
    CComPtr<ITQConference> conference;
    ASSERT_EQ(S_OK, file->GetConference(&conference));
    EXPECT_EQ(HandleOf(file), Arg("TQGetFileConference", 0, 0));
    EXPECT_EQ(0x5150u, HandleOf(conference));
    EXPECT_EQ(TQErrConnection, tqErrorLastCode()); // kEarlier, untouched
    // This drops the only reference, so the conference must give its engine handle back now. It
    // also empties the smart pointer.
    conference.Release();
    EXPECT_EQ(0u, FakeEngineLedgerOpen("conference"));

    // A failing engine: S_OK, the failure recorded, the caller's pointer
    // null whatever it held and a handle the engine left there given back.
    FakeEngineScriptOutHandle("TQGetFileConference", 1, 0x5151);
    FakeEngineScriptResult("TQGetFileConference", 0xD104);
    // The value 1 is no real object, so GetConference must overwrite the pointer without calling
    // Release through it. A raw pointer is used because a smart pointer would release whatever it
    // held.
    ITQConference *stale = reinterpret_cast<ITQConference *>(1);
    EXPECT_EQ(S_OK, file->GetConference(&stale));
    EXPECT_EQ(nullptr, stale);
    EXPECT_EQ(TQErrFile, tqErrorLastCode());
    EXPECT_EQ(0xD104, tqErrorLastValue());
    EXPECT_EQ(0u, FakeEngineLedgerOpen("conference"));
    EXPECT_EQ(E_POINTER, file->GetConference(nullptr));
}

TEST_F(FilesAndHistory, ObjectsWithoutHandleReleaseNothing)
{
    NewFile(false).Release();
    NewHistoryFile(false).Release();
    CComPtr<ITQHistory> history;
    EXPECT_EQ(S_OK, tqHistoryCreate(0, &history.p, nullptr));
    history.Release();
    // A null name counts the calls to all exports together, so 0 rules out a release under any
    // name.
    EXPECT_EQ(0u, FakeEngineCallCount(nullptr));

    // Close and the system-broadcast mark make no engine call either.
    CComPtr<ITQHistoryFile> file = NewHistoryFile(false);
    EXPECT_EQ(S_OK, file->Close());
    EXPECT_EQ(S_OK, file->SetSystemBroadcast());
    EXPECT_EQ(0u, FakeEngineCallCount(nullptr));
}

// A folder of its own under the temporary folder, removed afterwards.
class HistoryFolder : public FilesAndHistory {
protected:
    void SetUp() override
    {
        FilesAndHistory::SetUp();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW returns a path that ends in a backslash, so the name is appended directly.
        // The process id keeps test programs that run at the same time in separate folders.
        // CreateDirectoryW fails on a name that already exists, so the test does not start in a
        // folder with old contents.
        root = std::wstring(temp) + L"tqhist" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    }
    void TearDown() override
    {
        // RemoveDirectoryW removes only empty directories, so the file and the subfolder must go
        // before the root. Their results are not checked, since a test that stopped early may not
        // have created them.
        DeleteFileW((root + L"\\file").c_str());
        RemoveDirectoryW((root + L"\\made").c_str());
        RemoveDirectoryW(root.c_str());
        FilesAndHistory::TearDown();
    }

    std::wstring root;
};

TEST_F(HistoryFolder, SetPathMakesTheFolderTheEngineNames)
{
    // An ordinary file takes the name that the last case needs for a folder. It is closed at once,
    // as only its presence matters.
    HANDLE f = CreateFileW((root + L"\\file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);

    CComPtr<ITQHistory> history = NewHistory();
    const struct {
        std::wstring effective; // the engine's path after it took the new one
        HRESULT answer;
    } cases[] = {
        {root + L"\\made", S_OK},                         // made, one level
        {root + L"\\made", S_OK},                         // already there
        {root + L"\\none\\made", CO_E_FAILEDTOCREATEFILE}, // parent missing
        {root + L"\\file", STG_E_FILEALREADYEXISTS},
    };
    // The caller's path and the folder on the disk are kept different on purpose: D:\given must
    // reach TQHistorySetPath, but the folder is made from what TQHistoryGetPath answers
    // afterwards. The order matters, since the engine decides the effective path.
    CComBSTR path(L"D:\\given"), id(L"ann");
    for (const auto &c : cases) {
        SCOPED_TRACE(&c - cases);
        const uint32_t nth = FakeEngineCallCount("TQHistorySetPath");
        MapEngineError(kEarlier);
        FakeEngineScriptOutText("TQHistoryGetPath", 1, c.effective.c_str());
        EXPECT_EQ(c.answer, history->SetPath(path, id));
        EXPECT_EQ(L"D:\\given", TextArg("TQHistorySetPath", nth, 1));
        EXPECT_EQ(L"ann", TextArg("TQHistorySetPath", nth, 2));
        EXPECT_EQ(260u, Arg("TQHistoryGetPath", nth, 2) & 0xFFFF);
        // A folder that cannot be made is reported through the HRESULT alone. The engine did not
        // fail, so the earlier error must survive in all four cases.
        EXPECT_EQ(TQErrConnection, tqErrorLastCode());
    }
    DWORD made = GetFileAttributesW((root + L"\\made").c_str());
    EXPECT_TRUE(made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_DIRECTORY));

    // A path the engine refuses is not looked at.
    FakeEngineScriptResult("TQHistorySetPath", 0xD101);
    EXPECT_EQ(E_FAIL, history->SetPath(path, id));
    EXPECT_EQ(TQErrParameter, tqErrorLastCode());
    // These four calls are the ones from the loop, one for each case, so the refused path added
    // none.
    EXPECT_EQ(4u, FakeEngineCallCount("TQHistoryGetPath"));
}

TEST_F(FilesAndHistory, HistoryFilesOpenWithTheEngineTypeAndAnswerItBack)
{
    CComPtr<ITQHistory> history = NewHistory();
    CheckTexts({{"TQHistoryGetPath", [&](BSTR *t) { return history->GetPath(t); }, 260, true}}, HandleOf(history));

    // The engine has its own numbers for the types, and they must be translated: a received
    // broadcast opens as 4 and a sent one as 3. The values 0 and 16 are not refused but open as 1,
    // the same as a conversation.
    const struct {
        TQHistoryType type;
        uint16_t engine;
    } opened[] = {{TQHistoryConversation, 1}, {TQHistoryChat, 2}, {TQHistoryBroadcastReceived, 4},
                  {TQHistoryBroadcastSent, 3}, {(TQHistoryType)0, 1},   {(TQHistoryType)16, 1}};
    CComBSTR id(L"ann"), dn(L"cn=ann");
    for (const auto &o : opened) {
        SCOPED_TRACE(o.type);
        const uint32_t nth = FakeEngineCallCount("TQHistoryOpenFileUser");
        CComPtr<ITQHistoryFile> file;
        EXPECT_EQ(S_OK, history->GetHistoryFile(id, dn, o.type, &file));
        ASSERT_TRUE(file);
        EXPECT_EQ(o.engine, Arg("TQHistoryOpenFileUser", nth, 3) & 0xFFFF);
        EXPECT_EQ(L"ann", TextArg("TQHistoryOpenFileUser", nth, 1));
        EXPECT_EQ(L"cn=ann", TextArg("TQHistoryOpenFileUser", nth, 2));
        // The file is declared inside the loop, so it is released at the end of each pass. One
        // open handle here therefore also shows that the previous pass gave its handle back.
        EXPECT_EQ(1u, FakeEngineLedgerOpen("historyfile"));
    }
    EXPECT_EQ(0u, FakeEngineLedgerOpen("historyfile"));

    // A failure answers S_OK with the caller's pointer null, whatever it
    // held.
    FakeEngineScriptResult("TQHistoryOpenFileUser", 0xD104);
    ITQHistoryFile *uninitialised = reinterpret_cast<ITQHistoryFile *>(1);
    EXPECT_EQ(S_OK, history->GetHistoryFile(id, dn, TQHistoryChat, &uninitialised));
    EXPECT_EQ(nullptr, uninitialised);
    EXPECT_EQ(TQErrFile, tqErrorLastCode());

    CComPtr<ITQHistoryFile> file = NewHistoryFile();
    // The way back from engine number to interface type is checked separately. The engine values 0
    // and 8 are answered as a conversation with S_OK, so a caller cannot tell them from a real
    // type 1.
    const struct {
        uint16_t engine;
        TQHistoryType type;
    } types[] = {{1, TQHistoryConversation}, {2, TQHistoryChat}, {3, TQHistoryBroadcastSent},
                 {4, TQHistoryBroadcastReceived}, {0, TQHistoryConversation}, {8, TQHistoryConversation}};
    for (const auto &t : types) {
        FakeEngineScriptOutNumber("TQHistoryFileGetType", 1, t.engine);
        TQHistoryType type = (TQHistoryType)0;
        EXPECT_EQ(S_OK, file->GetType(&type));
        EXPECT_EQ(t.type, type) << t.engine;
    }
    FakeEngineScriptResult("TQHistoryFileGetType", 0xD104);
    TQHistoryType type = TQHistoryChat;
    EXPECT_EQ(E_FAIL, file->GetType(&type));

    // The sent-broadcast flag is always written and always S_OK.
    long have = -1;
    FakeEngineScriptOutNumber("TQHistorySentBroadcastExists", 1, 1);
    EXPECT_EQ(S_OK, history->HaveBroadcastHistory(&have));
    EXPECT_EQ(1, have);
    FakeEngineScriptResult("TQHistorySentBroadcastExists", 0xD104);
    EXPECT_EQ(S_OK, history->HaveBroadcastHistory(&have));
    // The failure writes 0 over the 1 from the call before. To the caller this looks the same as
    // having no broadcast history, and the last error is what tells the two apart.
    EXPECT_EQ(0, have);
    EXPECT_EQ(0xD104, tqErrorLastValue());
}

TEST_F(FilesAndHistory, HistoryFileTextsAndActions)
{
    CComPtr<ITQHistoryFile> file = NewHistoryFile();
    const RKMM_HANDLE h = HandleOf(file);
    // These three getters answer E_FAIL on a failing engine, unlike GetPath of the history object,
    // which answers S_OK with a null text.
    CheckTexts({{"TQHistoryFileGetFileName", [&](BSTR *t) { return file->GetFileName(t); }, 260, false},
                {"TQHistoryFileGetBroadcastFileName", [&](BSTR *t) { return file->GetBroadcastFileName(t); }, 260,
                 false},
                {"TQHistoryFileGetConferenceId", [&](BSTR *t) { return file->GetConferenceId(t); }, 260, false}},
               h);
    CComBSTR id(L"conf-9");
    CheckActions({{"TQHistoryFileAddConferenceId", [&] { return file->AddConferenceId(id); }, {L"conf-9"}, {}, false},
                  {"TQHistoryFileLoad", [&] { return file->Load(); }, {}, {}, false}},
                 h);

    // 0xFFFF is the largest 16-bit count and must arrive in the long as 65535; if it were treated
    // as signed on the way, it would become -1.
    const struct {
        const char *exportName;
        std::function<HRESULT(long *)> get;
        int64_t engine;
    } numbers[] = {
        {"TQHistoryFileGetRecipientCount", [&](long *v) { return file->GetRecipientCount(v); }, 0xFFFF},
        {"TQHistoryFileGetSystemBroadcast", [&](long *v) { return file->IsSystemBroadcast(v); }, 1},
    };
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.exportName);
        FakeEngineScriptOutNumber(n.exportName, 1, n.engine);
        long value = -1;
        EXPECT_EQ(S_OK, n.get(&value));
        EXPECT_EQ(n.engine, value);
        FakeEngineScriptResult(n.exportName, 0xD104);
        EXPECT_EQ(E_FAIL, n.get(&value));
        EXPECT_EQ(TQErrFile, tqErrorLastCode());
    }

    // The system-broadcast mark ignores the engine's answer.
    MapEngineError(kEarlier);
    FakeEngineScriptResult("TQHistoryFileSetSystemBroadcast", 0xD104);
    EXPECT_EQ(S_OK, file->SetSystemBroadcast());
    EXPECT_EQ(h, Arg("TQHistoryFileSetSystemBroadcast", 0, 0));
    EXPECT_EQ(TQErrConnection, tqErrorLastCode());
}

TEST_F(FilesAndHistory, MessagesGoInAndComeOutAsTheyAre)
{
    CComPtr<ITQHistoryFile> file = NewHistoryFile();
    const DATE when = 46000.5123;
    CComBSTR name(L"Ann"), text(L"hello"), fileName(L"a.txt"), fileId(L"f-1"), size(L"12 KB"), hash(L"ab12");
    EXPECT_EQ(S_OK, file->AddMessage(name, text, -7, when, fileName, fileId, size, hash));
    EXPECT_EQ(HandleOf(file), Arg("TQHistoryFileAddMessage", 0, 0));
    // Entry i is compared with argument i + 1, because argument 0 is the handle: "a.txt" at entry
    // 4 is argument 5. Entries 2 and 3 are null since the type and the time are not texts; they
    // are checked on their own below.
    const wchar_t *texts[] = {L"Ann", L"hello", nullptr, nullptr, L"a.txt", L"f-1", L"12 KB", L"ab12"};
    for (uint32_t i = 0; i < 8; ++i)
        if (texts[i]) {
            EXPECT_EQ(texts[i], TextArg("TQHistoryFileAddMessage", 0, i + 1)) << i;
        }
    // The negative type must keep its 32-bit pattern, 0xFFFFFFF9, so both sides are compared as
    // unsigned values.
    EXPECT_EQ((uint32_t)-7, Arg("TQHistoryFileAddMessage", 0, 3) & 0xFFFFFFFFu);
    uint64_t bits = 0;
    // The log keeps the date as the raw 64 bits of the double. Copying the bytes compares it
    // exactly, where a cast to an integer would give 46000 and lose the time of day.
    std::memcpy(&bits, &when, sizeof bits);
    EXPECT_EQ(bits, Arg("TQHistoryFileAddMessage", 0, 4));
    EXPECT_EQ(S_OK, file->AddMessage(nullptr, text, 0, when, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(L"(null)", TextArg("TQHistoryFileAddMessage", 1, 1));
    EXPECT_EQ(L"(null)", TextArg("TQHistoryFileAddMessage", 1, 8));
    FakeEngineScriptResult("TQHistoryFileAddMessage", 0xD104);
    EXPECT_EQ(E_FAIL, file->AddMessage(name, text, 0, when, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(TQErrFile, tqErrorLastCode());

    // The engine's texts of the current message, copied; type and time as given.
    const TQWCHAR *out[] = {L"Bob", L"hi there", nullptr, nullptr, L"b.pdf", L"f-2", L"3 MB", L""};
    for (uint32_t i = 0; i < 8; ++i)
        if (out[i])
            FakeEngineScriptOutText("TQHistoryFileGetMessageData", i + 1, out[i]);
    // The top bit is set, so the value does not fit a positive INT. It must come out with the same
    // bits, as -2147483647, and not be clamped or refused.
    FakeEngineScriptOutNumber("TQHistoryFileGetMessageData", 3, 0x80000001);
    FakeEngineScriptOutDate("TQHistoryFileGetMessageData", 4, when);
    // Holds the six texts without a gap for the type and the time, so got[2] receives the engine's
    // argument 5, "b.pdf".
    CComBSTR got[6];
    INT type = 0;
    DATE time = 0;
    EXPECT_EQ(S_OK, file->GetMessageData(&got[0], &got[1], &type, &time, &got[2], &got[3], &got[4], &got[5]));
    const wchar_t *expected[] = {L"Bob", L"hi there", L"b.pdf", L"f-2", L"3 MB", L""};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], Text(got[i])) << i;
    EXPECT_EQ((INT)0x80000001, type);
    EXPECT_EQ(when, time);

    FakeEngineScriptResult("TQHistoryFileGetMessageData", 0xD104);
    // These pointers are given no value, so on failure GetMessageData must write null to all six
    // without reading or freeing what was there.
    BSTR failed[6];
    EXPECT_EQ(E_FAIL, file->GetMessageData(&failed[0], &failed[1], &type, &time, &failed[2], &failed[3], &failed[4],
                                           &failed[5]));
    for (BSTR b : failed)
        EXPECT_EQ(nullptr, b);
    EXPECT_EQ(TQErrFile, tqErrorLastCode());
}

TEST_F(FilesAndHistory, CloseTellsAFailedHistoryWriteApartAndRecordsNothing)
{
    CComPtr<ITQHistoryFile> file = NewHistoryFile();
    // Of the failures here only 0xD107 gets an answer of its own; 0xD104 and 0xD101 both become
    // E_FAIL. The last-error pair stays as it was in each case, even on success, so the HRESULT is
    // the caller's one source for the outcome.
    const struct {
        int engine;
        HRESULT answer;
    } cases[] = {{0, S_OK}, {0xD107, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)}, {0xD104, E_FAIL}, {0xD101, E_FAIL}};
    for (const auto &c : cases) {
        MapEngineError(kEarlier);
        FakeEngineScriptResult("TQHistoryFileClose", c.engine);
        EXPECT_EQ(c.answer, file->Close()) << c.engine;
        EXPECT_EQ(TQErrConnection, tqErrorLastCode());
        EXPECT_EQ(kEarlier, tqErrorLastValue());
    }
    // HRESULT_FROM_WIN32 places the Win32 code 3 below 0x8007. The literal pins the number that a
    // client may compare against.
    EXPECT_EQ((HRESULT)0x80070003, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(4u, FakeEngineCallCount("TQHistoryFileClose"));
}

TEST_F(FilesAndHistory, RecipientsAreTheProvidersOwnContacts)
{
    CComPtr<ITQHistoryFile> file = NewHistoryFile();
    CComPtr<ITQContact> contact;
    ASSERT_EQ(S_OK, tqContactCreate(FakeEngineNewHandle("contact"), &contact.p, nullptr));

    EXPECT_EQ(S_OK, file->AddRecipient(contact));
    EXPECT_EQ(HandleOf(contact), Arg("TQHistoryFileAddRecipient", 0, 1));
    EXPECT_EQ(S_OK, file->AddRecipient(nullptr)); // the engine's to refuse
    EXPECT_EQ(0u, Arg("TQHistoryFileAddRecipient", 1, 1));
    // The engine needs the handle behind the contact, which an object of another implementation
    // cannot supply. It is refused before the engine is called, so the count stays at the 2 calls
    // made above.
    EXPECT_EQ(E_INVALIDARG, file->AddRecipient(Foreign<ITQContact>()));
    EXPECT_EQ(2u, FakeEngineCallCount("TQHistoryFileAddRecipient"));

    CComPtr<ITQContact> recipient;
    EXPECT_EQ(S_OK, file->GetRecipient(3, &recipient));
    ASSERT_TRUE(recipient);
    EXPECT_EQ(3u, Arg("TQHistoryFileGetRecipient", 0, 1) & 0xFFFF);
    // Two contacts are open: the one made for this test and the recipient, which owns a handle of
    // its own and gives it back when released.
    EXPECT_EQ(2u, FakeEngineLedgerOpen("contact"));
    recipient.Release();
    EXPECT_EQ(1u, FakeEngineLedgerOpen("contact"));

    // An index the 16-bit count cannot reach is refused, never cut to another
    // recipient's; an engine failure hands out nothing.
    for (long index : {-1L, 0x10000L, 0x10003L}) {
        ITQContact *none = reinterpret_cast<ITQContact *>(1);
        EXPECT_EQ(E_FAIL, file->GetRecipient(index, &none)) << index;
        EXPECT_EQ(nullptr, none);
        // The engine was not asked, so the provider itself has to record the error for the refused
        // index.
        EXPECT_EQ(TQErrParameter, tqErrorLastCode());
    }
    EXPECT_EQ(1u, FakeEngineCallCount("TQHistoryFileGetRecipient"));
    FakeEngineScriptResult("TQHistoryFileGetRecipient", 0xD104);
    EXPECT_EQ(E_FAIL, file->GetRecipient(0, &recipient));
    EXPECT_EQ(nullptr, recipient.p);
    EXPECT_EQ(TQErrFile, tqErrorLastCode());
}

TEST_F(FilesAndHistory, SameFileAndEqualFile)
{
    CComPtr<ITQHistoryFile> file = NewHistoryFile(), other = NewHistoryFile();
    const struct {
        const wchar_t *name;
        long same;
    } names[] = {{L"Ann_2026.tqh", 1}, {L"ann_2026.TQH", 1}, {L"\u00c4rger.tqh", 1},
                 {L"Ann_2026.tq", 0}, {L"", 0},              {nullptr, 0}};
    // The names are compared without regard to case, and not for ASCII letters alone: for the name
    // with the capital umlaut, the engine is scripted to answer the lower-case form. "Ann_2026.tq"
    // lacks the last character and does not match. An empty or null name is no error; it answers
    // S_OK with 0.
    for (const auto &n : names) {
        FakeEngineScriptOutText("TQHistoryFileGetFileName", 1,
                                n.name && n.name[0] == L'\u00c4' ? L"\u00e4rger.tqh" : L"Ann_2026.tqh");
        CComBSTR name(n.name);
        long same = -1;
        EXPECT_EQ(S_OK, file->IsSameFile(name, &same));
        EXPECT_EQ(n.same, same) << (&n - names);
    }
    FakeEngineScriptResult("TQHistoryFileGetFileName", 0xD104);
    long same = -1;
    CComBSTR name(L"Ann_2026.tqh");
    EXPECT_EQ(E_FAIL, file->IsSameFile(name, &same));
    // The 0 must be written on failure too, so a caller that looks only at the flag does not take
    // the files for the same one.
    EXPECT_EQ(0, same);
    EXPECT_EQ(TQErrFile, tqErrorLastCode());

    // Equal means the same engine handle; no engine call.
    const uint32_t calls = FakeEngineCallCount(nullptr);
    long equal = -1;
    EXPECT_EQ(S_OK, file->IsEqual(file, &equal));
    EXPECT_EQ(1, equal);
    EXPECT_EQ(S_OK, file->IsEqual(other, &equal));
    EXPECT_EQ(0, equal);
    EXPECT_EQ(S_OK, file->IsEqual(nullptr, &equal));
    EXPECT_EQ(0, equal);
    // Set back to -1 because the call before left 0 here, and the refused object must be seen to
    // write its own 0.
    equal = -1;
    EXPECT_EQ(E_INVALIDARG, file->IsEqual(Foreign<ITQHistoryFile>(), &equal));
    EXPECT_EQ(0, equal);
    EXPECT_EQ(calls, FakeEngineCallCount(nullptr));
}

} // namespace
