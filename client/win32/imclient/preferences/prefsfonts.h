// The two font pages of the preferences dialog, each with a font preview:
// CPrefsMessageDlg (how Enter acts in the compose area, the sender's font,
// offline contacts, and the font of the user's own messages) and
// CPrefsAppearanceDlg (the contact list's font). A font is stored only
// when the font dialog was confirmed since the page opened or last applied.
#ifndef PREFSFONTS_H
#define PREFSFONTS_H

#include <windows.h>
#include <commdlg.h>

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

// What both font pages share: the font with its preview, the font dialog
// that changes it, and the page's messages other than its start.
class CPrefsFontPage : public CPrefsPage {
public:
    explicit CPrefsFontPage(UINT fontButton) : m_fontButton(fontButton) {}
    const PrefsFont &GetFont() const { return m_font; }

    BEGIN_MSG_MAP(CPrefsFontPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(m_fontButton, OnChooseFont)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

protected:
    virtual LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &) = 0;
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled);
    LRESULT OnChooseFont(WORD, WORD, HWND, BOOL &);
    // A control's notice that counts as a change of the page.
    virtual bool IsPageChange(HWND control, WORD code) = 0;
    LRESULT OnCommand(UINT, WPARAM wp, LPARAM lp, BOOL &handled);
    // The font dialog over the page (its colour and effects with
    // FontEffects) and the preview after a confirmed choice.
    virtual HWND FontDialogOwner() const = 0;
    virtual bool FontEffects() const = 0;
    virtual DWORD FontDialogFlags() const = 0;
    virtual LPCFHOOKPROC FontDialogHook() const = 0;
    virtual void UpdatePreview() = 0;

    const UINT m_fontButton;
    PrefsFont m_font;
    bool m_fontChosen = false;
    CFontPreview m_preview;
    DialogFont m_uiFont;
};

// A font page's window: the dialog template T::IDD as the page.
template <class T> class CPrefsFontPageT : public CDialogImpl<T>, public CPrefsFontPage {
public:
    explicit CPrefsFontPageT(UINT fontButton) : CPrefsFontPage(fontButton) {}
    HWND CreatePage(HWND parent) override { return this->Create(parent); }
    HWND PageHwnd() const override { return this->m_hWnd; }

    BEGIN_MSG_MAP(CPrefsFontPageT)
    CHAIN_MSG_MAP(CPrefsFontPage)
    END_MSG_MAP()

protected:
    HWND FontDialogOwner() const override { return this->m_hWnd; }
};

class CPrefsMessageDlg : public CPrefsFontPageT<CPrefsMessageDlg> {
public:
    enum { IDD = IDD_PREFS_MESSAGE };
    CPrefsMessageDlg() : CPrefsFontPageT(IDC_COMPOSE_FONT) {}
    bool Apply() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &) override;
    bool IsPageChange(HWND control, WORD code) override;
    bool FontEffects() const override { return true; }
    DWORD FontDialogFlags() const override;
    LPCFHOOKPROC FontDialogHook() const override;
    void LoadSettings();
    void UpdatePreview() override;
    static void PaintPreview(HWND window, HDC dc, void *context);

    bool m_enterNewLine = false, m_useSenderFont = true, m_emailWhenOffline = false, m_promptWhenOffline = true;
};

class CPrefsAppearanceDlg : public CPrefsFontPageT<CPrefsAppearanceDlg> {
public:
    enum { IDD = IDD_PREFS_APPEARANCE };
    CPrefsAppearanceDlg() : CPrefsFontPageT(IDC_CONTACTS_FONT) {}
    bool Apply() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &) override;
    bool IsPageChange(HWND control, WORD code) override;
    bool FontEffects() const override { return false; }
    DWORD FontDialogFlags() const override { return 0; }
    LPCFHOOKPROC FontDialogHook() const override;
    void UpdatePreview() override;
    static void PaintPreview(HWND window, HDC dc, void *context);
};

#endif
