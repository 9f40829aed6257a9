// CPrefsGeneralDlg: the General page of the preferences dialog: the
// interface language, the idle rule that sets the user Away, the start
// options, the messaging switches and the remembered password. The only
// page that can refuse to be left (an away-minutes value outside 1 to 999).
#ifndef PREFSGENERAL_H
#define PREFSGENERAL_H

#include <string>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "prefspage.h"
#include "tqatlwin.h"

class CPrefsGeneralDlg : public CDialogImpl<CPrefsGeneralDlg>, public CPrefsPage {
public:
    enum { IDD = IDD_PREFS_GENERAL };

    // One item of the language list.
    struct LanguageItem {
        wchar_t code[5];
        std::wstring name; // empty for an unknown code
    };

    HWND CreatePage(HWND parent) override { return Create(parent); }
    HWND PageHwnd() const override { return m_hWnd; }
    bool Apply() override;
    bool CanLeave() override;

    // The name of a language code (compared without case); empty when the
    // code has none.
    static std::wstring LanguageName(const wchar_t *code);
    // The code a language library's file name gives: up to four characters
    // after "TQCL", the first two when the third is ".".
    static std::wstring CodeOfLibrary(const wchar_t *fileName);
    // The code of the language library in use ("EN", "ZHTW").
    static std::wstring CurrentLibraryCode();

    BEGIN_MSG_MAP(CPrefsGeneralDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(WM_COMPAREITEM, OnCompareItem)
    MESSAGE_HANDLER(WM_VSCROLL, OnSpin)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCompareItem(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSpin(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);

    void LoadSettings();
    void FillLanguages();
    void AddLanguage(const wchar_t *fileName);
    void SelectLanguage(const std::wstring &code, size_t chars);

    int m_awayMinutes = 10;
    bool m_setAway = true, m_startWithWindows = false, m_minimized = false, m_emoticons = true;
    bool m_askToSave = true, m_askToConnect = false, m_alwaysAccept = false;
    std::wstring m_language, m_openingLanguage;
    bool m_rememberPassword = false, m_openingRememberPassword = false;
    bool m_listReady = false;
    DialogFont m_font;
};

#endif
