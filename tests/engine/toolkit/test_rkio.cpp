// File input and output: the open table, reading, writing and seeking,
// folders, the wide-path marker and the SHA-512 text of a file.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/tqmem.h"
#include "platform/tqos.h"
#include "platform/tqosfile.h"
#include "toolkit/rkio.h"

#ifdef _WIN32
#include <windows.h>
// A string literal rather than a char, so the compiler joins it with its neighbours before any +
// runs: dir + SEP "a" SEP "b" is a single append.
#define SEP "\\"
#else
#include <sys/stat.h>
#define SEP "/"
#endif

namespace {
// freshDir adds a folder here and RemoveDirs walks the list after the last test, so a failing test
// still gets its files removed.
std::vector<std::string> g_dirs;

// Removes the tests' folders when the program ends.
struct RemoveDirs : ::testing::Environment {
    void TearDown() override
    {
        // The error_code overload does not throw on a failed removal, so one folder that cannot be
        // deleted does not keep the rest from being tried.
        std::error_code ignored;
        for (const std::string &d : g_dirs) std::filesystem::remove_all(d, ignored);
    }
};
// The initializer runs before main, which is early enough for the registration to count.
// googletest takes ownership of the object, so nothing here deletes it.
const auto *g_removeDirs = ::testing::AddGlobalTestEnvironment(new RemoveDirs);

// A fresh folder for each test under the system's temporary folder.
std::string freshDir(const char *test)
{
    static int counter = 0;
    char base[512] = "/tmp";
#ifdef _WIN32
    DWORD n = GetTempPathA(sizeof base, base);
    // GetTempPathA ends its path with a backslash. It is cut off because SEP is put in front of
    // the folder name below.
    if (n && base[n - 1] == '\\') base[n - 1] = 0;
#endif
    // The counter keeps the folders of one run apart even when two calls see the same tick value;
    // thread id and ticks are there to separate runs.
    std::string dir = std::string(base) + SEP + "rkio-" + std::to_string(tqOsThreadId()) + "-" +
                      std::to_string(tqOsTicks()) + "-" + std::to_string(++counter) + "-" + test;
    EXPECT_EQ(0, RkioCreateDirectoryTree(dir.c_str())) << dir;
    g_dirs.push_back(dir);
    return dir;
}

// ASSERT_NE needs a function returning void, and it leaves only this helper: the calling test
// carries on after a failed write. Binary mode keeps the byte count exact on Windows, which the
// size checks rely on.
void writeFile(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Returns -1 when the file cannot be opened, the same value the open table uses for "no file
// afterwards".
long fileSize(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return -1;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

// Byte i is (7i + 3) mod 256: 3, 10, 17, and at i = 37 it wraps from 262 to 6. The SHA-512 texts
// below were made from these bytes, so a change of formula invalidates them.
std::string pattern(size_t n)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 7 + 3) & 255);
    return s;
}
} // namespace

