// The rich-edit library is loaded on first use and kept for the process.
// Conversions go through two hidden windows per thread, made on the
// thread's first conversion and emptied at the end of each: making a
// rich-edit window costs more than the conversion itself, and every sent or
// received message converts once. Emptying a window that is empty already
// costs as much as emptying a full one, so a conversion does not empty it
// first. RTF is read in one (its plain text does not depend on formats left
// from the last one); plain text becomes RTF in the other, which never takes
// a format, so its RTF is always that of the defaults. The system destroys
// the windows with their thread.
//
// Message texts come from peers: the reader only ever gets RTF that the
// shared cleaner (rtfreceived.h) has made safe for a control, and a text
// that is not RTF at all never reaches it.
#include "tqrichconv.h"

#include <windows.h>
#include <richedit.h>

#include <cstring>
#include <vector>

#include "rtfreceived.h"
#include "tqatl.h"
#include "tqlibload.h"

namespace {

HMODULE g_richEditLibrary;

// The next bytes of an RTF text handed to the control.
struct StreamInCursor {
    const char *next;
    size_t left;
};

DWORD CALLBACK RtfStreamInCallback(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG *given)
{
    auto *cursor = reinterpret_cast<StreamInCursor *>(cookie);
    const size_t count = wanted > 0 && (size_t)wanted < cursor->left ? (size_t)wanted
                         : wanted > 0                                  ? cursor->left
                                                                       : 0;
    memcpy(buffer, cursor->next, count);
    cursor->next += count;
    cursor->left -= count;
    *given = (LONG)count;
    return 0;
}

DWORD CALLBACK RtfStreamOutCallback(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *taken)
{
    if (count > 0)
        reinterpret_cast<std::string *>(cookie)->append(reinterpret_cast<const char *>(buffer), (size_t)count);
    *taken = count;
    return 0;
}

// A hidden, read-only rich-edit window, or null when the library or the
// window cannot be had.
HWND CreateRichEditConverter()
{
    if (!g_richEditLibrary)
        g_richEditLibrary = tqLoadSystemLibrary(L"msftedit.dll");
    if (!g_richEditLibrary)
        return nullptr;
    CComModule *module = CComModule::Current();
    return CreateWindowExW(0, L"RichEdit20W", nullptr,
                           WS_POPUP | WS_VSCROLL | ES_READONLY | ES_NOHIDESEL | ES_MULTILINE, 0, 0, 0, 0, nullptr,
                           nullptr, module ? module->GetModuleInstance() : nullptr, nullptr);
}

// One of the thread's kept converters (kReader takes RTF in, kWriter only
// ever plain text, so its formats stay the defaults), without undo steps;
// null when it cannot be made. It is empty: each conversion empties it
// before it returns.
enum KeptConverter { kReader, kWriter };
HWND ThreadConverter(KeptConverter which)
{
    static thread_local HWND kept[2] = {nullptr, nullptr};
    HWND &window = kept[which];
    if (window && IsWindow(window))
        return window;
    window = CreateRichEditConverter();
    if (window) {
        SendMessageW(window, EM_SETUNDOLIMIT, 0, 0);
        // No line wrapping: the window has no width, and wrapping every
        // word onto a line of its own makes a long line take seconds to
        // read (a paragraph's layout grows with the square of its lines).
        SendMessageW(window, EM_SETTARGETDEVICE, 0, 1);
    }
    return window;
}

void LineEndsToBlanks(std::wstring *text)
{
    for (wchar_t &c : *text)
        if (c == L'\r' || c == L'\n')
            c = L' ';
}

} // namespace

bool RtfToPlainText(const wchar_t *rtf, std::wstring *plain)
{
    const wchar_t *source = rtf ? rtf : L"";
    if (*source && !IsRichText(source)) {
        plain->assign(source);
        LineEndsToBlanks(plain);
        return true;
    }
    const int ansiSize = WideCharToMultiByte(CP_ACP, 0, source, -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> ansi((size_t)(ansiSize > 0 ? ansiSize : 1), '\0');
    if (ansiSize > 0)
        WideCharToMultiByte(CP_ACP, 0, source, -1, ansi.data(), ansiSize, nullptr, nullptr);

    const std::string clean = CleanReceivedRtf(ansi.data(), strlen(ansi.data()));

    HWND window = ThreadConverter(kReader);
    if (!window)
        return false;
    StreamInCursor cursor = {clean.data(), clean.size()};
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&cursor);
    stream.pfnCallback = &RtfStreamInCallback;
    SendMessageW(window, EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));

    GETTEXTLENGTHEX length = {GTL_NUMCHARS, 1200};
    const LRESULT count = SendMessageW(window, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    std::vector<wchar_t> text((size_t)(count > 0 ? count : 0) + 2, L'\0');
    TEXTRANGEW range = {};
    range.chrg.cpMin = 0;
    range.chrg.cpMax = -1;
    range.lpstrText = text.data();
    const LRESULT copied = SendMessageW(window, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    SetWindowTextW(window, L"");
    if (copied <= 0)
        return false;
    // The control may copy up to the whole text; the buffer holds its length.
    const size_t used = (size_t)copied < text.size() ? (size_t)copied : text.size() - 1;
    plain->assign(text.data(), used);
    LineEndsToBlanks(plain);
    return true;
}

bool PlainTextToRtf(const wchar_t *plain, std::wstring *rtf)
{
    HWND window = ThreadConverter(kWriter);
    if (!window)
        return false;
    SetWindowTextW(window, plain ? plain : L"");
    std::string produced;
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&produced);
    stream.pfnCallback = &RtfStreamOutCallback;
    SendMessageW(window, EM_STREAMOUT, SF_RTF | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
    SetWindowTextW(window, L"");

    const int size = MultiByteToWideChar(CP_ACP, 0, produced.data(), (int)produced.size(), nullptr, 0);
    std::wstring wide((size_t)(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, produced.data(), (int)produced.size(), &wide[0], size);
    *rtf = wide;
    return true;
}
