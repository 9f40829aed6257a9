// Received broadcasts written to the senders' history files.
#include "historybcast.h"

#include "historypending.h"
#include "historystore.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "util/bstrtext.h"
#include "broadcast/bcastentry.h"
#include "provcalls.h"

// Turns one received broadcast into a history session with a single message and hands it to
// g_historyPending, which writes it to the sender's file or keeps it for later. The user is warned
// only when it could not be written and nothing was kept for that file before.
void SaveReceivedBroadcast(const CBroadcastEntry &entry)
{
    CComPtr<ITQContact> sender;
    // Attach takes over the reference that comes with GetSender, so it is released on return.
    sender.Attach(entry.GetSender());
    if (!sender)
        return;
    std::unique_ptr<HistorySession> session = HistorySessionForContact(sender, TQHistoryBroadcastReceived);
    session->user = HistorySignedInUser();
    HistoryMessage m;
    m.sender = ProvContactGetDisplayName(sender);
    if (!m.sender.length())
        m.sender = ProvContactGetDisplayUserID(sender);
    m.text = entry.plainText;
    m.time = entry.received;
    m.fileName = m.fileId = m.fileSize = m.fileHash = L"";
    session->messages.push_back(m);
    // The session is moved away below, so this plain pointer is used only after WriteOrKeep has
    // kept the session and thus still owns it.
    HistorySession *kept = session.get();
    // Sessions kept earlier are tried first, so that they can reach their files before this one.
    g_historyPending.WriteKept();
    bool wasKept = false;
    if (g_historyPending.WriteOrKeep(std::move(session), &wasKept) || wasKept)
        return;
    const std::wstring file = kept->Describe();
    // Told once for the file, when its first broadcast is kept.
    _bstr_t format = LoadResString(IDS_HISTORY_KEPT);
    std::wstring text(format.length() + file.size() + 1, L'\0');
    FormatResText(&text[0], text.size(), Text(format), "s", file.c_str());
    ShowMessageBox(text.c_str(), MB_ICONWARNING);
}
