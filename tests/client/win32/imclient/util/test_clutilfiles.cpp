// The client's file and folder functions, on paths as text and on files in a
// folder of the test's own.
#include "clutiltest.h"

#include "util/clutilfiles.h"
#include "wbclient.h"

namespace {

using clt::Str;
using clt::TempFolder;

class ClientFiles : public clt::UtilTest {};

// Answers the folder of the running test executable without a trailing backslash, which is why the
// expected tails in PathTexts start with one.
std::wstring ProgramFolder()
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring s = exe;
    return s.substr(0, s.rfind(L'\\'));
}

TEST_F(ClientFiles, PathTexts)
{
    struct FolderCase {
        const wchar_t *path, *folder;
    } folders[] = {
        {L"C:\\dir\\file.txt", L"C:\\dir"}, {L"file.txt", L""},     {L"C:\\dir\\", L"C:\\dir"},
        {L"\\\\srv\\share\\a", L"\\\\srv\\share"}, {nullptr, L""},
    };
    for (const auto &c : folders) {
        // The old text shows that the result is overwritten even when the path is null or has no
        // folder part.
        _bstr_t folder(L"old");
        GetPathFolder(folder, c.path);
        EXPECT_EQ(c.folder, Str(folder)) << (c.path ? c.path : L"(null)");
    }
    // Only the first 259 characters are looked at.
    std::wstring longPath = L"C:\\" + std::wstring(250, L'a') + L"\\" + std::wstring(20, L'b') + L"\\c";
    _bstr_t folder;
    GetPathFolder(folder, longPath.c_str());
    // The backslash after the 250 letters is at index 253 (3 for the drive, then 250). The next
    // one is at 274, past the 259 characters examined, so the cut falls at 253.
    EXPECT_EQ(longPath.substr(0, 253), Str(folder));

    // An extension is what follows the last dot of the last path component: the dot in the folder
    // a.b does not count, and archive.tar.gz loses only its .gz.
    struct ExtCase {
        const wchar_t *path, *extension, *result;
    } extensions[] = {
        {L"C:\\a.b\\file", L"txt", L"C:\\a.b\\file.txt"},
        {L"C:\\dir\\file.doc", L"txt", L"C:\\dir\\file.txt"},
        {L"C:\\dir\\archive.tar.gz", L"txt", L"C:\\dir\\archive.tar.txt"},
        {L"report", L"hst", L"report.hst"},
    };
    for (const auto &c : extensions) {
        wchar_t buffer[MAX_PATH];
        wcscpy(buffer, c.path);
        EXPECT_TRUE(SetPathExtension(buffer, MAX_PATH, c.extension));
        EXPECT_STREQ(c.result, buffer);
    }
    // The path has 9 characters; with .txt and the terminator it would need 14, more than the 12
    // given. The call must fail and leave the buffer as it was.
    wchar_t small[12] = L"C:\\d\\file";
    EXPECT_FALSE(SetPathExtension(small, 12, L"txt")) << "no room for the extension";
    EXPECT_STREQ(L"C:\\d\\file", small);

    wchar_t ext[8] = L"x";
    EXPECT_TRUE(GetPathExtension(L"C:\\dir\\file.doc", ext, 8));
    EXPECT_STREQ(L".doc", ext);
    // The buffer still holds .doc from the call before, so an empty result proves that a path
    // without an extension clears it.
    EXPECT_TRUE(GetPathExtension(L"C:\\a.b\\file", ext, 8));
    EXPECT_STREQ(L"", ext);
    // A size of 4 leaves room for three characters and the terminator. A cut extension still
    // counts as success, unlike in SetPathExtension, which refuses.
    EXPECT_TRUE(GetPathExtension(L"C:\\dir\\file.document", ext, 4));
    EXPECT_STREQ(L".do", ext);
    EXPECT_FALSE(GetPathExtension(nullptr, ext, 8));

    // Dots, at signs, spaces, commas and equals signs each become one underscore, so the length of
    // the text does not change.
    struct NameCase {
        const wchar_t *text, *result;
    } names[] = {
        {L"John.Doe@example.com", L"John_Doe_example_com"}, {L"cn=a b,o=x", L"cn_a_b_o_x"}, {L"", L""}};
    for (const auto &c : names) {
        _bstr_t text(c.text);
        SanitizeFileName(text);
        EXPECT_EQ(c.result, Str(text));
    }
    _bstr_t shared(L"a.b");
    // Copies of a _bstr_t share one counted buffer, so editing the text in place through the copy
    // would change the original too.
    _bstr_t copy = shared;
    SanitizeFileName(copy);
    EXPECT_EQ(L"a.b", Str(shared)) << "a copy of the holder keeps its text";

    // Folders in the name are dropped, even a full path on another drive, and the last component
    // is put behind the program folder. A backslash that is the very first character is not cut
    // off, so it appears doubled.
    struct ProgramCase {
        const wchar_t *name, *tail;
    } programs[] = {
        {L"sounds\\imrcv.wav", L"\\imrcv.wav"}, {L"imrcv.wav", L"\\imrcv.wav"},
        {L"\\imrcv.wav", L"\\\\imrcv.wav"},     {L"C:\\other\\TQCLEN.DLL", L"\\TQCLEN.DLL"},
    };
    for (const auto &c : programs) {
        _bstr_t path;
        MakeProgramFilePath(c.name, path);
        EXPECT_EQ(ProgramFolder() + c.tail, Str(path)) << c.name;
    }
}

