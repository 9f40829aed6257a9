// The client's command line (see cmdline.h).
#include "cmdline.h"

#include <stdlib.h>
#include <wchar.h>

#include "core/tqlanglib.h"

// Turns the client's command line into start options, sign-in values, a language and a keep-alive
// interval. ParseCommandLine goes from one "/" to the next and tests the text there against the
// known switch names; small readers then take the value behind a matching name. A "tqim:" line
// yields no switches, because both the parser and the password blanking begin at FirstSwitch. The
// parser works on the caller's own string: an import switch replaces it, and any other line that
// reaches the switch loop has its P- values blanked at the end.
int g_keepAliveOverride = -1;

namespace {

// The values the first sign-in takes (signin/cmdsignin.h).
CommandLineSignIn &g_signIn = HeldCommandLineSignIn();

const wchar_t kUrlScheme[] = L"tqim:";
const int kMaxKeepAlive = 63999;

// The first switch of the line; none in a URL command.
const wchar_t *FirstSwitch(const wchar_t *line)
{
    return IsUrlCommandArgument(line) ? nullptr : FindSwitchStart(line, L"/");
}

// The value of a switch that starts `offset` characters into its text; null
// (an empty value) when the text is shorter.
const wchar_t *ValueAt(const wchar_t *switchText, size_t offset)
{
    // A text exactly `offset` characters long gives its terminator, so "/IPP-" has an empty value
    // rather than a null one.
    return wcslen(switchText) >= offset ? switchText + offset : nullptr;
}

// The terminator counts as an end, so a loop that stops here cannot run past the line. "/" counts
// too, so a value does not swallow a switch that follows it without a space.
bool IsValueEnd(wchar_t c)
{
    return c == 0 || c == L' ' || c == L'\t' || c == L'/';
}

void ReadLanguage(const wchar_t *value)
{
    if (!value)
        return;
    g_languageCode[0] = g_languageCode[1] = g_languageCode[2] = 0;
    for (int i = 0; i < 2 && value[i]; ++i)
        g_languageCode[i] = value[i];
    // The tests run left to right, so a short value is not read past its terminator. "enUS" sets
    // language "en" and region "US"; "en /Multi" sets "en" and leaves the region as it was.
    if (value[0] && value[1] && value[2] && value[3] && value[2] != L' ' && value[2] != L'/') {
        g_regionCode[0] = value[2];
        g_regionCode[1] = value[3];
        g_regionCode[2] = 0;
    }
}

void ReadKeepAlive(const wchar_t *value)
{
    std::wstring text = ReadSwitchValue(value);
    long long minutes = wcstoll(text.c_str(), nullptr, 10);
    // With "/KeepAlive:30" the override becomes 30; 64000 is out of range and leaves it unchanged.
    if (minutes >= 0 && minutes <= kMaxKeepAlive)
        g_keepAliveOverride = (int)minutes;
}

void ReadInitialStatus(const wchar_t *value, int *status)
{
    std::wstring text = ReadSwitchValue(value);
    if (!_wcsicmp(text.c_str(), L"offline"))
        *status = 1;
    else if (!_wcsicmp(text.c_str(), L"away"))
        *status = 16;
    else if (!_wcsicmp(text.c_str(), L"busy"))
        *status = 8;
}

void ReadPort(const wchar_t *value)
{
    std::wstring text = ReadSwitchValue(value);
    wchar_t *end = nullptr;
    long port = wcstol(text.c_str(), &end, 10);
    // When no digits were read, `end` stays at the start and the port keeps its earlier value.
    if (end != text.c_str())
        g_signIn.port = (int)port;
}

// The line becomes "tqim:import?filename=" with the rest of the line after
// the switch name and one separator, or one space when nothing follows.
void RewriteAsImport(std::wstring *line, const wchar_t *switchText)
{
    // Built in a string of its own because `switchText` points into *line, which is wiped below.
    // The 7 covers "import" and one separator: "import:a.txt" becomes
    // "tqim:import?filename=a.txt".
    std::wstring command = L"tqim:import?filename=";
    command += wcslen(switchText) > 7 ? switchText + 7 : L" ";
    // The line may hold a password before the switch.
    WipeText(*line);
    line->swap(command);
}

} // namespace

int MatchSwitch(const wchar_t *text, const wchar_t *name)
{
    size_t nameLength = wcslen(name);
    if (wcslen(text) < nameLength)
        return -1;
    return _wcsnicmp(text, name, nameLength < 78 ? nameLength : 78);
}

