// The history store's event handlers, the moving aside of damaged files,
// the files of contacts and the purge.
#include "historystore.h"

#include "historyfiles.h"
#include "historynames.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "util/clutilfiles.h"
#include "util/bstrtext.h"

namespace {

// A copy in lower case.
_bstr_t Lower(const _bstr_t &text) { return _bstr_t(HistoryLowerCase(Text(text)).c_str()); }

// Moves the document's damaged file aside and tells the user.
void SetDamagedFileAside(CHistoryXmlMgr *doc)
{
    std::wstring moved = MoveAsideHistoryFile(doc->Path().c_str());
    if (moved.empty())
        return;
    doc->FileMovedAside();
    NotifyHistoryFileRenamed(moved.c_str(), false);
}

// LoadWhole, with a file found damaged moved aside and reported.
int TakeInWholeFile(CHistoryXmlMgr *doc)
{
    int whole = doc->LoadWhole();
    if (whole == -1 || (whole == 1 && doc->Recovered()))
        SetDamagedFileAside(doc);
    return whole;
}

// How often a checked save reads a file that another writer keeps changing
// before it gives up.
const int kSaveTries = 5;

// Saves the whole document over its file, never over what another writer
// (a second instance) put there since the document read it: the file's
// sessions as they are now are taken in first. `purgeDays` >= 0 purges
// what was taken in too. The save's result; E_FAIL when the file cannot be
// read now or keeps changing.
HRESULT SaveWholeChecked(CHistoryXmlMgr *doc, const wchar_t *path, long purgeDays = -1)
{
    for (int i = 0; i < kSaveTries; i++) {
        if (purgeDays >= 0)
            doc->PurgeOlderThan(purgeDays);
        HRESULT hr = doc->SaveIfUnchanged(path);
        if (hr != S_FALSE)
            return hr;
        int taken = doc->TakeInChangedFile();
        if (taken == -2)
            return E_FAIL;
        if (taken == -1 || doc->Recovered())
            SetDamagedFileAside(doc);
    }
    return E_FAIL;
}

} // namespace

std::wstring MoveAsideHistoryFile(const wchar_t *path)
{
    if (!path || !*path)
        return std::wstring();
    for (int n = 1; n < 1000; n++) {
        std::wstring target = std::wstring(path) + L"bad";
        if (n > 1)
            target += std::to_wstring(n);
        // No replacing: an earlier damaged file stays for the user.
        if (MoveFileExW(path, target.c_str(), MOVEFILE_WRITE_THROUGH))
            return target;
        DWORD e = GetLastError();
        if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS)
            break;
    }
    return std::wstring();
}

void NotifyHistoryFileRenamed(const wchar_t *newName, bool whileLoading)
{
    _bstr_t format = LoadResString(IDS_HISTORY_RENAMED);
    _bstr_t which = LoadResString(whileLoading ? IDS_HISTORY_UNREADABLE : IDS_HISTORY_UNREADABLE_NEW);
    std::wstring text(format.length() + which.length() + (newName ? wcslen(newName) : 0) + 1, L'\0');
    FormatResText(&text[0], text.size(), Text(format), "ss", Text(which), newName ? newName : L"");
    ShowMessageBox(text.c_str(), MB_ICONINFORMATION);
}

long HandleHistoryAddMessage(ITQHistoryFile *file)
{
    if (!file)
        return 0;
    CHistoryXmlMgr *doc = g_historyFiles.FindByObject(file);
    if (!doc) {
        doc = new CHistoryXmlMgr;
        doc->SetHistoryFile(file);
        if (!g_historyFiles.Add(doc)) {
            delete doc;
            return 0;
        }
    }
    BSTR sender = nullptr, text = nullptr, fileName = nullptr, fileId = nullptr, fileSize = nullptr,
         fileHash = nullptr;
    INT kind = 0;
    DATE time = 0;
    HRESULT hr = ProvHistoryFileGetMessageData(file, &sender, &text, &kind, &time, &fileName, &fileId, &fileSize,
                                               &fileHash);
    _bstr_t s(sender, false), t(text, false), fn(fileName, false), fi(fileId, false), fs(fileSize, false),
        fh(fileHash, false);
    // A message that cannot be kept makes the whole session fail at the
    // save, so that the writer keeps it and writes it again whole.
    if (FAILED(hr) || doc->Lost()) {
        doc->MarkLost();
        return 0;
    }
    // A document is open once it has its "messages" element.
    if (!doc->HasOpenSession()) {
        int opened = doc->OpenForAppending(file);
        if (opened == 0) {
            doc->MarkLost();
            return 0;
        }
        // A damaged file is kept aside; the sessions it still held whole
        // stay in the document.
        if ((opened < 0 && doc->IsDamaged()) || (opened > 0 && doc->Recovered()))
            SetDamagedFileAside(doc);
    }
    doc->WriteMessage(Text(s), Text(t), kind, time, Text(fn), Text(fi), Text(fs), Text(fh));
    return 1;
}

long SaveOpenHistoryFile(ITQHistoryFile *file)
{
    CHistoryXmlMgr *doc = g_historyFiles.FindByObject(file);
    if (!doc)
        return 0;
    // A session that lost a message (its file could not be read) is not
    // written in part: the failure tells the writer to keep it.
    if (doc->Lost())
        return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    if (!doc->HasOpenSession())
        return 0;
    _bstr_t path = ProvHistoryFileGetFileName(file);
    if (!path.length())
        return E_FAIL;
    HRESULT hr = S_FALSE;
    if (doc->Appending()) {
        hr = doc->SaveAppended(path);
        // The file changed since it was opened: what it holds now goes
        // before the new session, and the whole document is written.
        if (hr == S_FALSE && TakeInWholeFile(doc) == -2)
            return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    }
    if (hr == S_FALSE)
        hr = SaveWholeChecked(doc, path);
    if (hr == S_OK)
        doc->MarkSaved();
    return hr;
}

void HistoryNameOfContact(ITQContact *contact, _bstr_t &name, _bstr_t &id)
{
    name = Lower(ProvContactGetAuthId(contact));
    SanitizeFileName(name);
    id = Lower(ProvContactGetDN(contact));
}

ITQHistoryFile *OpenHistoryFileForContact(ITQContact *contact, TQHistoryType type)
{
    ITQHistory *history = g_appControllerLink ? g_appControllerLink->GetHistory() : nullptr;
    if (!contact || !history)
        return nullptr;
    _bstr_t name, id;
    HistoryNameOfContact(contact, name, id);
    ITQHistoryFile *file = nullptr;
    if (FAILED(ProvHistoryGetHistoryFile(history, name, id, type, &file)))
        return nullptr;
    return file;
}

bool PurgeHistoryFile(const wchar_t *path, long days)
{
    // The documents of the file that were saved already (a received
    // broadcast's stays registered after its close) are let go: the file
    // holds their sessions. One still to be saved drops its old messages in
    // memory; its save takes in the file as it is left here.
    if (CHistoryXmlMgr *open = g_historyFiles.ForgetSavedOf(path))
        open->PurgeOlderThan(days);
    for (int i = 0; i < kSaveTries; i++) {
        CHistoryXmlMgr doc;
        if (!doc.LoadFile(path))
            return doc.LastLoadResult() == kXmlMissing;
        doc.PurgeOlderThan(days);
        doc.RemoveEmptySessions();
        HRESULT hr = doc.SaveIfUnchanged(path);
        if (hr != S_FALSE)
            return hr == S_OK;
    }
    return false;
}
