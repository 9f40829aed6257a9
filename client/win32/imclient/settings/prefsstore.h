// PrefsStore: the client's one settings object (g_prefsStore). Every
// window reads and writes its named settings through a typed getter and
// setter (prefstable.h lists them with their names and defaults). It keeps
// no copy of ordinary values: every get reads storage, every set writes at
// once. Four places hold them:
//   - local values: REG_SZ texts under SOFTWARE\Ostrel\Quillet in
//     HKEY_CURRENT_USER (booleans "1" or "0", numbers in signed decimal);
//   - server-kept values: client settings of the signed-in user, through
//     the provider's user-settings object, with the local value of the same
//     name as a fallback copy while the server holds none;
//   - sound events: the sound scheme's keys of the client under
//     "AppEvents\Schemes\Apps\Tarnwick Quillet", with a server-kept play
//     flag per event;
//   - the volatile subkey "SortArrangeKey" and the client's value in the
//     per-user Run key.
// It caches the two font descriptions and the list of saved custom states.
//
// Getters never fail: a value that cannot be read gives the default, and
// server-kept values give their default while nobody is signed in. Local
// setters ignore registry failures. A server-kept setter answers whether
// the value reached the server: S_OK, PREFS_E_NOT_SIGNED_IN while nobody is
// signed in (the value is kept nowhere, not even locally), or the
// provider's failure (the local copy stays); so a settings page learns that
// what it wrote was not saved.
//
// No lock: the store is used on the GUI thread.
#ifndef PREFSSTORE_H
#define PREFSSTORE_H

#include <windows.h>
#include <comdef.h>

#include <vector>

#include "prefstable.h"
#include "tqatlptr.h"
#include "tqcontract.h"

class PrivacyList;

// A server-kept setting was written while nobody was signed in.
const HRESULT PREFS_E_NOT_SIGNED_IN = HRESULT_FROM_WIN32(ERROR_NOT_LOGGED_ON);

// A cached font description. The contact-list font fills only the face,
// height, character set and pitch and family.
struct FontRecord {
    int loaded = 0;  // 0: read again at the next getter
    _bstr_t face;    // after loading, the face that GDI actually chose
    int height = 0;  // LOGFONT height
    COLORREF color = 0;
    int charset = 0;
    int pitchAndFamily = 0;
    int underline = 0;
    int italic = 0;
    int bold = 0;
};

// A saved custom presence state as the presence menus offer it.
struct SavedStatusEntry {
    TQPresenceState state = TQPrsInvalid;
    _bstr_t title;
    _bstr_t autoReply;  // empty for the fixed and default entries
};

#define TQ_PREF_TYPE_Bool int
#define TQ_PREF_TYPE_Int int
#define TQ_PREF_TYPE_String _bstr_t
#define TQ_PREF_RESULT_Local void
#define TQ_PREF_RESULT_Server HRESULT
#define TQ_PREF_GETTER(type, acc) TQ_PREF_TYPE_##type Get##acc();
#define TQ_PREF_SETTER(type, storage, acc) TQ_PREF_RESULT_##storage Set##acc(TQ_PREF_TYPE_##type value);
#define TQ_PREF_DECLARE_Both(type, storage, acc) TQ_PREF_GETTER(type, acc) TQ_PREF_SETTER(type, storage, acc)
#define TQ_PREF_DECLARE_Getter(type, storage, acc) TQ_PREF_GETTER(type, acc)
#define TQ_PREF_DECLARE_Setter(type, storage, acc) TQ_PREF_SETTER(type, storage, acc)
#define TQ_PREF_DECLARE_Name(type, storage, acc)
#define TQ_PREF_DECLARE(type, storage, acc, name, def, made) TQ_PREF_DECLARE_##made(type, storage, acc)
#define TQ_SOUND_DECLARE(acc, flag, event, file)                                                             \
    _bstr_t Get##acc();                                                                                      \
    HRESULT Set##acc(_bstr_t path);                                                                          \
    _bstr_t GetDefault##acc();

class PrefsStore {
public:
    PrefsStore() {}
    PrefsStore(const PrefsStore &) = delete;
    PrefsStore &operator=(const PrefsStore &) = delete;

    // The accessors made from the table.
    TQ_PREFS_TABLE(TQ_PREF_DECLARE)

    // The code in "Language", at most four characters ("EN", "ENGB").
    _bstr_t GetLanguage();
    // Restarts the idle detector after writing (the away settings).
    HRESULT SetAwayMinutes(int minutes);
    HRESULT SetSetAway(int on);
    // The caller gives the default.
    int GetMsgZoom(int def);
    int GetBroadcastZoom(int def);
    // An empty path is ignored.
    void SetMsgLocalLogPath(_bstr_t path);
    // True while the signed-in user may not print or save conversations,
    // else the local value; there is no setter.
    int GetMsgForceNoSave();
    // Always 0 after the nore switch.
    int GetShowRememberPassword();
    // Unset: the application-data folder's "history" subfolder (or the
    // current folder's), made and stored on first use.
    _bstr_t GetHistoryPath();
    // Unset: the user's Downloads folder; empty when the shell names none.
    _bstr_t GetDownloadPath();

