// UserLookupCache: one session's table of user id to DN answers, negative
// ones included (an empty DN), and the presence subscriptions of users who
// are looked up often but are not in the contact list. Each user object
// keeps its own (a session's answers are no other session's); the wrappers
// of a session reach it through the user object that owns them. Only the
// server's "user not found" (0xD10D) is kept as a negative answer: any other
// failure (a server that does not answer, a request the engine refuses on
// its listener thread) may go another way next time. Provider objects are
// called from the client's GUI and worker threads, so the table has a lock;
// it is never held while the engine is asked (a request waits for the
// listener thread, whose callback may be in a provider member that looks a
// user up).
#ifndef TQLOOKUP_H
#define TQLOOKUP_H

#include <windows.h>
#include <unknwn.h>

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
    // Resolves `id` with the engine alone (no table): TQGetContact and the
    // contact's DN, each result recorded as the last error; 0xD10D when no
    // contact comes back.
    static int Resolve(RKMM_HANDLE user, const wchar_t *id, std::wstring *dn);
    // Whether a failed look-up's result says that the id resolves to nobody
    // (the one answer the table keeps).
    static bool IsNotFound(int rc) { return rc == kNotFound; }
    // Forgets every entry (at logout); subscriptions end with the session.
    void Clear();

    // Where the last-use ticks come from (GetTickCount unless a test says).
    void SetTickSource(TickSource source) { m_tick = source; }

private:
    static const int kNotFound = 0xD10D;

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

// The table of the session that `owner` (a wrapper's user object) belongs
// to; null for none (a wrapper made without one).
UserLookupCache *tqLookupTableOf(IUnknown *owner);
// Resolves `id` for engine user `user` through the table of `owner`'s
// session, or with the engine alone when there is none.
int tqLookupUserId(IUnknown *owner, RKMM_HANDLE user, const wchar_t *id, std::wstring *dn);

#endif
