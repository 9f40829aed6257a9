// UserLookupCache: the process-wide table of user id to DN answers, negative
// ones included (an empty DN), and the presence subscriptions of users who
// are looked up often but are not in the contact list. Provider objects are
// called from the client's GUI and worker threads, so the table has a lock;
// it is never held while the engine is asked (a request waits for the
// listener thread, whose callback may be in a provider member that looks a
// user up).
#ifndef TQLOOKUP_H
#define TQLOOKUP_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tqatlsync.h"
#include "tqenv2.h"

struct UserLookupEntry {
    std::wstring id;
    std::wstring dn; // empty: the id does not resolve
    DWORD tick;      // last use
    uint32_t uses;
    uint32_t subscribed;
};

class UserLookupCache {
public:
    static const int kCapacity = 128;
    static const uint32_t kSubscribeUses = 5; // uses before a subscription
    static const int kMaxSubscribed = 20;

    typedef DWORD(WINAPI *TickSource)();

    UserLookupCache();
    UserLookupCache(const UserLookupCache &) = delete;
    UserLookupCache &operator=(const UserLookupCache &) = delete;

    // The DN recorded for `id` (empty for a negative answer). A non-zero
    // `user` other than the table's own clears every subscribed flag (they
    // belonged to the previous session) and becomes the table's user.
    bool Find(RKMM_HANDLE user, const wchar_t *id, std::wstring *dn);
    // Records an answer; a full table gives up the entry least recently
    // used, unsubscribing it when it was subscribed.
    void Add(const wchar_t *id, const wchar_t *dn);
    // Counts a use of `id` and subscribes to it when it is used often.
    void NoteUse(const wchar_t *id);
    // Resolves `id` from the table or the engine; the engine result, or
    // 0xD10D for an id that does not resolve. A `user` of 0 means the
    // table's; without any, the id is its own DN.
    int Lookup(RKMM_HANDLE user, const wchar_t *id, std::wstring *dn);
    // Forgets every entry (at logout); subscriptions end with the session.
    void Clear();

    // Where the last-use ticks come from (GetTickCount unless a test says).
    void SetTickSource(TickSource source) { m_tick = source; }

private:
    // A subscription to start or end once the lock is given up.
    struct Change {
        std::wstring dn;
        bool subscribe;
    };
    int IndexOf(const wchar_t *id) const;
    // The entry of `id` (index i), the subscribed entry with the fewest uses
    // (j, -1 when none) and the number n of subscribed entries.
    void Scan(const wchar_t *id, int *i, int *j, int *n) const;
    // Sends the changes in order, with the lock given up; a subscription
    // whose request could not be made clears its flag again.
    void Apply(RKMM_HANDLE user, const std::vector<Change> &changes);

    CComCriticalSection m_lock;
    UserLookupEntry m_entries[kCapacity];
    int m_count;
    RKMM_HANDLE m_user;
    TickSource m_tick;
};

// The provider's table, built when the library loads.
extern UserLookupCache g_userLookupCache;

#endif
