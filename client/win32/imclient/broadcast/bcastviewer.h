// CBroadcastViewer: the broadcast window's reading pane, a read-only
// transcript view (rich edit 1442) that shows one received broadcast: its
// label lines (kind, sender, time) and its body, with the sender's
// formatting or as plain text. The body is RTF from another user: it goes
// through the transcript's cleaning, and the control's OLE callback refuses
// every object that streamed RTF would insert.
#ifndef BCASTVIEWER_H
#define BCASTVIEWER_H

#include <windows.h>

#include <string>

#include "conversation/fulltextwnd.h"

class CBroadcastEntry;
class ObjectRefusal;

class CBroadcastViewer : public CFullTextWnd {
public:
    enum { kFullLength = 62000 };

    // The pane's messages go to map `msgMapId` of `owner`.
    CBroadcastViewer(CMessageMap *owner, DWORD msgMapId);
    ~CBroadcastViewer() override;
    CBroadcastViewer(const CBroadcastViewer &) = delete;
    CBroadcastViewer &operator=(const CBroadcastViewer &) = delete;

    // After subclassing: the transcript's reset and the object refusal.
    void Init();
    // Before the control goes.
    void Shutdown();

    // The label lines of the entry at the end.
    void ShowHeader(const CBroadcastEntry &entry);
    // The body (RTF in the ANSI code page); false, after message 509, when
    // the pane already holds more than kFullLength characters.
    bool ShowRtf(const std::string &rtf);
    // Zoom levels 1 to 5: 3/2, 4/3, none, 3/4, 2/3; others count as 3.
    void SetZoomLevel(int level);

    // The application title, a space and string 528.
    static _bstr_t GetDocumentTitle();

private:
    ObjectRefusal *m_refusal = nullptr;
};

#endif
