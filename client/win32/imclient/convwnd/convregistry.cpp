// The conversation-window registry's own operations (core/clientwindows.h
// declares them): placement of new windows, the merge candidate, counts,
// changes handed to every window, and the look-up trace "imcwin.log".
#include "core/clientwindows.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "convwnd.h"
#include "core/provholder.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

// The registered conversation window at `index` while it is open.
CConversationWnd *OpenAt(CIMWindows &list, int index)
{
    // The dynamic_cast gives null for an entry that is not a conversation window, so callers must
    // expect null for any index.
    CConversationWnd *window = dynamic_cast<CConversationWnd *>(static_cast<CClosableWindow *>(list.GetAt(index)));
    return window && !window->IsDestroyed() && window->m_hWnd && ::IsWindow(window->m_hWnd) ? window : nullptr;
}

// Takes null as "not plain", so a result of OpenAt can be passed straight in.
bool IsPlain(CConversationWnd *window) { return window && !window->IsBroadcastKind() && !window->IsChatRoom(); }

} // namespace

// The windows themselves go with the list (its destroying destructor).
CIMWindows::~CIMWindows() { SetTrace(0); }

// Shifts `rect` away from the open windows in one pass in list order, each compared with the
// rectangle as moved so far. With a step of 23, a start at (100,100) and windows at (100,100) and
// then (123,123), it ends at (146,146). Left and top edges are compared separately, so sharing
// just one moves it along that axis alone.
void CIMWindows::CascadePosition(HWND self, RECT &rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int step = GetSystemMetrics(SM_CYCAPTION);
    // The virtual screen can start at a negative coordinate when a monitor lies left of the
    // primary one: -1920 + 3840 gives a right edge of 1920.
    const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int bottom = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const int n = GetCount();
    for (int i = 0; i < n; i++) {
        CConversationWnd *window = OpenAt(*this, i);
        // The window being placed may already be in the list and must not push itself away.
        if (!window || window->m_hWnd == self)
            continue;
        RECT other = {};
        ::GetWindowRect(window->m_hWnd, &other);
        if (other.left == rect.left && rect.right <= right)
            OffsetRect(&rect, step, 0);
        if (other.top == rect.top && rect.bottom <= bottom)
            OffsetRect(&rect, 0, step);
    }
    // Moves the rectangle back without resizing it: with the edge at 1920, a width of 500 and a
    // right side of 1930, left becomes 1420.
    if (rect.right > right) {
        rect.right = right;
        rect.left = right - width;
    }
    if (rect.bottom > bottom) {
        rect.bottom = bottom;
        rect.top = bottom - height;
    }
}

// Returns the first other plain conversation, with at most two participants, that shares someone
// besides the own user with `window`, and puts that person's full name in `name`. Pass `name` in
// empty: it also serves as the sign that a match was found, so a leftover value would select the
// first conversation examined.
CConversationWnd *CIMWindows::FindMergeCandidate(CConversationWnd *window, const wchar_t *ownDn, _bstr_t &name)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !window || CountPlainConversations() < 2)
        return nullptr;
    for (int i = 0; i < GetCount(); i++) {
        CConversationWnd *other = OpenAt(*this, i);
        if (!IsPlain(other) || other == window || !other->GetConference() ||
            ProvConferenceGetParticipantCount(other->GetConference()) > 2)
            continue;
        ITQConference *conference = other->GetConference();
        const long count = ProvConferenceGetParticipantCount(conference);
        for (long j = 0; j < count; j++) {
            CComPtr<ITQContact> contact;
            if (FAILED(ProvConferenceGetParticipant(conference, j, &contact)) || !contact)
                continue;
            const _bstr_t dn = ProvContactGetDN(contact);
            // The own user normally takes part in both conversations and would match every time,
            // hence the exclusion, which ignores case.
            if (window->Participants().FindByUserId(Text(dn)) && lstrcmpiW(Text(dn), ownDn ? ownDn : L"") != 0)
                name = ProvContactGetFullName(contact);
        }
        // A shared contact without a full name leaves this empty, and the search goes on to the
        // next window.
        if (name.length())
            return other;
    }
    return nullptr;
}

// A null handle ends the loop before its first round, so it is never found, even though a window
// not yet created also has a null handle.
bool CIMWindows::Contains(HWND hwnd)
{
    for (int i = 0; hwnd && i < GetCount(); i++) {
        CConversationWnd *window = dynamic_cast<CConversationWnd *>(static_cast<CClosableWindow *>(GetAt(i)));
        if (window && !window->IsDestroyed() && window->m_hWnd == hwnd)
            return true;
    }
    return false;
}

int CIMWindows::CountPlainConversations()
{
    int count = 0;
    for (int i = 0; i < GetCount(); i++)
        if (IsPlain(OpenAt(*this, i)))
            count++;
    return count;
}

