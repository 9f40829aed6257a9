// What the utility and XML tests share: a scripted stand-in for the rest of
// the client (signed-in user, settings, language library), recorders for
// the calls that would leave the process, and a fresh folder per test.
#ifndef CLUTILTEST_H
#define CLUTILTEST_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "clientseams.h"
#include "clutilhost.h"

namespace clt {

// A client whose answers the test sets.
struct ScriptedHost : UtilityHost {
    std::map<UINT, std::wstring> strings;
    std::wstring language, region;
    bool signedIn = false;
    long availability = 64;
    bool quietUnlessAvailable = false;
    COLORREF frame = 0xEF7800, frameText = 0xFFFFFF, contactsBk = 0xFFFFFF;
    bool useBackground = true;
    int backgroundLoads = 0;
    // Files (path) the provider confirms, and every question it was asked.
    std::vector<std::wstring> matchingFiles;
    std::vector<std::pair<std::wstring, std::wstring>> hashQuestions;

    _bstr_t ResString(UINT id) override
    {
        auto it = strings.find(id);
        return _bstr_t(it == strings.end() ? L"" : it->second.c_str());
    }
    void LanguageCodes(wchar_t lang[3], wchar_t reg[3]) override
    {
        wcsncpy(lang, language.c_str(), 2);
        lang[2] = 0;
        wcsncpy(reg, region.c_str(), 2);
        reg[2] = 0;
    }
    bool IsSignedIn() override { return signedIn; }
    long OwnAvailability() override { return availability; }
    bool DoesHashMatch(const _bstr_t &hash, const _bstr_t &path) override
    {
        std::wstring p = path.length() ? (const wchar_t *)path : L"";
        hashQuestions.emplace_back(hash.length() ? (const wchar_t *)hash : L"", p);
        for (const auto &m : matchingFiles)
            if (m == p)
                return true;
        return false;
    }
    bool QuietUnlessAvailable() override { return quietUnlessAvailable; }
    COLORREF FrameColor() override { return frame; }
    COLORREF FrameTextColor() override { return frameText; }
    COLORREF ContactsBkColor() override { return contactsBk; }
    bool UseBackgroundImage() override { return useBackground; }
    void LoadBackgroundImage() override { backgroundLoads++; }
};

// What reached the seams.
struct SeamLog {
    std::vector<std::pair<std::wstring, DWORD>> sounds;
    BOOL soundResult = TRUE;
    std::vector<UINT> beeps;
    std::vector<SHELLEXECUTEINFOW> executes;
    std::vector<std::wstring> executeFiles;
    std::vector<std::wstring> shellOpens; // verb + " " + file + " " + show
    BOOL executeResult = TRUE;
    std::vector<OPENFILENAMEW> saveDialogs;
    std::vector<std::wstring> saveFilters; // the filter list with "|" for each terminator
    std::wstring saveAnswer;               // empty: the user cancels
};
SeamLog &Seams();

// Installs a fresh scripted host and the recording seams; puts the defaults
// back after the test.
class UtilTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedHost host;
};

// A new empty folder under the temporary folder, removed with its files.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::wstring &path() const { return m_path; }
    std::wstring file(const wchar_t *name) const { return m_path + L"\\" + name; }
    // Writes a file of these bytes.
    void write(const wchar_t *name, const std::string &bytes) const;
    std::string read(const wchar_t *name) const;
    std::vector<std::wstring> names() const;

private:
    std::wstring m_path;
};

std::wstring Str(const _bstr_t &t);

} // namespace clt

#endif
