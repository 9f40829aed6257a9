// Files offered to a conversation (message 1108 from the main window): the
// offer's line in the transcript and the record, the list of available
// files, and the download that the settings may start at once (see
// convwnd.h).
#include "convwnd.h"

#include "conversation/fileoffers.h"
#include "convtext.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "core/eventwindows.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

// The provider gives the size as a signed 32-bit number; a file of 2 GB
// or more must not read as a negative size.
_bstr_t SizeText(ITQFileTransfer *file)
{
    const unsigned long size = (unsigned long)ProvFileTransferGetSize(file);
    return _bstr_t(std::to_wstring((unsigned long long)size).c_str());
}

} // namespace

LRESULT CConversationWnd::OnFileOffer(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    ITQFileTransfer *raw = static_cast<ITQFileTransfer *>(TakePostedPayload(PostedReceivedFile, wp));
    ReceivedFileNote *note = static_cast<ReceivedFileNote *>(TakePostedPayload(PostedReceivedFileNote, lp));
    const DATE time = note && note->time ? note->time : ConvTimeNow();
    delete note;
    if (!raw)
        return 0;
    CComPtr<ITQFileTransfer> file;
    file.Attach(raw);
    if (m_destroyed)
        return 0;
    if (!m_viewer.IsReady()) {
        m_pending.AddFile(file, time);
        return 0;
    }
    ShowFileOffer(file, time);
    return 0;
}

void CConversationWnd::ShowFileOffer(ITQFileTransfer *file, DATE time)
{
    if (!file)
        return;
    if (IsIconic())
        SendMessageW(WM_SYSCOMMAND, SC_RESTORE, 0);
    _bstr_t sender = ProvFileTransferGetSenderDN(file);
    _bstr_t name = SafeOfferFileName(Text(ProvFileTransferGetName(file)));
    _bstr_t id = ProvFileTransferGetFileID(file);
    _bstr_t size = SizeText(file);
    _bstr_t hash = ProvFileTransferGetFileHash(file);
    _bstr_t senderName = SenderName(Text(sender));
    const bool own = IsOwn(Text(sender));

    CFullTextWnd &transcript = m_viewer.Transcript();
    CFullTextWndMessage entry(senderName, _bstr_t(L" ") + CFullTextWnd::FormatTime(ConvTime::Valid(time)), L"",
                              kEntryFileOffer, name, id, size, hash);
    transcript.AddMessage(entry);
    transcript.ScrollCaret();
    m_record.AddEntry(time, L"", senderName, kEntryFileOffer, nullptr, name, id, size, hash);
    if (!own) {
        // The offers of others stay listed for the available-files dialog.
        CAvailFile *available = new CAvailFile;
        available->m_fileName = name;
        available->m_number = (int)transcript.Offers().GetCount();
        available->m_thirdText = senderName;
        if (!m_availFiles.Add(available))
            delete available;
        ShowLastReceived(time);
    }

    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        ShowMessageBox(Text(LoadResString(IDS_ERR_USER_NOT_FOUND)), MB_ICONINFORMATION);
    else if (!own && g_prefsStore.GetAlwaysDownload())
        DownloadOffer(file, name);
    PostMessageW(WM_CONV_FLASH, 0, 0);
    if (own)
        m_compose.SetFocus();
}

void CConversationWnd::DownloadOffer(ITQFileTransfer *file, const _bstr_t &name)
{
    _bstr_t target;
    if (g_prefsStore.GetDownloadToPath())
        target = DownloadTargetIn(Text(g_prefsStore.GetDownloadPath()), Text(name));
    else if (!m_viewer.AskSaveFileName(name, target))
        return;
    if (SUCCEEDED(file->GetFile(target)))
        return;
    // The offer comes as the sender's upload starts, and the server hands
    // the file out only once it has ended: the download is asked for again
    // for a while before the user is told that it failed.
    m_downloads.push_back(PendingDownload{file, target, GetTickCount()});
    ::SetTimer(m_hWnd, kDownloadRetryTimer, kDownloadRetryMs, nullptr);
}

void CConversationWnd::RetryDownloads()
{
    for (size_t i = 0; i < m_downloads.size();) {
        PendingDownload &pending = m_downloads[i];
        bool done = SUCCEEDED(pending.file->GetFile(pending.target));
        if (!done && GetTickCount() - pending.since >= kDownloadPatienceMs) {
            // The last try goes through the call that reports its failure.
            ProvFileTransferGetFile(pending.file, pending.target);
            done = true;
        }
        if (done)
            m_downloads.erase(m_downloads.begin() + (std::ptrdiff_t)i);
        else
            i++;
    }
    if (m_downloads.empty())
        ::KillTimer(m_hWnd, kDownloadRetryTimer);
}

void CConversationWnd::EndPendingDownloads()
{
    ::KillTimer(m_hWnd, kDownloadRetryTimer);
    std::vector<PendingDownload> pending;
    pending.swap(m_downloads);
    // Each is asked for a last time; those the server still holds back
    // are named to the user, since nobody will ask for them again.
    std::wstring names;
    for (PendingDownload &download : pending) {
        if (SUCCEEDED(download.file->GetFile(download.target)))
            continue;
        const wchar_t *path = Text(download.target);
        const wchar_t *leaf = wcsrchr(path, L'\\');
        names += std::wstring(L"\r\n") + (leaf ? leaf + 1 : path);
    }
    if (names.empty())
        return;
    ShowMessageBox((Text(LoadResString(IDS_ERR_FILE_DOWNLOAD)) + (L"\r\n" + names)).c_str(), MB_ICONWARNING);
}
