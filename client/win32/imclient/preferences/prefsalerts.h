// CPrefsAlertsDlg: the Alerts page of the preferences dialog. For seven
// client events: whether a sound plays and which wave file, and for five of
// them whether the notification pop-up shows; one switch silences every
// sound unless the user is Available.
#ifndef PREFSALERTS_H
#define PREFSALERTS_H

#include <string>

#include "controls/bitmapimage.h"
#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "prefspage.h"
#include "tqatlwin.h"

class CPrefsAlertsDlg : public CDialogImpl<CPrefsAlertsDlg>, public CPrefsPage {
public:
    enum { IDD = IDD_PREFS_ALERTS, ROWS = 7, SELECT_TIMER = 93 };

    struct Row {
        std::wstring path;
        bool play = false;
        bool popup = false;   // rows without a pop-up keep it off
        bool edited = false;  // the path was typed or browsed since the last store
    };

    HWND CreatePage(HWND parent) override { return Create(parent); }
    HWND PageHwnd() const override { return m_hWnd; }
    bool Apply() override;
    void OnSetActive() override;

    // Whether a row has a pop-up switch (rows 3 and 4 have none).
    static bool HasPopup(int row) { return row != 3 && row != 4; }
    // The state text of column 1.
    std::wstring RowStateText(int row) const;

    BEGIN_MSG_MAP(CPrefsAlertsDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    NOTIFY_HANDLER(IDC_ALERT_EVENTS, LVN_ITEMCHANGED, OnItemChanged)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnItemChanged(int, LPNMHDR, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);

    void LoadSettings();
    void FillEvents();
    int SelectedRow() const;
    void UpdateControls(int row);
    void EnableSoundControls();
    void RefreshRow(int row);
    bool BrowseSound(int row);

    Row m_rows[ROWS];
    bool m_quiet = false;
    bool m_listReady = false;
    UINT_PTR m_timer = 0;
    BitmapImage m_playImage, m_soundMark, m_popupMark;
    HBITMAP m_playBitmap = nullptr;
    DialogFont m_font;
};

#endif
