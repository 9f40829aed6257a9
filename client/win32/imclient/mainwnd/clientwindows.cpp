// The registries of the client's other windows (see clientwindows.h).
#include "clientwindows.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "provcalls.h"

// Keeps the client's secondary windows in owning lists and closes them, either by asking each one
// or by force. The received-broadcasts window stands apart from the lists in a single pointer with
// the same ownership. CIMWindows also passes setting changes to its open windows and writes the
// lookup trace, whose file is open between SetTrace(true) and SetTrace(false).
CIMWindows g_imWindows;
CIMWindows g_broadcastWindows;
CInvWindows g_invWindows;

namespace {
CClosableWindow *g_broadcastWindow = nullptr;
}

CWindowList::~CWindowList() { DestroyAll(); }

bool CWindowList::CloseAll()
{
    while (CClosableWindow *window = static_cast<CClosableWindow *>(GetFirst())) {
        HWND hwnd = window->GetHandle();
        // An entry without a live window has nobody to ask and is just deleted.
        if (hwnd && IsWindow(hwnd)) {
            // SendMessage returns after the window has dealt with WM_CLOSE, so the refusal can be
            // read right away. A window must not take its own entry off the list meanwhile, or
            // RemoveHead would drop the next one.
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            if (window->IsCloseCancelled())
                return false;
        }
        RemoveHead();
        delete window;
    }
    return true;
}

void CWindowList::DestroyAll()
{
    while (CClosableWindow *window = static_cast<CClosableWindow *>(GetFirst())) {
        HWND hwnd = window->GetHandle();
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        RemoveHead();
        delete window;
    }
}

void CIMWindows::ForEachOpen(void (CClosableWindow::*call)())
{
    // The call must not remove entries: if entry 0 went, entry 1 would move to its place and be
    // skipped. Calling through the member pointer still reaches the overrides.
    for (int i = 0; i < GetCount(); ++i) {
        CClosableWindow *window = static_cast<CClosableWindow *>(GetAt(i));
        HWND hwnd = window->GetHandle();
        if (hwnd && IsWindow(hwnd))
            (window->*call)();
    }
}

void CIMWindows::RefreshColors() { ForEachOpen(&CClosableWindow::ApplyColors); }

void CIMWindows::RefreshViewers() { ForEachOpen(&CClosableWindow::RefreshViewer); }

void CIMWindows::ApplyComposeFontAll() { ForEachOpen(&CClosableWindow::ApplyComposeFont); }

void SetBroadcastWindow(CClosableWindow *window)
{
    // The old window goes without being asked. Setting the same pointer again must not close it,
    // as that would delete the window just passed in.
    if (g_broadcastWindow && g_broadcastWindow != window)
        CloseBroadcastWindow(0);
    g_broadcastWindow = window;
}

bool HasBroadcastWindow() { return g_broadcastWindow != nullptr; }

int CloseBroadcastWindow(int ask)
{
    CClosableWindow *window = g_broadcastWindow;
    if (!window)
        return 1;
    HWND hwnd = window->GetHandle();
    if (ask && hwnd && IsWindow(hwnd)) {
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        if (window->IsCloseCancelled())
            return 0;
    }
    // Tested again, because WM_CLOSE may already have destroyed the window.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    g_broadcastWindow = nullptr;
    delete window;
    return 1;
}

// ---- the conversation-lookup trace ----------------------------------------------------------

CIMWindows::~CIMWindows() { SetTrace(false); }

void CIMWindows::SetTrace(bool on)
{
    // Switching on twice must not start the file anew and lose its lines.
    if (on == m_trace)
        return;
    if (m_traceFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_traceFile);
        m_traceFile = INVALID_HANDLE_VALUE;
    }
    if (on) {
        PWSTR folder = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)) && folder) {
            const std::wstring path = std::wstring(folder) + L"\\imcwin.log";
            m_traceFile = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        // The folder text has to be freed after a failure too; null is accepted.
        CoTaskMemFree(folder);
    }
    // Set even when the file could not be made, so a new try needs off and then on.
    m_trace = on;
}

void CIMWindows::Trace(const wchar_t *format, ...)
{
    if (!m_trace || m_traceFile == INVALID_HANDLE_VALUE)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t line[512];
    // The time takes 9 characters, as in "09:05:07 ", which leaves 503 for the text.
    int used = _snwprintf(line, 512, L"%02d:%02d:%02d ", now.wHour, now.wMinute, now.wSecond);
    va_list args;
    va_start(args, format);
    _vsnwprintf(line + used, 512 - used, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text is cut off.
    line[511] = 0;
    // The UTF-8 form is cut at a whole character so that no line runs past
    // its buffer.
    char bytes[512];
    int length = 0;
    // The conversion answers 0 when the text does not fit in 510 bytes, so the line loses one unit
    // at a time until it does: 300 characters of 3 bytes shrink to 170. The other 2 bytes are for
    // CR LF.
    for (int cut = (int)wcslen(line); cut >= 0; cut--) {
        length = WideCharToMultiByte(CP_UTF8, 0, line, cut, bytes, 510, nullptr, nullptr);
        if (length > 0 || cut == 0)
            break;
    }
    bytes[length++] = '\r';
    bytes[length++] = '\n';
    DWORD written = 0;
    WriteFile(m_traceFile, bytes, (DWORD)length, &written, nullptr);
}

void CIMWindows::TraceConference(ITQConference *conference)
{
    // Leaves before the provider is asked, so conferences cost nothing while the trace is off.
    if (!m_trace || !conference)
        return;
    const long participants = ProvConferenceGetParticipantCount(conference);
    if (participants > 0) {
        Trace(L"  %d participants", (int)participants);
        for (long i = 0; i < participants; i++) {
            CComPtr<ITQContact> contact;
            if (SUCCEEDED(ProvConferenceGetParticipant(conference, i, &contact)) && contact)
                Trace(L"   Part #%d: %ls", (int)i, (const wchar_t *)ProvContactGetDN(contact));
        }
    }
    if (ProvConferenceGetInviteeCount(conference) > 0) {
        Trace(L"  %d invitees", (int)ProvConferenceGetInviteeCount(conference));
        // The list is walked by its own length, as it may hold entries that are not invitees; the
        // flag filters those out, and the printed numbers can have gaps.
        const long entries = ProvConferenceGetInviteeList(conference);
        for (long i = 0; i < entries; i++) {
            CComPtr<ITQContact> contact;
            long invitee = 0;
            if (SUCCEEDED(ProvConferenceGetInvitee(conference, i, &contact, &invitee)) && contact && invitee)
                Trace(L"   Inv #%d: %ls%ls", (int)i, (const wchar_t *)ProvContactGetDN(contact), L" (Invitee)");
        }
    }
}