// Goes to every open window without a check here, because each window's own UpdateContact returns
// early when the contact is not among its participants or the new name is null.
void CIMWindows::UpdateContact(ITQContact *contact, const wchar_t *, const wchar_t *newName)
{
    for (int i = 0; i < GetCount(); i++)
        if (CConversationWnd *window = OpenAt(*this, i))
            window->UpdateContact(contact, newName);
}

// ---- the trace ----------------------------------------------------------------------

void CIMWindows::SetTrace(int on)
{
    // Compared as on or off, so switching on twice neither reopens nor empties the file.
    if ((on != 0) == (m_traceOn != 0))
        return;
    if (on) {
        PWSTR downloads = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &downloads)) && downloads) {
            const std::wstring path = std::wstring(downloads) + L"\\imcwin.log";
            // CREATE_ALWAYS empties an earlier log each time the trace is switched on; the share
            // mode lets others read the file while it is being written. If opening fails the trace
            // still counts as on, and TraceLine drops its lines on seeing the invalid handle.
            m_trace = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        // Frees the path whether or not the call succeeded; null is accepted.
        CoTaskMemFree(downloads);
    } else if (m_trace != INVALID_HANDLE_VALUE) {
        CloseHandle(m_trace);
        m_trace = INVALID_HANDLE_VALUE;
    }
    m_traceOn = on;
}

void CIMWindows::TraceLine(const wchar_t *text)
{
    if (!m_traceOn || !text || m_trace == INVALID_HANDLE_VALUE)
        return;
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    wchar_t line[512];
    // At most 511 characters: a longer text is cut, the line stays whole.
    _snwprintf(line, ARRAYSIZE(line) - 1, L"%02d:%02d:%02d %s", now.wHour, now.wMinute, now.wSecond, text);
    // _snwprintf writes no terminator when the text fills the count it was given. The time takes 9
    // characters, which leaves 502 for the text.
    line[ARRAYSIZE(line) - 1] = L'\0';
    // The two extra bytes hold the line end after a full 512-byte conversion.
    char bytes[512 + 2];
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, 512, nullptr, nullptr);
    if (n <= 0) {
        // Too long in UTF-8: cut at a character boundary.
        int chars = (int)wcslen(line);
        // Drops one character at a time until the rest fits 510 bytes. After the 9-byte time, 502
        // characters of three bytes each are cut to 167, as 9 + 501 = 510.
        while (chars > 0 && (n = WideCharToMultiByte(CP_UTF8, 0, line, chars, bytes, 510, nullptr, nullptr)) <= 0)
            chars--;
    } else {
        n--; // the terminating zero
    }
    if (n < 0)
        n = 0;
    bytes[n++] = '\r';
    bytes[n++] = '\n';
    DWORD written = 0;
    WriteFile(m_trace, bytes, (DWORD)n, &written, nullptr);
}

void CIMWindows::TraceConference(ITQConference *conference)
{
    if (!m_traceOn || !conference)
        return;
    wchar_t line[512];
    const long participants = ProvConferenceGetParticipantCount(conference);
    if (participants > 0) {
        _snwprintf(line, ARRAYSIZE(line), L"  %d participants", (int)participants);
        TraceLine(line);
        for (long i = 0; i < participants; i++) {
            CComPtr<ITQContact> contact;
            // A participant that can't be read is skipped but keeps its index, so the numbers in
            // the log may have gaps.
            if (FAILED(ProvConferenceGetParticipant(conference, i, &contact)) || !contact)
                continue;
            _snwprintf(line, ARRAYSIZE(line), L"   Part #%d: %s", (int)i, Text(ProvContactGetDN(contact)));
            TraceLine(line);
        }
    }
    if (ProvConferenceGetInviteeCount(conference) > 0) {
        _snwprintf(line, ARRAYSIZE(line), L"  %d invitees", (int)ProvConferenceGetInviteeCount(conference));
        TraceLine(line);
        // The list fetched here must be released after the loop, so the loop skips entries with
        // continue and does not return.
        const long listed = ProvConferenceGetInviteeList(conference);
        for (long i = 0; i < listed; i++) {
            CComPtr<ITQContact> contact;
            long invitee = 0;
            // The list can also hold entries not flagged as invitees; these are left out, and the
            // number printed is the position in the whole list.
            if (FAILED(ProvConferenceGetInvitee(conference, i, &contact, &invitee)) || !contact || !invitee)
                continue;
            _snwprintf(line, ARRAYSIZE(line), L"   Inv #%d: %s%s", (int)i, Text(ProvContactGetDN(contact)),
                       L" (Invitee)");
            TraceLine(line);
        }
        ProvConferenceReleaseInviteeList(conference);
    }
}
