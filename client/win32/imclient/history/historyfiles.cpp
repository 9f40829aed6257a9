// The registry of open history documents (see historyfiles.h).
#include "historyfiles.h"

#include "provcalls.h"

// Finds and deletes history documents held as untyped pointers in a CAList. Both searches walk it
// with GetFirst and GetNext, which take no position, so walks must not be nested. Documents leave
// the list before deletion, so no later search meets a dangling pointer.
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

void CHistoryFiles::Forget(ITQHistoryFile *file)
{
    if (CHistoryXmlMgr *doc = FindByObject(file)) {
        Remove(doc);
        delete doc;
    }
}

CHistoryXmlMgr *CHistoryFiles::ForgetSavedOf(const wchar_t *path)
{
    CHistoryXmlMgr *left = nullptr;
    while (CHistoryXmlMgr *doc = FindByPath(path)) {
        // The first kept document has come round again, so the others were seen. With A and C
        // unsaved, B saved: A moves back, B is deleted, C moves back, A ends the loop.
        if (doc == left)
            break;
        // A lost document is deleted even when unsaved.
        if (doc->Unsaved() && !doc->Lost()) {
            // Found first from now on: the documents after it are looked at
            // by moving it to the end.
            if (!left)
                left = doc;
            Remove(doc);
            AddTail(doc);
            continue;
        }
        Remove(doc);
        delete doc;
    }
    return left;
}

bool CHistoryFiles::CloseAll()
{
    // Leaves the list empty, so closing twice is harmless.
    while (void *item = RemoveHead())
        delete static_cast<CHistoryXmlMgr *>(item);
    return true;
}