TEST(RkioOpen, Table)
{
    std::string dir = freshDir("open");
    // The rows share one folder, so each needs a file name of its own; otherwise the file left by
    // one row would decide the result of another.
    struct Case {
        const char *what;
        const char *file;     // under the test folder
        bool exists;          // made with 5 bytes first
        uint16_t flags;
        // Passed as the last argument of RkioOpen. With 1 a missing file is an error, with 0 it is
        // created, and RKIO_CREATE in the flags overrides a 1.
        int openExisting;
        TQRESULT result;
        // -2 skips the size check; the folder row uses it because a size means nothing there.
        long sizeAfter;       // -1: no file afterwards
    } cases[] = {
        {"open missing", "a", false, 0, 1, RKIO_ERR_NOT_FOUND, -1},
        {"open existing", "b", true, 0, 1, 0, 5},
        {"open read-only", "c", true, RKIO_READONLY | 0x20, 1, 0, 5},
        {"truncate existing", "d", true, RKIO_TRUNCATE, 1, 0, 0},
        {"truncate missing", "e", false, RKIO_TRUNCATE, 1, RKIO_ERR_NOT_FOUND, -1},
        {"read-only create refused", "f", false, RKIO_READONLY, 0, RKIO_ERR_ACCESS, -1},
        {"open-always creates", "g", false, 0, 0, 0, 0},
        {"open-always keeps content", "h", true, 0, 0, 0, 5},
        {"create-always empties", "i", true, RKIO_TRUNCATE, 0, 0, 0},
        {"create-new on existing", "j", true, RKIO_NEW, 0, RKIO_ERR_ACCESS, 5},
        {"create-new", "k", false, RKIO_NEW, 0, 0, 0},
        {"create flag beats open-existing", "l", false, RKIO_CREATE | RKIO_TRUNCATE, 1, 0, 0},
        {"missing folder", "m" SEP "n" SEP "o", false, 0, 0, RKIO_ERR_NOT_FOUND, -1},
        {"folders made", "p" SEP "q" SEP "r", false, RKIO_MAKE_DIRS, 0, 0, 0},
        {"folders made, file still missing", "s" SEP "t", false, RKIO_MAKE_DIRS, 1, RKIO_ERR_NOT_FOUND, -1},
        {"a folder is no file", "", false, 0, 1, RKIO_ERR_ACCESS, -2},
        {"claimed alone", "u", true, RKIO_NO_SHARE, 1, 0, 5},
        {"share read", "v", true, RKIO_SHARE_READ, 1, 0, 5},
    };
    for (const Case &c : cases) {
        std::string path = dir + SEP + c.file;
        if (!*c.file) path = dir;
        if (c.exists) writeFile(path, "12345");
        // Left uninitialised on purpose of the checks below: RkioOpen itself has to set handle and
        // path, on failure as well as on success.
        RKIO_FILE f;
        TQRESULT r = RkioOpen(path.c_str(), c.flags, &f, c.openExisting);
        EXPECT_EQ(c.result, r) << c.what;
        if (r == 0) {
            EXPECT_NE(TQOS_FILE_NONE, f.handle) << c.what;
            // The length includes the terminating zero, so a path of 20 characters is stored as
            // 21.
            EXPECT_EQ(path.size() + 1, f.pathLength) << c.what;
            EXPECT_EQ(0, RkioClose(&f));
            EXPECT_EQ(TQOS_FILE_NONE, f.handle);
        } else {
            EXPECT_EQ(TQOS_FILE_NONE, f.handle) << c.what;
            EXPECT_EQ(0u, f.path) << c.what << ": the path copy is freed";
        }
        if (c.sizeAfter != -2) {
            EXPECT_EQ(c.sizeAfter, fileSize(path)) << c.what;
        }
    }
    // That row asked for s and t with RKIO_MAKE_DIRS: the folder was made first, then the open
    // found no file, and the folder is not rolled back.
    EXPECT_EQ(0, RkioExists((dir + SEP "s").c_str())) << "the folder of the failed open stays";
}

TEST(RkioOpen, SecondOpenOfAClaimedFile)
{
    std::string path = freshDir("claim") + SEP "claimed";
    writeFile(path, "data");
    RKIO_FILE first, second;
    ASSERT_EQ(0, RkioOpen(path.c_str(), RKIO_NO_SHARE, &first, 1));
    // Both opens come from the same process, so a claim has to hold there too, and asking for
    // read-only access does not get round it.
    EXPECT_EQ(RKIO_ERR_ACCESS, RkioOpen(path.c_str(), RKIO_NO_SHARE, &second, 1));
    EXPECT_EQ(RKIO_ERR_ACCESS, RkioOpen(path.c_str(), RKIO_NO_SHARE | RKIO_READONLY, &second, 1));
    // The claim leaves the position alone and the owner reads on.
    char buf[4];
    uint16_t got = 0;
    EXPECT_EQ(0, RkioRead(&first, RKIO_CURRENT_POS, 4, buf, &got));
    EXPECT_EQ(0, memcmp("data", buf, 4));
    RkioClose(&first);
    // Opening again proves that closing gave up the claim and that the two refused opens left none
    // behind.
    ASSERT_EQ(0, RkioOpen(path.c_str(), RKIO_NO_SHARE, &second, 1));
    RkioClose(&second);
}

