// The language module's texts and message boxes for the provider tests.
#include "langapi_standin.h"

#include <map>
#include <mutex>
#include <string>

#include "imapi.h"
#include "langapi.h"

// Keeps the texts in a table in memory that tests fill and clear, and passes each box to
// MessageBoxW. Provider errors are fetched through the function pointers in g_messageBoxLinks,
// which start out null.
MessageBoxLinks g_messageBoxLinks = {};

namespace {

// Guards g_strings, which each access below locks first.
std::mutex g_lock;
std::map<UINT, std::wstring> g_strings;

} // namespace

void SetResString(UINT id, const wchar_t *text)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_strings[id] = text;
}

void ClearResStrings()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_strings.clear();
}

_bstr_t LoadResString(UINT id)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto s = g_strings.find(id);
    return s != g_strings.end() ? _bstr_t(s->second.c_str()) : _bstr_t((L"text " + std::to_wstring(id)).c_str());
}

int ShowResMessageBox(UINT id, UINT flags)
{
    return MessageBoxW(GetActiveWindow(), LoadResString(id), L"Quillet", flags);
}

int AskYesNoRes(UINT id)
{
    return MessageBoxW(GetActiveWindow(), LoadResString(id), L"Quillet", MB_YESNO | MB_ICONQUESTION);
}

void ShowProviderError(int code)
{
    // Code 0 asks the link for the last error. Without a link it stays 0 and no box appears.
    if (code == 0)
        code = g_messageBoxLinks.lastError ? g_messageBoxLinks.lastError() : 0;
    if (code == 0 || code == TQErrServerCertUntrusted)
        return;
    // Throws a _com_error, since the box cannot be filled without the raw value.
    if (!g_messageBoxLinks.lastErrorValue)
        _com_issue_error(E_POINTER);
    wchar_t text[96];
    wsprintfW(text, L"provider error %d, value %ld", code, g_messageBoxLinks.lastErrorValue());
    MessageBoxW(GetActiveWindow(), text, L"Quillet", MB_ICONWARNING);
}
