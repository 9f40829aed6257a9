// Received broadcasts written to the senders' history files.
#include "historybcast.h"

#include "historystore.h"
#include "broadcast/bcastentry.h"
#include "provcalls.h"

void SaveReceivedBroadcast(const CBroadcastEntry &entry)
{
    CComPtr<ITQContact> sender;
    sender.Attach(entry.GetSender());
    if (!sender)
        return;
    CComPtr<ITQHistoryFile> file;
    file.Attach(OpenHistoryFileForContact(sender, TQHistoryBroadcastReceived));
    if (!file)
        return;
    _bstr_t name = ProvContactGetDisplayName(sender);
    if (!name.length())
        name = ProvContactGetDisplayUserID(sender);
    ProvHistoryFileAddMessage(file, name, entry.plainText, 0, entry.received, L"", L"", L"", L"");
    ProvHistoryFileClose(file);
}