TEST(Rkio, ReadWriteSeek)
{
    std::string path = freshDir("rw") + SEP "data.bin";
    RKIO_FILE f;
    ASSERT_EQ(0, RkioOpen(path.c_str(), RKIO_TRUNCATE, &f, 0));
    uint16_t n = 0;
    // The second argument picks the origin (0 start, 1 current position, 2 end) and the third is
    // the offset from it. The writes below overwrite and do not insert: 11 bytes, one more at the
    // end, then byte 0 replaced, which gives 12.
    EXPECT_EQ(0, RkioWrite(&f, 1, 0, 11, "hello world", &n));
    EXPECT_EQ(11, n);
    EXPECT_EQ(0, RkioWrite(&f, 2, 0, 1, "!", &n)); // at the end
    EXPECT_EQ(0, RkioWrite(&f, 0, 0, 1, "H", &n)); // at the start
    uint32_t size = 0, pos = 0;
    EXPECT_EQ(0, RkioGetSize(&f, &size));
    EXPECT_EQ(12u, size);

    char buf[16] = {};
    EXPECT_EQ(0, RkioRead(&f, 6, 5, buf, &n));
    EXPECT_EQ(std::string("world"), std::string(buf, n));
    EXPECT_EQ(0, RkioRead(&f, RKIO_CURRENT_POS, 1, buf, &n));
    EXPECT_EQ('!', buf[0]);
    // The two reads before took bytes 6 to 10 and byte 11, so the position is 12, the end, and
    // nothing is left to read.
    EXPECT_EQ(RKIO_ERR_EOF, RkioRead(&f, RKIO_CURRENT_POS, 4, buf, &n));
    EXPECT_EQ(0, n);
    // A short read reports the end of file and still delivers what it found: from offset 10 of 12,
    // four bytes are asked for and two arrive.
    EXPECT_EQ(RKIO_ERR_EOF, RkioRead(&f, 10, 4, buf, &n));
    EXPECT_EQ(2, n);

    // The offset is unsigned in the signature but taken as signed here: 12 - 5 = 7, then 7 - 2 = 5
    // from the current position. Going back 50 from 5 would land before the start and is refused.
    EXPECT_EQ(0, RkioSeek(&f, (uint32_t)-5, 2, &pos)); // signed from the end
    EXPECT_EQ(7u, pos);
    EXPECT_EQ(0, RkioSeek(&f, (uint32_t)-2, 1, &pos));
    EXPECT_EQ(5u, pos);
    EXPECT_EQ(RKIO_ERR_SEEK, RkioSeek(&f, (uint32_t)-50, 1, &pos));
    EXPECT_EQ(0, RkioSeek(&f, 0, 0, &pos));
    // Reading exactly up to the end is a success; the end-of-file code appears only when fewer
    // bytes arrive than were asked for.
    EXPECT_EQ(0, RkioRead(&f, RKIO_CURRENT_POS, 12, buf, &n));
    EXPECT_EQ(std::string("Hello world!"), std::string(buf, n));

    EXPECT_EQ(0, RkioClose(&f));
    EXPECT_EQ(0, RkioClose(&f)); // already closed
    // n still holds 12 from the last full read, so the zero below shows that a failed read clears
    // the count.
    EXPECT_EQ(RKIO_ERR_HANDLE, RkioRead(&f, 0, 1, buf, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(RKIO_ERR_HANDLE, RkioWrite(&f, 0, 0, 1, "x", &n));

    // Writing through a read-only open fails and says so.
    ASSERT_EQ(0, RkioOpen(path.c_str(), RKIO_READONLY, &f, 1));
    EXPECT_NE(0, RkioWrite(&f, 1, 0, 1, "x", &n));
    EXPECT_EQ(0, n);
    RkioClose(&f);
}

TEST(Rkio, FoldersExistsDelete)
{
    std::string dir = freshDir("dirs");
    std::string deep = dir + SEP "a" SEP "b" SEP "c" SEP "d";
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioExists(deep.c_str()));
    // RkioCreateDirectory makes one level only, and a, b and c do not exist yet. The tree call
    // makes all of them and also accepts an existing folder, which the single-level call refuses.
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioCreateDirectory(deep.c_str()));
    EXPECT_EQ(0, RkioCreateDirectoryTree(deep.c_str()));
    EXPECT_EQ(0, RkioExists(deep.c_str()));
    EXPECT_EQ(0, RkioCreateDirectoryTree(deep.c_str())) << "an existing tree is fine";
    EXPECT_EQ(RKIO_ERR_ACCESS, RkioCreateDirectory(deep.c_str()));
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioCreateDirectoryTree(""));

    std::string file = deep + SEP "e" SEP "f.txt";
    // The last part of the path is taken as a file name, so only folder e is made and f.txt is
    // left to the caller.
    EXPECT_EQ(0, RkioCreateParentDirectories(file.c_str()));
    EXPECT_EQ(0, RkioExists((deep + SEP "e").c_str()));
    writeFile(file, "x");
    EXPECT_EQ(0, RkioExists(file.c_str()));
    EXPECT_EQ(0, RkioDelete(file.c_str()));
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioExists(file.c_str()));
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioDelete(file.c_str()));
}

