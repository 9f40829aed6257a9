// CLogSearchDlg: the modal dialog in which the user states what to look for
// in the archive (template 2046): participants (a list filled through the
// user picker), words, and a date range in two "TKDatePicker" fields of the
// date controls, made at run time. On OK it builds the provider's archive
// search from the criteria and asks for the first page; the results window
// then takes the search object, the words and the dates. The results
// window also builds one without showing it, to search again for every
// hit of stored criteria.
#ifndef ARCSEARCHDLG_H
#define ARCSEARCHDLG_H

#include <windows.h>
#include <comdef.h>

#include "TKDateCtrls.h"
#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"
#include "tqcontract.h"
#include "util/tqalist.h"

// One participant criterion.
struct SearchParticipant {
    _bstr_t firstName, lastName, userId, dn;
};

// The participant criteria in list order; the list owns its records.
class CUserList : public CAList {
public:
    CUserList() = default;
    virtual ~CUserList() { DeleteAll(); }
    SearchParticipant *At(int n) { return static_cast<SearchParticipant *>(GetAt(n)); }
    void DeleteAll();
};

class CLogSearchDlg : public CDialogImpl<CLogSearchDlg> {
public:
    enum { IDD = IDD_ARCHIVE_SEARCH };

    CLogSearchDlg() = default;
    // Releases the search object and an archive user still held.
    ~CLogSearchDlg() override;
    CLogSearchDlg(const CLogSearchDlg &) = delete;
    CLogSearchDlg &operator=(const CLogSearchDlg &) = delete;

    // What the owner sets before running (or using) the dialog. The
    // participant list stays the owner's and is rewritten in place on OK;
    // the archive user's reference passes to the dialog.
    void SetWords(const _bstr_t &words) { m_words = words; }
    void SetParticipants(CUserList *participants) { m_participants = participants; }
    void SetDates(const SYSTEMTIME &start, const SYSTEMTIME &end)
    {
        m_start = start;
        m_end = end;
    }
    void SetArchiveUser(ITQUser *archiveUser);
    // Null for the desktop.
    void SetCentreWindow(HWND centre) { m_centre = centre; }

    const _bstr_t &GetWords() const { return m_words; }
    const SYSTEMTIME &GetStart() const { return m_start; }
    const SYSTEMTIME &GetEnd() const { return m_end; }
    // The search built on OK, with a reference for the caller; null when
    // there is none.
    ITQArchiveSearch *TakeSearch();

    // Builds the search object from the criteria; true when it exists and
    // holds them. A date that is not a calendar day, or an end before the
    // start, is refused with a message and no search is made.
    bool BuildArchiveSearch();
    // Asks for the first page of hits, under the wait cursor.
    bool StartSearch();
    // Asks for every hit; *total gets their number.
    bool SearchAll(long *total);

    BEGIN_MSG_MAP(CLogSearchDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_FIND_USERS, OnAddParticipants)
    COMMAND_ID_HANDLER(IDC_REMOVE_USERS, OnRemoveParticipants)
    COMMAND_ID_HANDLER(IDC_HELP_BUTTON, OnHelp)
    COMMAND_HANDLER(IDC_SEARCH_WORDS, EN_CHANGE, OnWordsChanged)
    NOTIFY_HANDLER(IDC_SEARCH_PARTICIPANTS, LVN_ITEMCHANGED, OnParticipantChanged)
    NOTIFY_HANDLER(IDC_SEARCH_PARTICIPANTS, LVN_DELETEITEM, OnParticipantDeleted)
    NOTIFY_CODE_HANDLER(DPN_PARSESTRING, OnParseDate)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);
    LRESULT OnAddParticipants(WORD, WORD, HWND, BOOL &);
    LRESULT OnRemoveParticipants(WORD, WORD, HWND, BOOL &);
    LRESULT OnHelp(WORD, WORD, HWND, BOOL &);
    LRESULT OnWordsChanged(WORD, WORD, HWND, BOOL &);
    LRESULT OnParticipantChanged(int, NMHDR *, BOOL &);
    LRESULT OnParticipantDeleted(int, NMHDR *, BOOL &);
    LRESULT OnParseDate(int, NMHDR *, BOOL &);

    // The date fields (arcsearchdates.cpp).
    void CreateDatePickers();
    HWND CreateDatePicker(int id, HWND after);
    void LayoutDatePickers();
    // Reads a field's date into `day` (zeroed when unchecked); false, after
    // message 229 naming the field, when it holds no calendar day.
    bool ReadPickerDate(HWND picker, SYSTEMTIME &day);
    // Message 229 naming the start or the end field, whose field (when
    // shown) gets the focus.
    void ShowBadDate(bool endField);

    HWND List() const { return GetDlgItem(IDC_SEARCH_PARTICIPANTS); }
    void AddRow(const SearchParticipant &p);
    bool HasRowWithDn(const wchar_t *dn);
    void SelectRow(int index);
    void UpdateOkButton();
    void ReleaseArchiveUser();

    _bstr_t m_words;
    CUserList *m_participants = nullptr;
    HWND m_centre = nullptr;
    ITQArchiveSearch *m_search = nullptr;
    ITQUser *m_archiveUser = nullptr;
    SYSTEMTIME m_start = {};
    SYSTEMTIME m_end = {};
    HWND m_startPicker = nullptr;
    HWND m_endPicker = nullptr;
    DialogFont m_font;
};

// Loads the date controls (tqcd32.dll from the program's folder) once and
// registers their classes for the program; false when they are missing.
bool InitDateControls();

#endif
