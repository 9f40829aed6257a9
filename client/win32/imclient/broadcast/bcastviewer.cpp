// The broadcasts' reading pane (see bcastviewer.h).
#include "bcastviewer.h"

#include <richedit.h>

#include "bcastentry.h"
#include "controls/objectrefusal.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"

// Builds the text of the reading pane by appending at its end: ShowHeader writes the label lines,
// then ShowRtf adds the body below them. Init gives the control an object callback that this class
// holds a reference to, and Shutdown takes it back. The destructor calls Shutdown again, which
// finds a null pointer and does nothing more.
CBroadcastViewer::CBroadcastViewer(CMessageMap *owner, DWORD msgMapId) : CFullTextWnd(owner, msgMapId) {}

CBroadcastViewer::~CBroadcastViewer() { Shutdown(); }

void CBroadcastViewer::Init()
{
    Reset();
    if (!m_refusal)
        m_refusal = new ObjectRefusal;
    Send(EM_SETOLECALLBACK, 0, (LPARAM)m_refusal);
}

void CBroadcastViewer::Shutdown()
{
    // The callback is detached before the release below, so the control cannot call an object that
    // is gone.
    if (m_hWnd && ::IsWindow(m_hWnd))
        Send(EM_SETOLECALLBACK, 0, 0);
    if (m_refusal) {
        m_refusal->Release();
        m_refusal = nullptr;
    }
}

void CBroadcastViewer::ShowHeader(const CBroadcastEntry &entry)
{
    CaretToEnd();
    ApplyDefaultFormat();
    std::wstring text;
    if (entry.system) {
        text += Text(LoadResString(IDS_SYSTEM_BROADCAST_LABEL));
        text += L"\n";
    }
    text += Text(LoadResString(IDS_FROM_LABEL));
    text += Text(entry.senderName);
    text += L"\n";
    text += Text(LoadResString(IDS_RECEIVED_LABEL));
    text += Text(entry.FormatReceived());
    text += L"\n\n";
    CaretToEnd();
    Insert(text.c_str());
    if (m_hWnd)
        ::UpdateWindow(m_hWnd);
}

bool CBroadcastViewer::ShowRtf(const std::string &rtf)
{
    // The test looks at the text already present, so a single body may take the pane past the
    // limit; exactly 62000 characters still pass.
    if (GetTextLength() > kFullLength) {
        ShowResMessageBox(IDS_VIEW_FULL, MB_ICONINFORMATION);
        return false;
    }
    CaretToEnd();
    if (g_prefsStore.GetUseSenderFont()) {
        InsertRtf(rtf.c_str());
    } else {
        ApplyDefaultFormat();
        _bstr_t plain = RtfToPlainText(rtf.c_str());
        AddPlainLine(Text(plain), false);
    }
    return true;
}

void CBroadcastViewer::SetZoomLevel(int level)
{
    static const WPARAM kNumerators[] = {3, 4, 0, 3, 2};
    static const LPARAM kDenominators[] = {2, 3, 0, 4, 3};
    if (level < 1 || level > 5)
        level = 3;
    // Level 1 reads index 0 and sends 3/2; level 3 sends 0/0, which switches zooming off.
    Send(EM_SETZOOM, kNumerators[level - 1], kDenominators[level - 1]);
}

_bstr_t CBroadcastViewer::GetDocumentTitle()
{
    return LoadAppTitle() + _bstr_t(L" ") + LoadResString(IDS_BROADCAST);
}