TEST(Rkio, WidePathMarkerReachesANonAsciiName)
{
    std::string dir = freshDir("wide");
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows: \x9F and e together would be read as one oversized escape.
    const char *utf8Name = "Gr\xC3\xBC\xC3\x9F" "e-\xE6\x97\xA5\xE6\x9C\xAC.txt"; // Grüße-日本.txt
    std::string marked = RKIO_WIDE_MARKER + dir + SEP + utf8Name;
    RKIO_FILE f;
    ASSERT_EQ(0, RkioOpen(marked.c_str(), RKIO_TRUNCATE, &f, 0));
    uint16_t n = 0;
    EXPECT_EQ(0, RkioWrite(&f, 1, 0, 3, "abc", &n));
    RkioClose(&f);
    EXPECT_EQ(0, RkioExists(marked.c_str()));

    // The file carries the real name, as the system's own calls see it.
#ifdef _WIN32
    std::wstring wide;
    {
        // The temporary folder came from an ANSI call, so it is converted with CP_ACP. The first
        // call returns the needed length, including the terminating zero, and the second fills the
        // buffer.
        int units = MultiByteToWideChar(CP_ACP, 0, dir.c_str(), -1, nullptr, 0);
        std::vector<wchar_t> w(units);
        MultiByteToWideChar(CP_ACP, 0, dir.c_str(), -1, w.data(), units);
        wide = std::wstring(w.data()) + L"\\Gr\u00FC\u00DFe-\u65E5\u672C.txt";
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(3u, data.nFileSizeLow);
#else
    EXPECT_EQ(3, fileSize(dir + SEP + utf8Name));
#endif
    char *hash = nullptr;
    EXPECT_EQ(0, RkioHashFile(marked.c_str(), &hash));
    tqMemFree(&hash);
    EXPECT_EQ(0, RkioDelete(marked.c_str()));
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioExists(marked.c_str()));

    // Missing non-ASCII folders are made through the marker too.
    std::string folder = RKIO_WIDE_MARKER + dir + SEP "\xC3\x84rger" SEP "\xE6\x97\xA5";
    ASSERT_EQ(0, RkioOpen((folder + SEP "f").c_str(), RKIO_MAKE_DIRS, &f, 0));
    RkioClose(&f);
    EXPECT_EQ(0, RkioExists(folder.c_str()));
#ifdef _WIN32
    // Cutting at the last backslash drops the file name from the wide path and leaves the test
    // folder.
    std::wstring wfolder = wide.substr(0, wide.rfind(L'\\')) + L"\\\u00C4rger\\\u65E5";
    DWORD attributes = GetFileAttributesW(wfolder.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory check below would pass for a
    // folder that does not exist; this has to be tested first.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    ASSERT_EQ(0, stat((dir + SEP "\xC3\x84rger" SEP "\xE6\x97\xA5").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
#endif
}

TEST(Rkio, HashFileMatchesOpenSsl)
{
    // Expected: openssl dgst -sha512 -binary FILE | base64 -w0
    struct Case {
        // An empty file, one of 8192 bytes, and one that is no multiple of that: 20000 = 2 * 8192
        // + 3616.
        size_t size;
        const char *base64;
    } cases[] = {
        {0, "z4PhNX7vuL3xVChQ1m2AB9Yg5AULVxXcg/SpIdNs6c5H0NE8XYXysP+DGNKHfuwvY7kxvUdBeoGlODJ6+SfaPg=="},
        {8192, "R4nxJLTrkAA12Uco9nEZx54MhiGShKLL/xArZaIlsLdZvGrYDCOEgyxPHBKk8Z+LZpGgat7C4LU1iibK8k7a8A=="},
        {20000, "ht0T5SWnhNsah4tBpD0ruplYqnJP9FIwOTThH9N7gM8MwRZYnLQz+N/LclEFfU6XXNweTew7Za+f5fVxuGMygQ=="},
    };
    std::string dir = freshDir("hash");
    for (const Case &c : cases) {
        std::string path = dir + SEP + std::to_string(c.size);
        writeFile(path, pattern(c.size));
        char *text = nullptr;
        EXPECT_EQ(0, RkioHashFile(path.c_str(), &text));
        ASSERT_NE(nullptr, text);
        // SHA-512 gives 64 bytes, and base64 turns every started group of 3 into 4 characters: 22
        // * 4 = 88, with no line breaks.
        EXPECT_EQ(88u, strlen(text));
        EXPECT_STREQ(c.base64, text);
        tqMemFree(&text);
    }
    // A non-null dummy, so the check for nullptr proves that the failed call cleared the pointer.
    // It is never dereferenced or freed.
    char *text = reinterpret_cast<char *>(1);
    EXPECT_EQ(RKIO_ERR_NOT_FOUND, RkioHashFile((dir + SEP "missing").c_str(), &text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(RKIO_ERR_HASH_ARG, RkioHashFile(nullptr, &text));
    EXPECT_EQ(RKIO_ERR_HASH_ARG, RkioHashFile("x", nullptr));
}

#ifdef _WIN32
TEST(RkioOpen, WindowsSharingAndHiddenFiles)
{
    std::string dir = freshDir("share");
    std::string path = dir + "\\shared";
    writeFile(path, "12345");
    struct Case {
        const char *what;
        // Windows checks sharing both ways: the second open's access against what the first
        // shares, and the first one's access against what the second shares. The last row covers
        // the latter.
        uint16_t firstFlags, secondFlags;
        TQRESULT second;
    } cases[] = {
        {"both share reading and writing", 0, 0, 0},
        {"first shares reading only, second writes", RKIO_SHARE_READ, 0, RKIO_ERR_ACCESS},
        {"first shares nothing", RKIO_NO_SHARE, RKIO_READONLY, RKIO_ERR_ACCESS},
        {"second shares nothing", 0, RKIO_NO_SHARE, RKIO_ERR_ACCESS},
    };
    for (const Case &c : cases) {
        RKIO_FILE a, b;
        ASSERT_EQ(0, RkioOpen(path.c_str(), c.firstFlags, &a, 1)) << c.what;
        EXPECT_EQ(c.second, RkioOpen(path.c_str(), c.secondFlags, &b, 1)) << c.what;
        // Also reached when the second open was refused; the handle is then TQOS_FILE_NONE, and
        // closing such a record is harmless.
        RkioClose(&b);
        RkioClose(&a);
    }

    // Create-always is refused on a hidden file; the open empties it instead.
    std::string hidden = dir + "\\hidden";
    writeFile(hidden, "12345");
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    RKIO_FILE f;
    EXPECT_EQ(0, RkioOpen(hidden.c_str(), RKIO_TRUNCATE, &f, 0));
    RkioClose(&f);
    EXPECT_EQ(0, fileSize(hidden));
    // The surviving attribute shows that the same file was emptied and not replaced by a new one.
    EXPECT_TRUE(GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}
#endif

// ---- owner-only files (reports, key log) ---------------------------------

#ifdef _WIN32
#include <aclapi.h>
#include <sddl.h>
#else
#include <unistd.h>
#endif
#include <fstream>
#include <sstream>

namespace {
std::string readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Appends through tqOsFileOpenPrivate as the report and key-log writers do.
uint32_t appendPrivate(const std::string &path, const std::string &text)
{
    TQOS_FILE f = TQOS_FILE_NONE;
    uint32_t r = tqOsFileOpenPrivate(path.c_str(), &f);
    if (r) return r;
    uint32_t done = 0;
    // The result is kept until after the close, so the handle is released whether or not the write
    // succeeded.
    r = tqOsFileWrite(f, text.data(), (uint32_t)text.size(), &done);
    tqOsFileClose(f);
    return r;
}

// Nobody but the user (and the system account) is let in.
bool ownerOnly(const std::string &path)
{
#ifdef _WIN32
    // dacl will point into the memory of sd, so only sd is freed. A null DACL grants everyone full
    // access, which is why it counts as a failure below.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd) != ERROR_SUCCESS || !dacl)
        return false;
    bool ok = true;
    for (int i = 0; i < dacl->AceCount; i++) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace))) return false;
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        char *sid = nullptr;
        ConvertSidToStringSidA(&ace->SidStart, &sid);
        std::string name = sid ? sid : "";
        LocalFree(sid);
        // S-1-5-18 is the system account and S-1-5-21- starts the SIDs of machine and domain
        // accounts. Groups such as Everyone (S-1-1-0) match neither. The prefix does not tell one
        // such account from another.
        ok &= name == "S-1-5-18" || name.rfind("S-1-5-21-", 0) == 0;
    }
    LocalFree(sd);
    return ok;
#else
    struct stat st;
    // lstat looks at the path itself, so a symbolic link is no regular file here even when its
    // target is a private one.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600;
#endif
}
} // namespace