const wchar_t *FindSwitchStart(const wchar_t *text, const wchar_t *delimiters)
{
    if (!text)
        return nullptr;
    const wchar_t *at = wcspbrk(text, delimiters);
    // A "/" at the very end gives an empty text, not null; MatchSwitch then finds it shorter than
    // any switch name.
    return at ? at + 1 : nullptr;
}

std::wstring ReadSwitchValue(const wchar_t *position)
{
    std::wstring value;
    if (!position)
        return value;
    const wchar_t *end = position;
    while (!IsValueEnd(*end))
        ++end;
    value.assign(position, end - position);
    return value;
}

int IsUrlCommandArgument(const wchar_t *text)
{
    if (!text || !*text)
        return 0;
    if (*text == L'"')
        ++text;
    return MatchSwitch(text, kUrlScheme) == 0 ? 1 : 0;
}

int ParseCommandLine(std::wstring *line, StartOptions *options)
{
    *options = StartOptions();
    if (!line || line->empty())
        return 1;
    const wchar_t *text = line->c_str();
    // COM puts this switch on the line when it starts a local server. It has to be the whole line,
    // apart from case, and nothing else is parsed.
    if (!_wcsicmp(text, L"-Embedding") || !_wcsicmp(text, L"/Embedding")) {
        options->embedding = 1;
        return 1;
    }
    options->urlCommand = IsUrlCommandArgument(text);

    int result = 1;
    for (const wchar_t *s = FirstSwitch(text); s; s = FindSwitchStart(s, L"/")) {
        if (!MatchSwitch(s, L"UnregServer")) {
            options->unregisterServer = 1;
            result = 0;
            break;
        }
        if (!MatchSwitch(s, L"RegServer")) {
            options->registerServer = 1;
            result = 0;
            break;
        }
        if (!MatchSwitch(s, L"KeepAlive"))
            ReadKeepAlive(ValueAt(s, 10));
        if (!MatchSwitch(s, L"InitStatus"))
            ReadInitialStatus(ValueAt(s, 11), &options->initialStatus);
        if (!MatchSwitch(s, L"Clean")) {
            options->clean = 1;
            result = 0;
            break;
        }
        if (!MatchSwitch(s, L"import")) {
            RewriteAsImport(line, s);
            options->urlCommand = 1;
            // Leaves at once: the rewrite has replaced the buffer that `s` points into, so the
            // loop cannot go on from it.
            return 1;
        }
        if (!MatchSwitch(s, L"L-"))
            ReadLanguage(ValueAt(s, 2));
        if (!MatchSwitch(s, L"Multi"))
            options->multi = 1;
        if (!MatchSwitch(s, L"Debug"))
            options->debugTrace = 1;
        if (!MatchSwitch(s, L"Back"))
            options->background = 1;
        if (!MatchSwitch(s, L"U-"))
            g_signIn.userId = ReadSwitchValue(ValueAt(s, 2));
        if (!MatchSwitch(s, L"@U-"))
            g_signIn.userId = ReadSwitchValue(ValueAt(s, 3));
        // "/U-?" asks for the sign-in dialog instead of naming a user, so the "?" must not stay
        // behind as a user ID.
        if (!g_signIn.userId.empty() && g_signIn.userId[0] == L'?') {
            options->forceSignInDialog = 1;
            g_signIn.userId.clear();
        }
        if (!MatchSwitch(s, L"P-")) {
            WipeText(g_signIn.password);
            g_signIn.password = ReadSwitchValue(ValueAt(s, 2));
        }
        if (!MatchSwitch(s, L"IPA-"))
            g_signIn.server = ReadSwitchValue(ValueAt(s, 4));
        if (!MatchSwitch(s, L"IPP-"))
            ReadPort(ValueAt(s, 4));
        if (!MatchSwitch(s, L"nore")) {
            options->forceSignInDialog = 1;
            options->noRemember = 1;
        }
        if (!MatchSwitch(s, L"lab"))
            options->lab = 1;
    }
    // Done only after the loop, since the values are read from this same buffer. The registration
    // switches and Clean leave by break, so they pass here too.
    HideCommandLinePassword(&(*line)[0]);
    return result;
}

void HideCommandLinePassword(wchar_t *line)
{
    if (!line)
        return;
    for (wchar_t *s = const_cast<wchar_t *>(FirstSwitch(line)); s;
         s = const_cast<wchar_t *>(FindSwitchStart(s, L"/"))) {
        if (MatchSwitch(s, L"P-"))
            continue;
        // Starts after the two characters "P-" and keeps the line's length: "/P-abc /Multi"
        // becomes "/P-    /Multi", and the search for the next "/" still works.
        for (wchar_t *c = s + 2; !IsValueEnd(*c); ++c)
            *c = L' ';
    }
}