    // The fonts, read through their cached records.
    _bstr_t GetComposeFontName();
    int GetComposeFontHeight();
    // COLOR_WINDOWTEXT while the main window draws in Windows colours.
    COLORREF GetComposeFontColor();
    int GetComposeFontBold();
    int GetComposeFontItalic();
    int GetComposeFontUnderline();
    int GetComposeFontCharset();
    int GetComposeFontPitchAndFamily();
    _bstr_t GetContactsFontName();
    int GetContactsFontHeight();
    int GetContactsFontCharset();
    int GetContactsFontPitchAndFamily();
    // The next font getter reads storage again; setters of font settings do
    // not invalidate, their callers do.
    void InvalidateComposeFont() { m_composeFont.loaded = 0; }
    void InvalidateContactsFont() { m_contactsFont.loaded = 0; }

    // The sound events: the sound file to play (empty when its play flag
    // is off), the setter (an empty path turns the flag off and keeps the
    // file; it answers the flag's write), and the default file beside the
    // program.
    TQ_PREF_SOUNDS(TQ_SOUND_DECLARE)

    // 1 (ask before switching the contact list between sorted and arranged)
    // unless the volatile subkey "SortArrangeKey" exists; SetSortArrangeKey
    // with 0 makes it (until the user logs off Windows), else removes it.
    int GetSortArrangeKey();
    void SetSortArrangeKey(int show);
    // The Run value "Tarnwick Quillet" names this program (quoted).
    int GetStartWithWindows();
    void SetStartWithWindows(int on);

    // The saved custom states: the count rebuilds the list (two fixed
    // entries, the user's states or two defaults, sorted); the entries are
    // read from the list the latest count left. 0, or -1 for an index
    // outside it (the outs are then empty).
    int GetSavedStatusCount();
    int GetSavedStatus(int index, TQPresenceState *state, _bstr_t *title, _bstr_t *autoReply);

    // The privacy lists: load appends the server's entries (and the marker
    // entry for everybody else where the default rule says so); save
    // carries out the page's marks. Both answer a provider error code, 0
    // when nothing failed, and raise E_POINTER when the signed-in user has
    // no settings object.
    int LoadPrivacyAllowedList(PrivacyList &list);
    int LoadPrivacyDeniedList(PrivacyList &list);
    int SavePrivacyAllowedList(PrivacyList &list);
    int SavePrivacyDeniedList(PrivacyList &list);

    // The primitives every accessor is made of.
    int ReadLocalBool(const wchar_t *name, int def);
    int ReadLocalInt(const wchar_t *name, int def);
    _bstr_t ReadLocalString(const wchar_t *name, const wchar_t *def);
    int ReadServerBool(const wchar_t *name, int def);
    int ReadServerInt(const wchar_t *name, int def);
    _bstr_t ReadServerString(const wchar_t *name, const wchar_t *def);
    void WriteLocalBool(const wchar_t *name, int value);
    void WriteLocalInt(const wchar_t *name, int value);
    void WriteLocalString(const wchar_t *name, _bstr_t value);
    HRESULT WriteServerBool(const wchar_t *name, int value);
    HRESULT WriteServerInt(const wchar_t *name, int value);
    HRESULT WriteServerString(const wchar_t *name, _bstr_t value);
    void DeleteLocalValue(const wchar_t *name);

    // The signed-in user's settings object, or null.
    static CComPtr<ITQUserSettings> UserSettings();
    // Leading white space, one sign, then decimal digits up to the first
    // other character; 0 without digits.
    static int DecimalValue(const wchar_t *text);

private:
    _bstr_t ReadEventSound(const wchar_t *flag, const wchar_t *event, const wchar_t *file);
    HRESULT SetEventSound(const wchar_t *flag, const wchar_t *event, _bstr_t path);
    void WriteEventSound(const wchar_t *event, _bstr_t path);
    FontRecord &ComposeFont();
    FontRecord &ContactsFont();
    void LoadComposeFont();
    void LoadContactsFont();
    void ResolveFontFace(FontRecord &record);
    int LoadPrivacyList(PrivacyList &list, bool denied);
    int SavePrivacyList(PrivacyList &list, bool denied);

    std::vector<SavedStatusEntry> m_savedStatus;
    FontRecord m_composeFont;
    FontRecord m_contactsFont;
};

extern PrefsStore g_prefsStore;

#endif
