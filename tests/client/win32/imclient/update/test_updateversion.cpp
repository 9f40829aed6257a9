// The update check's reading of the server's version texts and build dates
// against the client's own build, the dialogs' time-out, and the updater's
// parameters: tables.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "core/clientbuild.h"
#include "update/updatedlgs.h"
#include "update/updater.h"
#include "update/updateversion.h"

namespace {

// Checks the rules that decide whether an offered build is newer, how long a dialog waits and what
// reaches the updater's command line, with no server or window involved. Version and date texts
// are first read alone, then together against the client's own build. The updater's arguments are
// checked by splitting them again with Windows' own parser. Several expectations depend on the
// client being 2.1.0 of 1 May 2026, 12:00, so a new build stamp means new rows.
TEST(UpdateVersions, TextsReadAsMajorMinorAndBuild)
{
    // Each part is read up to its first non-digit, so "2x" is 2 and "v1" is 0. Empty parts are
    // skipped, which makes "4..5" 4.5.0, and fewer than two parts is no version.
    const struct {
        const wchar_t *text;
        bool valid;
        long major, minor, build;
    } cases[] = {
        {L"2.1.7", true, 2, 1, 7},
        {L"2.1", true, 2, 1, 0},
        {L"10.04.3 beta", true, 10, 4, 3},
        {L"3.2x.9", true, 3, 2, 9},
        {L"4..5", true, 4, 5, 0},
        {L"7", false, 0, 0, 0},
        {L"", false, 0, 0, 0},
        {L"abc", false, 0, 0, 0},
        {L"v1.2.3", true, 0, 2, 3},
    };
    for (const auto &c : cases) {
        VersionNumbers v;
        EXPECT_EQ(c.valid, ParseVersionText(c.text, &v)) << c.text;
        if (c.valid) {
            EXPECT_EQ(c.major, v.major) << c.text;
            EXPECT_EQ(c.minor, v.minor) << c.text;
            EXPECT_EQ(c.build, v.build) << c.text;
        }
    }
    // Starts at a value that is no comparison result, so the 0 below must have been written by the
    // call.
    int order = 9;
    EXPECT_TRUE(CompareVersionText(L"2.1", L"2.1.0", &order));
    EXPECT_EQ(0, order) << "two numbers are the version with build 0";
    // Parts compare as numbers: 10 is above 9, although as text "2.10" would sort before "2.9".
    EXPECT_TRUE(CompareVersionText(L"2.10.0", L"2.9.9", &order));
    EXPECT_EQ(1, order);
    EXPECT_FALSE(CompareVersionText(L"2", L"2.0", &order));
}

TEST(UpdateVersions, DatesReadAsDayMonthYearAndTime)
{
    BuildDate d = ParseDateText(L"5/11/2026 13:07:42");
    EXPECT_EQ(5, d.day);
    EXPECT_EQ(11, d.month);
    EXPECT_EQ(2026, d.year);
    EXPECT_EQ(13, d.hour);
    EXPECT_EQ(7, d.minute);
    EXPECT_EQ(42, d.second);
    // A dash may separate the date from the time, and parts that are missing read as 0.
    d = ParseDateText(L"1/2/2027-8:30");
    EXPECT_EQ(2027, d.year);
    EXPECT_EQ(8, d.hour);
    EXPECT_EQ(30, d.minute);
    EXPECT_EQ(0, d.second);
    d = ParseDateText(L"3/4");
    EXPECT_EQ(4, d.month);
    EXPECT_EQ(0, d.year);
    BuildDate own = BuildDateFromStamp(TQ_CLIENT_BUILD_STAMP);
    EXPECT_EQ(2026, own.year);
    EXPECT_EQ(5, own.month);
    EXPECT_EQ(1, own.day);
    EXPECT_EQ(12, own.hour);
}

// Against this client's build: 2.1.0 of 1 May 2026, 12:00.
TEST(UpdateVersions, NewerThanTheOwnBuild)
{
    // The version decides first and the date only on a tie or an unreadable version. Dates count
    // down to the hour: 12:59:59 is still hour 12 and not newer, 13:00:00 is.
    const struct {
        const wchar_t *version, *date;
        bool newer;
        const char *why;
    } cases[] = {
        {L"2.1.0", L"30/4/2026 23:00:00", false, "same version, earlier date"},
        {L"2.1.0", L"1/5/2026 13:00:00", true, "same version, an hour later"},
        {L"2.1.0", L"1/5/2026 12:59:59", false, "a later minute of the same hour"},
        {L"2.1", L"1/5/2026 13:00:00", true, "two numbers: the same version, the date decides"},
        {L"2.1.1", L"1/1/2020", true, "a higher version, whatever the date"},
        {L"2.0.9", L"1/1/2030", false, "a lower version, whatever the date"},
        {L"next", L"2/5/2026", true, "a version that does not parse: the date decides"},
        {L"", L"", false, "nothing offered"},
        {L"2.1.0", L"", false, "the same version without a date"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.newer, IsNewerThanOwnBuild(c.version, c.date)) << c.why;
}

TEST(UpdateDialogs, WaitAboutTheKeepAlivePeriod)
{
    // The values fit one minute less than the keep-alive period, held between 30 and 120 seconds:
    // 2 minutes give 60000, 3 give 120000, and 1 or less gives the lower limit.
    const struct {
        long minutes;
        UINT ms;
    } cases[] = {{-3, 30000}, {0, 30000}, {1, 30000}, {2, 60000}, {3, 120000}, {30, 120000}};
    for (const auto &c : cases)
        EXPECT_EQ(c.ms, UpdateDialogTimeout(c.minutes)) << c.minutes;
}

// What the updater reads back from its command line.
std::vector<std::wstring> Split(const std::wstring &parameters)
{
    // Windows parses the first word of a command line by different quoting rules, so a program
    // name goes in front and is left out of the result.
    std::wstring line = L"tqau.exe " + parameters;
    int count = 0;
    LPWSTR *args = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 1; args && i < count; i++)
        out.push_back(args[i]);
    // The parser returns the array and its texts in one block, so a single LocalFree releases them
    // all, after they have been copied.
    LocalFree(args);
    return out;
}

TEST(Updater, OnlyHostNamesAndAddressesReachItsCommandLine)
{
    // One character over the 63 that a DNS label may have.
    const std::wstring longLabel = std::wstring(64, L'a') + L".org";
    const struct {
        const wchar_t *address;
        bool taken;
    } cases[] = {
        {L"localhost", true},
        {L"im.example.org", true},
        {L"im-2.example.org.", true},
        {L"10.0.0.17", true},
        {L"::1", true},
        {L"fe80::1:2ff:fe3c:4", true},
        {L"", false},
        {L"host name", false},
        {L"a\" -x \"b", false},
        {L"-ipa", false},
        {L"host-.example", false},
        {L"a..b", false},
        {L"c:\\windows", false},
        {L"host\\", false},
        {longLabel.c_str(), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.taken, IsHostNameOrAddress(c.address)) << c.address;
        // A refused address gives empty parameters, not an error, so callers must test for an
        // empty string before starting anything.
        std::wstring parameters = UpdaterParameters(c.address, 7421);
        EXPECT_EQ(c.taken, !parameters.empty()) << c.address;
        if (c.taken) {
            EXPECT_EQ((std::vector<std::wstring>{L"-ipa", c.address, L"-ipp", L"7421"}), Split(parameters));
        }
    }
}

TEST(Updater, ArgumentsAreQuotedAsTheSplitterReadsThem)
{
    // The hard cases are backslashes before a quote, including the closing one: left single, the
    // last backslash of "trailing\" would escape it. An empty text must still come back as one
    // argument.
    for (const wchar_t *text : {L"plain", L"two words", L"quote\"inside", L"trailing\\", L"back\\\\\"quote", L"",
                                L"\\\\server\\share\\", L"tab\there"})
        EXPECT_EQ(std::vector<std::wstring>{text}, Split(QuoteArgument(text))) << text;
}

TEST(Updater, StartsFromTheProgramsOwnFolder)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring expected(program);
    // The + 1 keeps the last backslash, so the file name can be appended directly.
    expected = expected.substr(0, expected.rfind(L'\\') + 1) + L"tqau.exe";
    EXPECT_EQ(expected, UpdaterPath());
}

} // namespace
