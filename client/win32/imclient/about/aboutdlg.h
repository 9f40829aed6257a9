// CAboutDlg: the client's banner, copyright, version and build date, and
// the facts of the connection (user id, server, port, whether it is
// secure, the web-meeting address), painted by hand on white under a
// banner whose width the dialog takes.
#ifndef ABOUTDLG_H
#define ABOUTDLG_H

#include <windows.h>
#include <comdef.h>

#include "controls/bitmapimage.h"
#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

// What the rows show; empty while nobody is signed in.
struct AboutFacts {
    _bstr_t userId;
    _bstr_t server;
    _bstr_t port;
    bool signedIn = false;
    bool secure = false;
    _bstr_t meetings; // the web-meeting address, empty when there is none
};

class CAboutDlg : public CDialogImpl<CAboutDlg> {
public:
    enum { IDD = IDD_ABOUT, kMargin = 12, kTextLeft = 60 };

    CAboutDlg();
    ~CAboutDlg();

    BEGIN_MSG_MAP(CAboutDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // The signed-in user's facts through the provider.
    static AboutFacts ReadFacts();
    // The version row's value: the version, three blanks and the build
    // date in the user's short date format.
    static _bstr_t VersionText();
    // The tooltip over the web-meeting address (null while none is shown).
    HWND GetMeetingTip() const { return m_tip; }
    // The value rectangle of the web-meeting row as last painted.
    const RECT &GetMeetingRect() const { return m_meetingRect; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    void Paint(HDC dc);
    void ShowMeetingTip(const RECT &rect, const wchar_t *address);

    DialogFont m_font;
    int m_bannerWidth;
    int m_bannerHeight;
    int m_lineHeight;
    int m_labelWidth;
    HFONT m_largeFont;
    HFONT m_smallFont;
    BitmapImage m_banner;
    AboutFacts m_facts;
    HWND m_tip;
    RECT m_meetingRect;
};

#endif