TEST_F(ClientFiles, NumberedNames)
{
    TempFolder dir;
    dir.write(L"report.txt", "1");
    dir.write(L"report(1).txt", "2");
    // The folder name contains a dot while the file in it has no extension; the number must go to
    // the end of the path, not in front of .2.
    ASSERT_TRUE(CreateDirectoryW(dir.file(L"v1.2").c_str(), nullptr));
    dir.write(L"v1.2\\notes", "3");

    // For report.txt the (1) variant exists, so the first free number is 2. Numbering starts at 1
    // even when the plain name is free.
    struct UniqueCase {
        const wchar_t *name, *result;
    } unique[] = {
        {L"report.txt", L"report(2).txt"},
        {L"v1.2\\notes", L"v1.2\\notes(1)"},
        {L"fresh.txt", L"fresh(1).txt"}, // the path itself is not tested
    };
    for (const auto &c : unique) {
        _bstr_t path(dir.file(c.name).c_str());
        MakeUniqueFileName(path);
        EXPECT_EQ(dir.file(c.result), Str(path));
    }

    // Number 0 stands for the name itself and 1 for the (1) variant. The answer is empty when that
    // file does not exist, as with 2 here.
    EXPECT_EQ(dir.file(L"report.txt"), Str(NextNumberedFileName(dir.file(L"report.txt").c_str(), 0)));
    EXPECT_EQ(dir.file(L"report(1).txt"), Str(NextNumberedFileName(dir.file(L"report.txt").c_str(), 1)));
    EXPECT_EQ(L"", Str(NextNumberedFileName(dir.file(L"report.txt").c_str(), 2)));
    EXPECT_EQ(L"", Str(NextNumberedFileName(dir.file(L"fresh.txt").c_str(), -1)));
}

