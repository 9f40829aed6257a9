// CHistoryFiles: the history documents open for writing, one per provider
// history file object, from the first message written to the file until the
// registry is closed. Closing deletes the documents without saving them:
// each was saved when its file object was closed. GUI thread only.
#ifndef HISTORYFILES_H
#define HISTORYFILES_H

#include "history/historyxmlmgr.h"
#include "util/tqalist.h"

class CHistoryFiles : public CAList {
public:
    CHistoryFiles() {}
    ~CHistoryFiles() { CloseAll(); }

    // Takes ownership; false when it could not be listed (the caller still
    // owns it then).
    bool Add(CHistoryXmlMgr *doc) { return doc && AddTail(doc) >= 0; }
    // The document serving the object (same engine record), or null.
    CHistoryXmlMgr *FindByObject(ITQHistoryFile *file);
    // The document whose file object names the file at `path`, or null.
    CHistoryXmlMgr *FindByPath(const wchar_t *path);
    // Deletes the document serving the object, when there is one.
    void Forget(ITQHistoryFile *file);
    // Deletes the documents of the file at `path` that hold nothing unsaved
    // (the file has their sessions); the first one left, or null.
    CHistoryXmlMgr *ForgetSavedOf(const wchar_t *path);
    // Deletes every document; answers true (nothing can refuse).
    bool CloseAll();
};

extern CHistoryFiles g_historyFiles;

#endif
