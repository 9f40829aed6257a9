// The user lookup table: binary search by id without regard to case,
// least-recently-used replacement, and presence subscriptions bounded by
// use counts. Decisions are taken under the table's lock; the engine is
// asked, and subscriptions sent, after it is given up.
#include "tqlookup.h"

#include <algorithm>

#include "tqenv2_exports.h"
#include "tqproverror.h"

namespace {

const uint32_t kDNSize = 256;

// Compares without regard to case, through lstrcmpiW, the same call that orders the table. DNs
// held in the table are compared with == instead, so there case counts.
bool SameText(const std::wstring &a, const wchar_t *b)
{
    return lstrcmpiW(a.c_str(), b) == 0;
}

// An engine text buffer up to its terminator or its end.
std::wstring FromBuffer(const wchar_t *buffer, size_t capacity)
{
    // Stopping at the end of the buffer matters when the text fills it: with no terminator among
    // the 256 characters, building from the bare pointer would read past it.
    return std::wstring(buffer, std::find(buffer, buffer + capacity, L'\0'));
}

// The engine's result is not looked at. A buffer it leaves untouched reads as empty text, which
// equals only an empty DN.
bool IsOwnDN(RKMM_HANDLE user, const std::wstring &dn)
{
    wchar_t own[kDNSize] = {};
    TQGetUserOID(user, own, kDNSize);
    return SameText(dn, FromBuffer(own, kDNSize).c_str());
}

bool IsInContactList(RKMM_HANDLE user, const std::wstring &dn)
{
    RKMM_HANDLE contact = 0;
    int rc = TQFindContactByID(user, dn.c_str(), &contact);
    // The handle, not the result, decides whether there is something to release; a contact that
    // came with a failing result is given back too but does not count as listed.
    if (!contact)
        return false;
    TQReleaseContact(&contact);
    return rc == 0;
}

// Makes a one-DN attribute array and subscribes or unsubscribes it. False
// when the array could not be made.
bool ChangeSubscription(RKMM_HANDLE user, const std::wstring &dn, bool subscribe)
{
    RKMM_HANDLE array = 0;
    if (TQInitializeAttributeArray(user, &array) || !array)
        return false;
    TQAddOIDToArray(array, dn.c_str());
    if (subscribe)
        TQSubscribeToArray(array);
    else
        TQUnsubscribeFromArray(array);
    TQReleaseAttributeArray(&array);
    return true;
}

} // namespace

UserLookupCache::UserLookupCache() : m_entries(), m_count(0), m_user(0), m_tick(&GetTickCount) {}

// Needs the lock held and the entries in lstrcmpiW order, as Add leaves them. With three entries
// it probes index 1, then 0 or 2; with none, hi starts at -1 and the loop is skipped. The index
// holds only until the next Add, which may move entries.
int UserLookupCache::IndexOf(const wchar_t *id) const
{
    int lo = 0, hi = m_count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int cmp = lstrcmpiW(m_entries[mid].id.c_str(), id);
        if (!cmp)
            return mid;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Walks the whole table because the count and the minimum need every entry anyway. On equal use
// counts the lower index stays j. A null id is taken as empty text and matches nothing, since Add
// refuses empty ids. Needs the lock held.
void UserLookupCache::Scan(const wchar_t *id, int *i, int *j, int *n) const
{
    *i = *j = -1;
    *n = 0;
    for (int k = 0; k < m_count; ++k) {
        if (*i < 0 && SameText(m_entries[k].id, id ? id : L""))
            *i = k;
        if (m_entries[k].subscribed) {
            ++*n;
            if (*j < 0 || m_entries[k].uses < m_entries[*j].uses)
                *j = k;
        }
    }
}

void UserLookupCache::Apply(RKMM_HANDLE user, const std::vector<Change> &changes)
{
    for (const Change &c : changes) {
        // Only a subscription that could not be made has a flag to take back; the flag of an ended
        // one was cleared before the change was queued.
        if (ChangeSubscription(user, c.dn, c.subscribe) || !c.subscribe)
            continue;
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        // Found again by DN, not by index: another thread's Add may have sorted or replaced
        // entries while the lock was given up. Several ids can share a DN, so the loop does not
        // stop at the first.
        for (int k = 0; k < m_count; ++k)
            if (m_entries[k].dn == c.dn)
                m_entries[k].subscribed = 0;
    }
}

bool UserLookupCache::Find(RKMM_HANDLE user, const wchar_t *id, std::wstring *dn)
{
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    // Done before the id is checked, so a call with an empty id still moves the table to the new
    // user. The answers themselves are kept; only the flags go.
    if (user && user != m_user) {
        for (UserLookupEntry &e : m_entries)
            e.subscribed = 0;
        m_user = user;
    }
    if (!id || !*id)
        return false;
    int i = IndexOf(id);
    if (i < 0)
        return false;
    *dn = m_entries[i].dn;
    return true;
}

void UserLookupCache::Add(const wchar_t *id, const wchar_t *dn)
{
    // An id that equals its own DN is not worth a slot. A null DN passes for any non-empty id and
    // is stored as the empty, negative answer.
    if (!id || !*id || !lstrcmpiW(id, dn ? dn : L""))
        return;
    std::vector<Change> changes;
    RKMM_HANDLE user = 0;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        const DWORD now = m_tick();
        int slot = IndexOf(id); // an id already held is answered anew in place
        if (slot < 0 && m_count < kCapacity) {
            slot = m_count++;
        } else if (slot < 0) {
            // The longest unused entry, by ticks elapsed so that the
            // counter's wrap does not make the newest look oldest.
            slot = 0;
            // Unsigned subtraction carries over the wrap: with now at 5, a tick of 0xFFFFFFFB is
            // 10 ticks old and a tick of 3 is 2 old, so the first is given up.
            for (int k = 1; k < m_count; ++k)
                if (now - m_entries[k].tick > now - m_entries[slot].tick)
                    slot = k;
            // The old DN has to be copied here, before the slot is overwritten below.
            if (m_entries[slot].subscribed && m_user)
                changes.push_back(Change{m_entries[slot].dn, false});
            m_entries[slot].subscribed = 0;
        }
        UserLookupEntry &e = m_entries[slot];
        e.id = id;
        e.dn = dn ? dn : L"";
        e.tick = now;
        e.uses = 1;
        // Restores the order IndexOf searches by. Sorting moves whole entries, so neither slot nor
        // e need mean the new entry afterwards.
        std::sort(m_entries, m_entries + m_count, [](const UserLookupEntry &a, const UserLookupEntry &b) {
            return lstrcmpiW(a.id.c_str(), b.id.c_str()) < 0;
        });
        user = m_user;
    }
    Apply(user, changes);
}

