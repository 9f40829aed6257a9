// What the utility and XML tests share: a scripted stand-in for the rest of
// the client (signed-in user, settings) and a fresh folder per test.
#ifndef CLUTILTEST_H
#define CLUTILTEST_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "util/clutilhost.h"

namespace clt {

// A client whose answers the test sets.
struct ScriptedHost : UtilityHost {
    bool signedIn = false;
    long availability = 64;
    bool quietUnlessAvailable = false;
    COLORREF frame = 0xEF7800, frameText = 0xFFFFFF, contactsBk = 0xFFFFFF;
    bool useBackground = true;
    // Files (path) the provider confirms, and every question it was asked.
    std::vector<std::wstring> matchingFiles;
    std::vector<std::pair<std::wstring, std::wstring>> hashQuestions;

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
};

// Installs a fresh scripted host, the test resource library (tqcltest.dll)
// as the language library and the bench's recording seams; puts the
// defaults back after the test.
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
