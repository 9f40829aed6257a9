// The two font pages of the preferences dialog, each with a font preview:
// CPrefsMessageDlg (how Enter acts in the compose area, the sender's font,
// offline contacts, and the font of the user's own messages) and
// CPrefsAppearanceDlg (the contact list's font). A font is stored only
// when the font dialog was confirmed since the page opened or last applied.
#ifndef PREFSFONTS_H
#define PREFSFONTS_H

#include <string>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "fontpreview.h"
#include "prefspage.h"
#include "tqatlwin.h"

// The compose area takes the stored compose font again (sent to the main
// window, which passes it to every open conversation window).
#define WM_MAIN_APPLY_COMPOSE_FONT (WM_USER + 34)

// A font as the pages keep it.
struct PrefsFont {
    std::wstring face;
    int height = 0;
    COLORREF color = 0;
    bool bold = false, italic = false, underline = false;
    int charset = 1;
    int pitchAndFamily = 0x22;
};

class CPrefsMessageDlg : public CDialogImpl<CPrefsMessageDlg>, public CPrefsPage {
public:
    enum { IDD = IDD_PREFS_MESSAGE };

    HWND CreatePage(HWND parent) override { return Create(parent); }
    HWND PageHwnd() const override { return m_hWnd; }
    bool Apply() override;

    const PrefsFont &GetFont() const { return m_font; }
    HWND GetPreview() const { return m_preview.m_hWnd; }

    BEGIN_MSG_MAP(CPrefsMessageDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDC_COMPOSE_FONT, OnChooseFont)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnChooseFont(WORD, WORD, HWND, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);
    void LoadSettings();
    void UpdatePreview();
    static void PaintPreview(HWND window, HDC dc, void *context);

    bool m_enterNewLine = false, m_useSenderFont = true, m_emailWhenOffline = false, m_promptWhenOffline = true;
    PrefsFont m_font;
    bool m_fontChosen = false;
    CFontPreview m_preview;
    DialogFont m_uiFont;
};

class CPrefsAppearanceDlg : public CDialogImpl<CPrefsAppearanceDlg>, public CPrefsPage {
public:
    enum { IDD = IDD_PREFS_APPEARANCE };

    HWND CreatePage(HWND parent) override { return Create(parent); }
    HWND PageHwnd() const override { return m_hWnd; }
    bool Apply() override;

    const PrefsFont &GetFont() const { return m_font; }
    HWND GetPreview() const { return m_preview.m_hWnd; }

    BEGIN_MSG_MAP(CPrefsAppearanceDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDC_CONTACTS_FONT, OnChooseFont)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnChooseFont(WORD, WORD, HWND, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);
    void UpdatePreview();
    static void PaintPreview(HWND window, HDC dc, void *context);

    PrefsFont m_font;
    bool m_fontChosen = false;
    CFontPreview m_preview;
    DialogFont m_uiFont;
};

#endif
