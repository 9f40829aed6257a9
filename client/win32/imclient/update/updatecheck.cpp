// The update check (see updatecheck.h).
#include "updatecheck.h"

#include <wchar.h>

#include <string>

#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "provcalls.h"
#include "updatedlgs.h"
#include "updateversion.h"
#include "util/tqregistry.h"
#include "util/bstrtext.h"

// Decides whether the running client has to, may or need not be updated, and asks the user when
// there is something to decide. CheckClientUpdate takes the signed-in user from the provider,
// reads the offered and required versions, compares both with the client's own build and picks the
// optional, grace or forced dialog. GraceCounter keeps the remaining sign-ins in the registry
// between runs, so the outcome of one check shapes the next. The answers leave as flags, which
// CheckUpdateAfterSignIn regroups for its callers; nothing here starts the updater.
const wchar_t kUpdateSettingsKey[] = L"Software\\Ostrel\\Quillet\\Login";
const wchar_t kUpdateSettingsValue[] = L"UpdateSettings";

namespace {

// The grace counter: a decimal text under the remembered login's key,
// which is never created here.
class GraceCounter {
public:
    GraceCounter() : m_key(HKEY_CURRENT_USER, kUpdateSettingsKey) {}
    // -1 when absent (missing, empty or negative).
    long Read()
    {
        wchar_t text[32] = L"";
        // One character is held back from the size, because registry text need not end in a null:
        // at most 62 bytes arrive, so the terminator written below lands at index 31 at the
        // latest.
        DWORD type = 0, size = sizeof text - sizeof(wchar_t);
        if (!m_key.QueryValue(kUpdateSettingsValue, &type, (BYTE *)text, &size) || type != REG_SZ)
            return -1;
        text[size / sizeof(wchar_t)] = 0;
        if (!text[0])
            return -1;
        // Text without leading digits reads as 0, which the check takes as no sign-ins left, not
        // as an absent counter.
        long n = wcstol(text, nullptr, 10);
        return n < 0 ? -1 : n;
    }
    void Write(long count)
    {
        std::wstring text = std::to_wstring(count);
        m_key.SetValue(kUpdateSettingsValue, REG_SZ, (const BYTE *)text.c_str(),
                       (DWORD)((text.size() + 1) * sizeof(wchar_t)));
    }
    void Delete() { m_key.DeleteValue(kUpdateSettingsValue); }

private:
    CRegistry m_key;
};

// Line feeds become CR LF; a carriage return already there stays.
_bstr_t WithCrLf(const _bstr_t &text)
{
    std::wstring out;
    const wchar_t *t = text.length() ? (const wchar_t *)text : L"";
    for (size_t i = 0; t[i]; i++) {
        // "a\nb\r\nc" becomes "a\r\nb\r\nc"; the look back at the previous character keeps
        // existing pairs from getting a second carriage return.
        if (t[i] == L'\n' && (i == 0 || t[i - 1] != L'\r'))
            out += L'\r';
        out += t[i];
    }
    return _bstr_t(out.c_str());
}

// The two classes differ in their dialog template, so the choice is made here by whether there is
// a description. Callers act on the returned answer, where 1 alone means that the update was
// accepted.
template <class Plain, class Described> int ShowUpdateDialog(HWND owner, const _bstr_t &description, long count)
{
    if (description.length()) {
        Described dialog(description, count);
        return (int)dialog.DoModal(owner);
    }
    Plain dialog(L"", count);
    return (int)dialog.DoModal(owner);
}

} // namespace

UpdateCheckResult CheckClientUpdate(bool manual, HWND owner, HWND windowToClose)
{
    UpdateCheckResult result;
    GraceCounter counter;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return result;
    // The result of the sign-in just made, before any other call.
    const TQErrorCode signInResult = g_providerHolder->GetLastError();
    _bstr_t required, requiredDate, available, availableDate, description;
    long grace = 0;
    HRESULT hr = ProvUserGetAutoUpdateSettings(user, required.GetAddress(), requiredDate.GetAddress(),
                                               available.GetAddress(), availableDate.GetAddress(),
                                               description.GetAddress(), &grace);
    const bool rejected = signInResult == TQUnsupportedClientVersion;
    // A rejected version goes on even when the settings could not be read, since the client must
    // still be told to exit.
    if (FAILED(hr) && !rejected)
        return result;
    // A rejected client cannot use further sign-ins, so 0 sends a required update to the forced
    // dialog.
    if (rejected)
        grace = 0;
    result.answered = true;

    if (windowToClose && IsWindow(windowToClose))
        DestroyWindow(windowToClose);
    description = WithCrLf(description);

    // The offered version is the gate: without a newer one the required version is not looked at,
    // and a rejected client gets a message instead of a dialog.
    if (!IsNewerThanOwnBuild(Text(available), Text(availableDate))) {
        if (rejected) {
            result.mustExit = true;
            ShowResMessageBox(IDS_ERR_PROTOCOL, MB_ICONEXCLAMATION);
        }
        return result;
    }
    result.updateAvailable = true;

    if (IsNewerThanOwnBuild(Text(required), Text(requiredDate))) {
        long stored = counter.Read();
        // A stored -1 means no counter yet and does not force; only a 0 from either side does.
        bool forced = grace == 0 || stored == 0;
        if (!forced) {
            // With a grace of 3 and Later at each sign-in, the dialog shows 3, 2 and 1, and the
            // fourth sign-in is forced. If the server lowers its number to 2 while 5 is stored,
            // the count drops to 2.
            long count = stored;
            if (stored < 0) {
                counter.Write(grace);
                count = grace;
            } else if (stored > grace) {
                count = grace;
            }
            int answer = ShowUpdateDialog<CGraceLoginUpdateDlg, CGraceLoginUpdateWithDescDlg>(owner, description,
                                                                                             count);
            if (answer == 1) {
                result.runUpdater = true;
                counter.Delete();
            } else if (answer == 2) {
                // Exit, or the dialog's timeout, leaves the stored count as it was.
                result.mustExit = true;
            } else {
                counter.Write(manual ? count : count - 1);
            }
        } else {
            // The client closes whatever the answer; the answer only decides whether the updater
            // runs.
            result.mustExit = true;
            if (ShowUpdateDialog<CForcedUpdateDlg, CForcedUpdateWithDescDlg>(owner, description, 0) == 1) {
                result.runUpdater = true;
                counter.Delete();
            }
        }
    } else if (ShowUpdateDialog<COptionalUpdateDlg, COptionalUpdateWithDescDlg>(owner, description, 0) == 1) {
        result.runUpdater = true;
    }
    if (result.runUpdater)
        result.mustExit = true;
    return result;
}

// Both updateNow and mustExit carry runUpdater, while updateRequired carries the wider mustExit.
// Exit in the grace dialog therefore gives false, false and true. Each pointer may be null, and an
// unanswered check writes false to all three.
void CheckUpdateAfterSignIn(HWND owner, HWND windowToClose, bool *updateNow, bool *mustExit, bool *updateRequired)
{
    UpdateCheckResult r = CheckClientUpdate(false, owner, windowToClose);
    if (updateNow)
        *updateNow = r.runUpdater;
    if (mustExit)
        *mustExit = r.runUpdater;
    if (updateRequired)
        *updateRequired = r.mustExit;
}
