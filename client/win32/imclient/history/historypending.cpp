// Sessions written to history files, and kept while they cannot be (see
// historypending.h).
#include "historypending.h"

#include "historyfiles.h"
#include "historystore.h"
#include "core/appcontrollerlink.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"

// Sessions handed to WriteOrKeep go through HistorySession::Write to a history file object or else
// join m_kept, which WriteKept later walks from the oldest on. SameFile decides which sessions
// share a file, and both paths use it so that a session does not overtake an earlier one of its
// file, apart from those whose window is still open. Write compares the session's user with
// HistorySignedInUser, so sessions of several users can wait in the one list. The two functions at
// the end retry the list after a sign-in and at exit.
CHistoryPending g_historyPending;

_bstr_t HistorySignedInUser()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    return user ? ProvContactGetDN(user) : _bstr_t();
}

std::unique_ptr<HistorySession> HistorySessionForContact(ITQContact *contact, TQHistoryType type)
{
    std::unique_ptr<HistorySession> session(new HistorySession);
    session->type = type;
    HistoryNameOfContact(contact, session->name, session->id);
    return session;
}

HRESULT HistorySession::Write()
{
    ITQHistory *history = g_appControllerLink ? g_appControllerLink->GetHistory() : nullptr;
    // The length test matters when nobody is signed in: two empty names would compare equal, and a
    // session without a user would get past this check.
    if (!history || !user.length() || lstrcmpiW(Text(user), Text(HistorySignedInUser())))
        return E_FAIL;
    CComPtr<ITQHistoryFile> file;
    if (FAILED(ProvHistoryGetHistoryFile(history, name, id, type, &file)) || !file)
        return E_FAIL;
    // The path is taken before anything is added, so a session that fails at the close can still
    // be named by its file in Describe.
    _bstr_t named = ProvHistoryFileGetFileName(file);
    if (named.length())
        path = Text(named);
    if (conferenceId.length())
        ProvHistoryFileAddConferenceId(file, conferenceId);
    for (CComPtr<ITQContact> &recipient : recipients)
        ProvHistoryFileAddRecipient(file, recipient);
    if (systemBroadcast)
        ProvHistoryFileSetSystemBroadcast(file);
    for (const HistoryMessage &m : messages)
        ProvHistoryFileAddMessage(file, m.sender, m.text, m.kind, m.time, m.fileName, m.fileId, m.fileSize,
                                  m.fileHash);
    // The close raises the save event; a document that could not take a
    // message, or could not be written, answers a failure.
    HRESULT hr = ProvHistoryFileClose(file);
    // A document that failed is not kept in the registry: its session is
    // the one kept here.
    if (FAILED(hr))
        g_historyFiles.Forget(file);
    return hr;
}

bool HistorySession::SameFile(const HistorySession &other) const
{
    // Conference, window and messages do not count here: two conversations with the same partner
    // are two sessions of one file.
    return type == other.type && !lstrcmpiW(Text(name), Text(other.name)) &&
           !lstrcmpiW(Text(id), Text(other.id)) && !lstrcmpiW(Text(user), Text(other.user));
}

std::wstring HistorySession::Describe() const
{
    if (!path.empty())
        return path;
    if (name.length())
        return Text(name);
    return Text(id);
}

// Detach empties each pointer without a Release, so the destruction of m_kept after this body
// makes no calls on the contacts.
CHistoryPending::~CHistoryPending()
{
    // At the end of the process the provider may be gone: what is still
    // kept here is not released.
    for (std::unique_ptr<HistorySession> &s : m_kept)
        for (CComPtr<ITQContact> &recipient : s->recipients)
            recipient.Detach();
}

bool CHistoryPending::KeptFor(const HistorySession &session) const
{
    // A kept session whose window is still open does not hold others back, since Withdraw may yet
    // remove it.
    for (const std::unique_ptr<HistorySession> &kept : m_kept)
        if (kept->SameFile(session) && !(kept->owner && ::IsWindow(kept->owner)))
            return true;
    return false;
}

bool CHistoryPending::WriteOrKeep(std::unique_ptr<HistorySession> session, bool *wasKept)
{
    const bool kept = KeptFor(*session);
    if (wasKept)
        *wasKept = kept;
    // With an earlier session kept, no write is even tried: if it succeeded, the file would hold
    // the later session before the earlier one.
    if (!kept && SUCCEEDED(session->Write()))
        return true;
    m_kept.push_back(std::move(session));
    return false;
}

void CHistoryPending::WriteKept()
{
    // The flag turns away a nested call made while a write is running, which would otherwise walk
    // m_kept with some of its pointers already moved out.
    if (m_writing || m_kept.empty())
        return;
    m_writing = true;
    std::vector<std::unique_ptr<HistorySession>> left;
    for (std::unique_ptr<HistorySession> &session : m_kept) {
        bool blocked = session->owner && ::IsWindow(session->owner);
        // Windows can give a destroyed window's handle value to a new window, so it is cleared
        // before it could match one.
        if (!blocked)
            session->owner = nullptr;
        // If A1, B1 and A2 are kept and A1 fails, B1 is still written, but A2 waits behind A1 and
        // the list becomes A1, A2.
        for (const std::unique_ptr<HistorySession> &earlier : left)
            blocked = blocked || (!earlier->owner && earlier->SameFile(*session));
        if (blocked || FAILED(session->Write()))
            left.push_back(std::move(session));
    }
    m_kept.swap(left);
    m_writing = false;
}

void CHistoryPending::Withdraw(HWND owner)
{
    // Sessions without a window have a null owner too, so a null argument would match and erase
    // them all.
    if (!owner)
        return;
    // Going backwards keeps the positions still to be visited unchanged by an erase.
    for (size_t i = m_kept.size(); i-- > 0;)
        if (m_kept[i]->owner == owner)
            m_kept.erase(m_kept.begin() + (ptrdiff_t)i);
}

std::vector<std::wstring> CHistoryPending::KeptFiles() const
{
    std::vector<std::wstring> files;
    for (const std::unique_ptr<HistorySession> &s : m_kept) {
        std::wstring file = s->Describe();
        bool listed = false;
        for (const std::wstring &f : files)
            listed = listed || !lstrcmpiW(f.c_str(), file.c_str());
        if (!listed)
            files.push_back(file);
    }
    return files;
}

void CHistoryPending::Clear() { m_kept.clear(); }

void WriteKeptHistoryAfterSignIn()
{
    if (!g_historyPending.Count() || !g_appControllerLink)
        return;
    // Making the personal history object writes the kept sessions too; one
    // already there is used as it is.
    if (g_appControllerLink->GetHistory() || g_appControllerLink->HistoryAfterRefresh())
        g_historyPending.WriteKept();
}

void WriteKeptHistoryAtExit()
{
    g_historyPending.WriteKept();
    std::vector<std::wstring> files = g_historyPending.KeptFiles();
    // The names are already copied out, and clearing here releases the recipients normally,
    // leaving the destructor nothing to detach.
    g_historyPending.Clear();
    if (files.empty())
        return;
    std::wstring list;
    for (const std::wstring &f : files)
        list += (list.empty() ? L"" : L"\r\n") + f;
    _bstr_t format = LoadResString(IDS_HISTORY_LOST_AT_EXIT);
    // Room for the format, the list inserted once and the terminator: a format of 30 characters
    // and a list of 50 give 81.
    std::wstring text(format.length() + list.size() + 1, L'\0');
    FormatResText(&text[0], text.size(), Text(format), "s", list.c_str());
    ShowMessageBox(text.c_str(), MB_ICONWARNING);
}
