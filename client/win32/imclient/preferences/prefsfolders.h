// The two pages of the preferences dialog that exist only when the server
// grants their feature, each choosing a folder:
// CPrefsFileTransferDlg (received files: download without asking, to a fixed
// folder) and CPrefsHistoryDlg (personal history: written, shown, how much,
// how long kept, where, and purging the existing files now).
#ifndef PREFSFOLDERS_H
#define PREFSFOLDERS_H

#include <string>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "prefspage.h"
#include "tqatlwin.h"

// Removes the entries older than `days` from one history file; false when
// the file could not be purged. Set by the history store; without it the
// clear command purges nothing.
extern bool (*g_prefsPurgeHistoryFile)(const wchar_t *path, int days);

class CPrefsFileTransferDlg : public CDialogImpl<CPrefsFileTransferDlg>, public CPrefsPage {
public:
    enum { IDD = IDD_PREFS_FILES };

    HWND CreatePage(HWND parent) override { return Create(parent); }
    HWND PageHwnd() const override { return m_hWnd; }
    bool Apply() override;

    BEGIN_MSG_MAP(CPrefsFileTransferDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);
    void EnableFolder();

    bool m_alwaysDownload = false, m_downloadToPath = true;
    std::wstring m_folder;
    bool m_folderEdited = false;
    DialogFont m_font;
};

class CPrefsHistoryDlg : public CDialogImpl<CPrefsHistoryDlg>, public CPrefsPage {
public:
    enum { IDD = IDD_PREFS_HISTORY, MAX_DISPLAY = 5000, MAX_DAYS = 10000 };

    HWND CreatePage(HWND parent) override { return Create(parent); }
    HWND PageHwnd() const override { return m_hWnd; }
    bool Apply() override;
    // The clear command after its question: purges every "*.hst" file of
    // the signed-in user's history folder to the days in the field.
    void ClearHistory();
    // The user's folder name: the authorization id in lower case, every
    // character that is not a letter or digit replaced by "_".
    static std::wstring UserFolderName(const wchar_t *authId);

    BEGIN_MSG_MAP(CPrefsHistoryDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);
    void EnableRules();
    void ClampNumber(int id, int max);
    bool ChangeFolder(const std::wstring &folder);

    bool m_displayHistory = true, m_storeLocally = true;
    std::wstring m_folder;
    int m_daysToKeep = 30, m_maxDisplay = 100;
    bool m_folderBrowsed = false;
    DialogFont m_font;
};

// Shows the folder browser at `folder` (created when missing, one level);
// true with the chosen path in `folder`.
bool BrowsePrefsFolder(HWND owner, UINT title, std::wstring &folder);

#endif
