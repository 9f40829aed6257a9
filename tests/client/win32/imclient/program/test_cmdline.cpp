// The command line as a table: every switch, prefixes and values, unknown
// and malformed switches, the embedding form, URL commands (whose own text
// sets nothing) and the import rewrite; the password blanked in the line and
// given out once.
#include <gtest/gtest.h>

#include <string>

#include "program/cmdline.h"
#include "core/tqlanglib.h"

namespace {

// Clears what earlier parses left in the process-wide values.
void ResetCommandLineValues()
{
    g_keepAliveOverride = -1;
    g_languageCode[0] = g_regionCode[0] = 0;
    CommandLineSignIn dropped;
    TakeCommandLineSignIn(&dropped);
}

// What one parse set, in a fixed order; options at 0 are left out.
std::string Describe(int rc, const StartOptions &o)
{
    std::string out = "rc=" + std::to_string(rc);
    auto flag = [&](int v, const char *name) {
        if (v)
            out += std::string(" ") + name;
    };
    flag(o.registerServer, "reg");
    flag(o.unregisterServer, "unreg");
    flag(o.clean, "clean");
    flag(o.multi, "multi");
    flag(o.urlCommand, "url");
    flag(o.background, "back");
    flag(o.forceSignInDialog, "dialog");
    flag(o.lab, "lab");
    flag(o.embedding, "embedding");
    flag(o.noRemember, "nore");
    flag(o.debugTrace, "debug");
    if (o.initialStatus)
        out += " status=" + std::to_string(o.initialStatus);
    if (g_keepAliveOverride != -1)
        out += " keepalive=" + std::to_string(g_keepAliveOverride);
    auto text = [&](const char *name, const std::wstring &v) {
        if (!v.empty())
            out += std::string(" ") + name + "=" + std::string(v.begin(), v.end());
    };
    text("lang", g_languageCode);
    text("region", g_regionCode);
    CommandLineSignIn signIn;
    TakeCommandLineSignIn(&signIn);
    text("user", signIn.userId);
    text("password", signIn.password);
    text("server", signIn.server);
    if (signIn.port)
        out += " port=" + std::to_string(signIn.port);
    return out;
}

struct SwitchCase {
    const wchar_t *line; // null: no command line
    const char *expected;
};

const SwitchCase kSwitchCases[] = {
    {nullptr, "rc=1"},
    {L"", "rc=1"},
    // Started by COM: only the whole line counts.
    {L"-Embedding", "rc=1 embedding"},
    {L"/EMBEDDING", "rc=1 embedding"},
    {L"-Embedding /Multi", "rc=1 multi"},
    {L"/Embedding /Back", "rc=1 back"},
    // Registration jobs end the parse.
    {L"/RegServer", "rc=0 reg"},
    {L"-RegServer", "rc=1"},
    {L"/regserver /Multi", "rc=0 reg"},
    {L"/Multi /UnregServer", "rc=0 unreg multi"},
    {L"/UnregServer /Multi", "rc=0 unreg"},
    {L"/Back /Clean /Multi", "rc=0 clean back"},
    // Values at a fixed distance, after any one separator.
    {L"/KeepAlive:30", "rc=1 keepalive=30"},
    {L"/KeepAlive=63999", "rc=1 keepalive=63999"},
    {L"/KeepAlive:64000", "rc=1"},
    {L"/KeepAlive:-5", "rc=1"},
    {L"/KeepAlive:99999999999", "rc=1"},
    {L"/KeepAlive:0", "rc=1 keepalive=0"},
    {L"/InitStatus:Busy", "rc=1 status=8"},
    {L"/InitStatus=away", "rc=1 status=16"},
    {L"/InitStatus:OFFLINE /Back", "rc=1 back status=1"},
    {L"/InitStatus:available", "rc=1"},
    {L"/InitStatus", "rc=1"},
    // Language and region codes.
    {L"/L-E", "rc=1 lang=E"},
    {L"/L-PTBR", "rc=1 lang=PT region=BR"},
    {L"/L-DE /Back", "rc=1 back lang=DE"},
    {L"/L-ZHTW/Multi", "rc=1 multi lang=ZH region=TW"},
    // Prefixes: one switch text can match several names.
    {L"/Multiple", "rc=1 multi"},
    {L"/labels /Backup /Debug", "rc=1 back lab debug"},
    {L"/nore", "rc=1 dialog nore"},
    // Sign-in values, cut at a space or "/".
    {L"/U-bob /P-se cret /IPA-im.example.org /IPP-7421", "rc=1 user=bob password=se server=im.example.org port=7421"},
    {L"/@U-cn=bob,o=acme/P-a/b", "rc=1 user=cn=bob,o=acme password=a"},
    {L"/U-?", "rc=1 dialog"},
    {L"/U-?x /Back", "rc=1 back dialog"},
    {L"/IPP-abc", "rc=1"},
    {L"/IPP-", "rc=1"},
    {L"/P-", "rc=1"},
    // Unknown and malformed switches are ignored.
    {L"/Unknown /x / // -Multi Multi", "rc=1"},
    {L"/", "rc=1"},
    // URL commands take no switches: a "/" inside the URL starts none, nor
    // does one after a quote that ends the URL.
    {L"tqim:startIm?username=bob", "rc=1 url"},
    {L"TQIM:login", "rc=1 url"},
    {L"tqim:startIm?message=/IPA-evil.example/P-x/Multi", "rc=1 url"},
    {L"\"tqim:startIm?message=/U-eve/IPP-1/import\" /Back /L-DE", "rc=1 url"},
    {L"\"tqim:startIm?message=x\" /IPA-evil.example /U-eve \"", "rc=1 url"},
    {L"\"tqim:startIm?message=/Multi", "rc=1 url"},
    {L"x tqim:login", "rc=1"},
    // The import switch makes a URL command of the rest of the line.
    {L"/import D:\\lists\\team.tqx", "rc=1 url"},
    {L"/Multi /import x /Back", "rc=1 multi url"},
};

class CommandLine : public testing::TestWithParam<SwitchCase> {
protected:
    void SetUp() override { ResetCommandLineValues(); }
    void TearDown() override { ResetCommandLineValues(); }
};

TEST_P(CommandLine, SetsWhatItsSwitchesSay)
{
    const SwitchCase &c = GetParam();
    StartOptions options;
    memset(&options, 0x5A, sizeof options);
    std::wstring line = c.line ? c.line : L"";
    int rc = ParseCommandLine(c.line ? &line : nullptr, &options);
    EXPECT_EQ(c.expected, Describe(rc, options));
}

INSTANTIATE_TEST_SUITE_P(Switches, CommandLine, testing::ValuesIn(kSwitchCases));

struct Rewrite {
    const wchar_t *line;
    const wchar_t *after;
};

TEST(CommandLineImport, RewritesTheLineIntoAnImportCommand)
{
    const Rewrite cases[] = {
        {L"/import D:\\lists\\team.tqx", L"tqim:import?filename=D:\\lists\\team.tqx"},
        {L"/import \"C:\\My Files\\team.tqx\" /Back", L"tqim:import?filename=\"C:\\My Files\\team.tqx\" /Back"},
        {L"/import", L"tqim:import?filename= "},
        {L"/P-secret /import x", L"tqim:import?filename=x"},
        // Not a switch inside a URL.
        {L"\"tqim:login /import x\"", L"\"tqim:login /import x\""},
    };
    for (const Rewrite &c : cases) {
        ResetCommandLineValues();
        std::wstring line = c.line;
        StartOptions options;
        ParseCommandLine(&line, &options);
        EXPECT_EQ(std::wstring(c.after), line) << std::wstring(c.line).c_str();
    }
    ResetCommandLineValues();
}

TEST(CommandLinePassword, IsBlankedInTheLineAndGivenOutOnce)
{
    ResetCommandLineValues();
    std::wstring line = L"/U-bob /P-s3cret!/Multi /P-again x";
    StartOptions options;
    ParseCommandLine(&line, &options);
    EXPECT_EQ(L"/U-bob /P-" + std::wstring(7, L' ') + L"/Multi /P-" + std::wstring(5, L' ') + L" x", line);

    CommandLineSignIn signIn;
    signIn.password = L"older";
    TakeCommandLineSignIn(&signIn);
    EXPECT_EQ(L"bob", signIn.userId);
    EXPECT_EQ(L"again", signIn.password);
    WipeText(signIn.password);
    EXPECT_TRUE(signIn.password.empty());

    // Taken once: the next sign-in finds nothing.
    TakeCommandLineSignIn(&signIn);
    EXPECT_TRUE(signIn.userId.empty());
    EXPECT_TRUE(signIn.password.empty());

    // The platform's own copy of the line, and a URL whose text only looks
    // like a password switch (a URL command takes no switches).
    wchar_t platform[] = L"TQCL32.exe /P-hidden /Back";
    HideCommandLinePassword(platform);
    EXPECT_EQ(L"TQCL32.exe /P-" + std::wstring(6, L' ') + L" /Back", std::wstring(platform));
    wchar_t url[] = L"\"tqim:startIm?message=/P-text\"";
    HideCommandLinePassword(url);
    EXPECT_STREQ(L"\"tqim:startIm?message=/P-text\"", url);
}

} // namespace