TEST(OsFilePrivate, AppendsOnlyToAPrivateFileAndReplacesAnythingElse)
{
    std::string dir = freshDir("private");
    std::string path = dir + SEP "report.ert";

    // New: created owner-only.
    ASSERT_EQ(0u, appendPrivate(path, "one"));
    EXPECT_TRUE(ownerOnly(path));
    // Its own private file: appended to.
    ASSERT_EQ(0u, appendPrivate(path, "two"));
    EXPECT_EQ("onetwo", readAll(path));

    // A file others may read (as a planted one would be): replaced by a new
    // private file, so nobody who opened the old one sees what follows.
    remove(path.c_str());
    writeFile(path, "planted");
#ifdef _WIN32
    // A DACL that lets everyone in.
    PSECURITY_DESCRIPTOR open = nullptr;
    // The text describes a DACL cut off from inheritance (P) with one entry that allows (A) all
    // access (GA) to Everyone (WD).
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;GA;;;WD)", SDDL_REVISION_1, &open,
                                                                     nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL everyone = nullptr;
    GetSecurityDescriptorDacl(open, &present, &everyone, &defaulted);
    ASSERT_EQ((DWORD)ERROR_SUCCESS, SetNamedSecurityInfoA(const_cast<char *>(path.c_str()), SE_FILE_OBJECT,
                                                          DACL_SECURITY_INFORMATION, nullptr, nullptr, everyone,
                                                          nullptr));
    // everyone points into this descriptor, so it may be freed only after the DACL has been
    // applied.
    LocalFree(open);