// Works in three steps: count the use under the lock, ask the engine without it, then take the
// lock again and decide on fresh data.
void UserLookupCache::NoteUse(const wchar_t *id)
{
    RKMM_HANDLE user = 0;
    std::wstring dn;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        int i, j, n;
        Scan(id, &i, &j, &n);
        if (i < 0)
            return;
        UserLookupEntry &e = m_entries[i];
        e.tick = m_tick();
        ++e.uses;
        // Add starts an entry at 1 use, so the fourth call after it reaches 5 and is the first to
        // go further.
        if (!m_user || e.subscribed || e.uses < kSubscribeUses)
            return;
        user = m_user;
        dn = e.dn;
    }
    // The own DN is never subscribed, nor is anyone in the contact list
    // (the contact list keeps their presence already).
    if (IsInContactList(user, dn) || IsOwnDN(user, dn))
        return;
    std::vector<Change> changes;
    {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        int i, j, n;
        Scan(id, &i, &j, &n);
        // While the lock was open the entry may have been replaced, answered with another DN or
        // subscribed by another thread, or the session may have changed; the engine's answers
        // above then no longer apply.
        if (i < 0 || m_user != user || m_entries[i].subscribed || m_entries[i].dn != dn)
            return;
        if (n) {
            // Once anyone is subscribed, a newcomer needs more uses than the least used of them,
            // even below the limit: against 7 uses, 7 is refused and 8 passes.
            if (m_entries[j].uses >= m_entries[i].uses)
                return;
            if (n >= kMaxSubscribed) {
                // At 20 subscriptions the least used one makes room. Its end is queued ahead of
                // the new start, so the engine is not asked for a 21st.
                m_entries[j].subscribed = 0;
                changes.push_back(Change{m_entries[j].dn, false});
            }
        }
        m_entries[i].subscribed = 1;
        changes.push_back(Change{dn, true});
    }
    Apply(user, changes);
}

int UserLookupCache::Resolve(RKMM_HANDLE user, const wchar_t *id, std::wstring *dn)
{
    dn->clear();
    RKMM_HANDLE contact = 0;
    int rc = TQGetContact(user, id, &contact);
    // Set before the result is recorded, so that the last error and the return value agree and
    // Lookup keeps the negative answer.
    if (!rc && !contact)
        rc = kNotFound;
    MapEngineError(rc);
    if (rc) {
        if (contact)
            TQReleaseContact(&contact);
        return rc;
    }
    wchar_t buffer[kDNSize] = {};
    rc = TQGetContactDN(contact, buffer, kDNSize);
    MapEngineError(rc);
    TQReleaseContact(&contact);
    if (!rc)
        *dn = FromBuffer(buffer, kDNSize);
    return rc;
}

int UserLookupCache::Lookup(RKMM_HANDLE user, const wchar_t *id, std::wstring *dn)
{
    dn->clear();
    if (!user) {
        CComCritSecLock<CComCriticalSection> lock(m_lock);
        user = m_user;
    }
    std::wstring known;
    if (Find(user, id, &known)) {
        // A negative answer returns without NoteUse, so its tick stays at the time it was added
        // and it ages even while it is asked for.
        if (known.empty())
            return kNotFound;
        // This may wait for the engine, and the entry may be replaced meanwhile; the answer comes
        // from the copy in known.
        NoteUse(id);
        *dn = known;
        return 0;
    }
    if (!user) {
        *dn = id ? id : L"";
        return 0;
    }
    // Two threads can miss the same id and both ask the engine; the later Add then updates the
    // entry in place instead of making a second one.
    const int rc = Resolve(user, id, dn);
    if (!rc)
        Add(id, dn->c_str());
    else if (IsNotFound(rc))
        Add(id, L"");
    return rc;
}

int tqLookupUserId(IUnknown *owner, RKMM_HANDLE user, const wchar_t *id, std::wstring *dn)
{
    if (UserLookupCache *table = tqLookupTableOf(owner))
        return table->Lookup(user, id, dn);
    // Without a table there is no remembered user to fall back on, so a zero user gets the id back
    // as its DN, as in Lookup.
    if (!user) {
        *dn = id ? id : L"";
        return 0;
    }
    return UserLookupCache::Resolve(user, id, dn);
}

// No unsubscribe requests are sent. The table's user stays set, so the flags must be cleared here:
// a Find with the same user would not do it.
void UserLookupCache::Clear()
{
    CComCritSecLock<CComCriticalSection> lock(m_lock);
    for (UserLookupEntry &e : m_entries) {
        e.id.clear();
        e.dn.clear();
        e.tick = 0;
        e.uses = 0;
        e.subscribed = 0;
    }
    m_count = 0;
}
