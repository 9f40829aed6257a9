// The registry of open history documents (see historyfiles.h).
#include "historyfiles.h"

#include "provcalls.h"

CHistoryFiles g_historyFiles;

CHistoryXmlMgr *CHistoryFiles::FindByObject(ITQHistoryFile *file)
{
    if (!file)
        return nullptr;
    for (void *item = GetFirst(); item; item = GetNext()) {
        CHistoryXmlMgr *doc = static_cast<CHistoryXmlMgr *>(item);
        ITQHistoryFile *own = doc->HistoryFile();
        if (own == file || (own && ProvHistoryFileIsEqual(own, file)))
            return doc;
    }
    return nullptr;
}

CHistoryXmlMgr *CHistoryFiles::FindByPath(const wchar_t *path)
{
    if (!path)
        return nullptr;
    for (void *item = GetFirst(); item; item = GetNext()) {
        CHistoryXmlMgr *doc = static_cast<CHistoryXmlMgr *>(item);
        if (doc->HistoryFile() && ProvHistoryFileIsSameFile(doc->HistoryFile(), _bstr_t(path)))
            return doc;
    }
    return nullptr;
}

bool CHistoryFiles::CloseAll()
{
    while (void *item = RemoveHead())
        delete static_cast<CHistoryXmlMgr *>(item);
    return true;
}
