// The settings store's server-side lists: the saved custom presence states
// that the presence menus offer, and the privacy lists of the privacy page.
#include "prefsstore.h"

#include <algorithm>

#include "privacylist.h"
#include "provcalls.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "util/waitcursor.h"

namespace {

SavedStatusEntry Entry(TQPresenceState state, UINT title)
{
    SavedStatusEntry e;
    e.state = state;
    e.title = LoadResString(title);
    e.autoReply = L"";
    return e;
}

// Available first, then the other states by number (Busy, Away, Idle),
// Offline and Invalid last; within one state by title, ignoring case.
int Group(TQPresenceState state)
{
    if (state == TQPrsAvailable)
        return 0;
    return state == TQPrsOffline || state == TQPrsInvalid ? 2 : 1;
}

bool Before(const SavedStatusEntry &a, const SavedStatusEntry &b)
{
    if (Group(a.state) != Group(b.state))
        return Group(a.state) < Group(b.state);
    if (a.state != b.state)
        return a.state < b.state;
    const wchar_t *ta = a.title.length() ? static_cast<const wchar_t *>(a.title) : L"";
    const wchar_t *tb = b.title.length() ? static_cast<const wchar_t *>(b.title) : L"";
    return lstrcmpiW(ta, tb) < 0;
}

// The provider's last error after a call that failed; a failure that left
// none (a refused argument) still counts.
int FailureCode()
{
    int code = g_providerHolder ? g_providerHolder->GetLastError() : 0;
    return code ? code : TQErrParameter;
}

CComPtr<ITQUserSettings> RequiredSettings()
{
    CComPtr<ITQUserSettings> settings = PrefsStore::UserSettings();
    if (!settings)
        _com_issue_error(E_POINTER);
    return settings;
}

} // namespace

int PrefsStore::GetSavedStatusCount()
{
    m_savedStatus.clear();
    CComPtr<ITQUserSettings> settings = UserSettings();
    if (!settings)
        return 0;
    std::vector<SavedStatusEntry> list;
    list.push_back(Entry(TQPrsAvailable, IDS_PRESENCE_AVAILABLE));
    list.push_back(Entry(TQPrsOffline, IDS_PRESENCE_SIGNED_OUT));
    long n = ProvUserSettingsGetSavedStatusCount(settings);
    if (n == 0 && !ProvUserSettingsGetCustomCreated(settings)) {
        // Never had custom states: two defaults, kept only here.
        list.push_back(Entry(TQPrsBusy, IDS_PRESENCE_BUSY));
        list.push_back(Entry(TQPrsAway, IDS_PRESENCE_AWAY));
    }
    for (long i = 0; i < n; ++i) {
        SavedStatusEntry e;
        BSTR title = nullptr, reply = nullptr;
        HRESULT hr = ProvUserSettingsGetSavedStatus(settings, i, &e.state, &title, &reply);
        e.title = _bstr_t(title, false);
        e.autoReply = _bstr_t(reply, false);
        // A state that cannot be read is left out rather than offered blank.
        if (SUCCEEDED(hr))
            list.push_back(e);
    }
    std::stable_sort(list.begin(), list.end(), Before);
    m_savedStatus.swap(list);
    return static_cast<int>(m_savedStatus.size());
}

int PrefsStore::GetSavedStatus(int index, TQPresenceState *state, _bstr_t *title, _bstr_t *autoReply)
{
    if (index < 0 || index >= static_cast<int>(m_savedStatus.size())) {
        *state = TQPrsInvalid;
        *title = L"";
        *autoReply = L"";
        return -1;
    }
    const SavedStatusEntry &e = m_savedStatus[static_cast<size_t>(index)];
    *state = e.state;
    *title = e.title;
    *autoReply = e.autoReply;
    return 0;
}

int PrefsStore::LoadPrivacyAllowedList(PrivacyList &list)
{
    return LoadPrivacyList(list, false);
}

int PrefsStore::LoadPrivacyDeniedList(PrivacyList &list)
{
    return LoadPrivacyList(list, true);
}

int PrefsStore::SavePrivacyAllowedList(PrivacyList &list)
{
    return SavePrivacyList(list, false);
}

int PrefsStore::SavePrivacyDeniedList(PrivacyList &list)
{
    return SavePrivacyList(list, true);
}

int PrefsStore::LoadPrivacyList(PrivacyList &list, bool denied)
{
    if (!SignedIn())
        return 0;
    CComPtr<ITQUser> user = g_providerHolder->GetUser();
    WaitCursor wait;
    CComPtr<ITQUserSettings> settings = RequiredSettings();
    long n = denied ? ProvUserSettingsGetPrivacyDeniedCount(settings) : ProvUserSettingsGetPrivacyAllowedCount(settings);
    int unreadable = 0;
    for (long i = 0; i < n; ++i) {
        CComPtr<ITQContact> contact;
        long locked = 0;
        if (denied)
            ProvUserSettingsGetPrivacyDeniedEntry(settings, i, &contact, &locked);
        else
            ProvUserSettingsGetPrivacyAllowedEntry(settings, i, &contact, &locked);
        if (!contact) {
            unreadable = g_providerHolder->GetLastError();
            continue;
        }
        PrivacyEntry *entry = new PrivacyEntry;
        entry->displayName = ProvContactGetDisplayName(contact);
        entry->contact = contact;
        entry->locked = locked;
        list.Append(entry);
    }
    // Everybody else is on the list the default rule puts them on.
    if ((ProvUserSettingsGetPrivacyDefaultDeny(settings) != 0) == denied) {
        PrivacyEntry *marker = new PrivacyEntry;
        marker->marker = 1;
        list.Append(marker);
    }
    return unreadable ? unreadable : g_providerHolder->GetLastError();
}

int PrefsStore::SavePrivacyList(PrivacyList &list, bool denied)
{
    if (!SignedIn())
        return 0;
    CComPtr<ITQUserSettings> settings = RequiredSettings();
    if (!ProvUserSettingsCanModifyPrivacyList(settings))
        return 0;
    int result = 0;
    // From the last entry to the first: removing one moves none still to come.
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        PrivacyEntry *entry = list.At(i);
        HRESULT hr = S_OK;
        bool called = false;
        if (entry->marker) {
            if (!entry->removed) {
                hr = ProvUserSettingsSetPrivacyDefaultDeny(settings, denied ? 1 : 0);
                called = true;
            }
        } else if (entry->added && !entry->removed) {
            hr = denied ? ProvUserSettingsCreatePrivacyDeniedEntry(settings, entry->contact)
                        : ProvUserSettingsCreatePrivacyAllowedEntry(settings, entry->contact);
            // A refused entry keeps its mark: the next save sends it again.
            if (SUCCEEDED(hr))
                entry->added = 0;
            called = true;
        } else if (entry->removed && !entry->added) {
            hr = denied ? ProvUserSettingsRemovePrivacyDeniedEntry(settings, entry->contact)
                        : ProvUserSettingsRemovePrivacyAllowedEntry(settings, entry->contact);
            if (SUCCEEDED(hr))
                list.Delete(i);
            called = true;
        }
        if (called && FAILED(hr))
            result = FailureCode();
    }
    return result;
}