TEST_F(ClientFiles, FindDownloadedFile)
{
    // The search tries a.txt, then a(1).txt and so on, and ends at the first name that is absent.
    // Only files of the given size reach the host's hash check, so asked lists those questions in
    // order: in the first case a.txt has 2 bytes instead of 4 and is passed over without a
    // question.
    struct Case {
        const char *what;
        std::vector<std::pair<const wchar_t *, std::string>> files;
        std::vector<const wchar_t *> confirmed;
        const wchar_t *size;
        const wchar_t *found;
        std::vector<const wchar_t *> asked;
    } cases[] = {
        {"wrong size first, then the copy", {{L"a.txt", "xx"}, {L"a(1).txt", "abcd"}}, {L"a(1).txt"}, L"4",
         L"a(1).txt", {L"a(1).txt"}},
        {"stops at the first missing variant", {{L"a(1).txt", "abcd"}}, {L"a(1).txt"}, L"4", L"", {}},
        {"same size, other content", {{L"a.txt", "abcd"}, {L"a(1).txt", "efgh"}}, {L"a(1).txt"}, L"4", L"a(1).txt",
         {L"a.txt", L"a(1).txt"}},
        {"the name itself", {{L"a.txt", "abcd"}}, {L"a.txt"}, L"4", L"a.txt", {L"a.txt"}},
        {"no size matches", {{L"a.txt", "abcd"}, {L"a(1).txt", "abc"}}, {L"a.txt", L"a(1).txt"}, L"5", L"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        for (const auto &f : c.files)
            dir.write(f.first, f.second);
        // One host serves all the cases of the loop, so confirmations and questions from the
        // previous case must go.
        host.matchingFiles.clear();
        host.hashQuestions.clear();
        for (const auto *name : c.confirmed)
            host.matchingFiles.push_back(dir.file(name));
        _bstr_t found = FindDownloadedFile(L"a.txt", c.size, L"HASH", dir.path().c_str());
        EXPECT_EQ(*c.found ? dir.file(c.found) : L"", Str(found));
        // The loop below indexes hashQuestions by the expected count, so a difference in size has
        // to stop the test here.
        ASSERT_EQ(c.asked.size(), host.hashQuestions.size());
        for (size_t i = 0; i < c.asked.size(); i++) {
            EXPECT_EQ(L"HASH", host.hashQuestions[i].first);
            EXPECT_EQ(dir.file(c.asked[i]), host.hashQuestions[i].second);
        }
    }
}

TEST_F(ClientFiles, FileExists)
{
    TempFolder dir;
    dir.write(L"here.txt", "x");
    EXPECT_TRUE(FileExists(dir.file(L"here.txt").c_str()));
    EXPECT_FALSE(FileExists(dir.file(L"gone.txt").c_str()));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(FileExists(dir.path().c_str())) << "a folder is not a file";

    // Another program writing the file without sharing it does not make it
    // disappear.
    HANDLE writer = CreateFileW(dir.file(L"busy.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // With share mode 0 any attempt to open the file for reading fails while this handle is open,
    // so the check cannot depend on opening it.
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_TRUE(FileExists(dir.file(L"busy.txt").c_str()));
    // The file must be closed before dir goes out of scope, or the folder could not be removed.
    CloseHandle(writer);
}

TEST_F(ClientFiles, AppDataFolderIsMade)
{
    _bstr_t path;
    ASSERT_TRUE(GetAppDataFolder(path));
    std::wstring p = Str(path);
    // The ending compared below is 15 characters long; a shorter path would make the start index
    // of substr wrap around.
    ASSERT_GT(p.size(), 15u);
    EXPECT_EQ(L"\\Ostrel\\Quillet", p.substr(p.size() - 15));
    DWORD attributes = GetFileAttributesW(p.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // The second call meets a folder that already exists, which must count as success and give the
    // same path.
    _bstr_t again;
    ASSERT_TRUE(GetAppDataFolder(again));
    EXPECT_EQ(p, Str(again));
}

TEST_F(ClientFiles, SaveAsTextDialog)
{
    // Replaces the library from SetUp with one that also supplies the texts for the filter and the
    // title, so both can be compared exactly.
    ASSERT_NE(nullptr, wb::UseResourceLibrary(L"tqcltest.dll", {{462, L"Text files"}, {212, L"All files"},
                                                                {463, L"Save the conversation"}}));
    HWND owner = GetDesktopWindow();
    // The scripted answer serves one dialog only; the second prompt below finds none and acts as
    // cancelled.
    wb::AnswerFileDialog(L"C:\\users\\me\\chat.txt");
    _bstr_t path(L"before");
    ASSERT_TRUE(PromptSaveAsText(owner, path));
    EXPECT_EQ(L"C:\\users\\me\\chat.txt", Str(path));
    ASSERT_EQ(1u, wb::FileDialogs().size());
    const wb::FileDialogRecord &dialog = wb::FileDialogs()[0];
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(owner, dialog.owner);
    EXPECT_EQ(L"Text files|*.txt|All files|*.*", dialog.filter);
    EXPECT_EQ(L"Save the conversation", dialog.title);
    EXPECT_EQ(L"", dialog.initialFile);
    EXPECT_EQ(L"txt", dialog.defaultExtension);
    EXPECT_EQ(260u, dialog.maxFile);
    EXPECT_EQ(0x880Eu, dialog.flags);

    EXPECT_FALSE(PromptSaveAsText(owner, path)) << "cancelled";
    // Cancelling must leave the caller's path alone, so it still holds the first answer.
    EXPECT_EQ(L"C:\\users\\me\\chat.txt", Str(path));
}

} // namespace