#else
    chmod(path.c_str(), 0644);
#endif
    // Without this precondition the steps below would prove nothing, since a file that is already
    // private is simply appended to.
    ASSERT_FALSE(ownerOnly(path));
    ASSERT_EQ(0u, appendPrivate(path, "secret"));
    EXPECT_EQ("secret", readAll(path));
    EXPECT_TRUE(ownerOnly(path));

    // A second name of the file: the path gets a file of its own and the
    // other name keeps the old contents.
    std::string other = dir + SEP "other";
    remove(path.c_str());
    ASSERT_EQ(0u, appendPrivate(path, "old"));
#ifdef _WIN32
    // The two calls take their arguments in opposite order: CreateHardLinkA wants the new name
    // first, link the existing one.
    ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
#else
    ASSERT_EQ(0, link(path.c_str(), other.c_str()));
#endif
    // The file is still owner-only at this point, so the second name alone is what causes the
    // replacement.
    ASSERT_EQ(0u, appendPrivate(path, "secret"));
    EXPECT_EQ("secret", readAll(path));
    EXPECT_EQ("old", readAll(other));

#ifndef _WIN32
    // A symbolic link is never followed: its target stays as it was.
    std::string target = dir + SEP "target";
    writeFile(target, "target");
    remove(path.c_str());
    ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
    ASSERT_EQ(0u, appendPrivate(path, "secret"));
    EXPECT_EQ("target", readAll(target));
    EXPECT_EQ("secret", readAll(path));
    EXPECT_TRUE(ownerOnly(path));

    // Nor is a FIFO waited on: it is replaced too.
    remove(path.c_str());
    // Made with mode 0600, so only its type sets it apart from a private file. Opening a FIFO for
    // writing normally blocks until a reader appears, and a regression would hang the test here.
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    ASSERT_EQ(0u, appendPrivate(path, "secret"));
    EXPECT_EQ("secret", readAll(path));
#endif

    // A folder in its place is not removed.
    std::string folder = dir + SEP "folder";
    ASSERT_EQ(0, RkioCreateDirectory(folder.c_str()));
    // Any non-zero code will do; what matters is that the open fails and the folder is still there
    // afterwards.
    EXPECT_NE(0u, appendPrivate(folder, "x"));
    EXPECT_EQ(0u, RkioExists(folder.c_str()));
}
