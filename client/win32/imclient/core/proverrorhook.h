// The common error hook of the provider call wrappers: after a failed
// provider call a wrapper reports here with its flag, and the hook shows
// the message for the provider's last error (flag 1) or nothing (flag 0).
// Nothing is reported while nobody is signed in, and a suppression swallows
// exactly one report. The hook runs on the thread of the failed call; with
// flag 1 it returns when the user has closed the message box.
#ifndef PROVERRORHOOK_H
#define PROVERRORHOOK_H

void ProviderErrorHook(int flag);

// Sets the suppress-once flag: while it is set, the next report of any
// wrapper is swallowed (whatever its flag, even with nobody signed in) and
// clears it.
void SetSuppressProviderError(int flag);
// Whether the suppress-once flag is still set.
bool IsProviderErrorSuppressed();

// While one lives, the hook shows nothing for the failures of its thread and
// notes them instead: the automation server's members hand the error to
// their caller rather than hold the call in a message box.
class QuietProviderErrors {
public:
    QuietProviderErrors();
    ~QuietProviderErrors();
    QuietProviderErrors(const QuietProviderErrors &) = delete;
    QuietProviderErrors &operator=(const QuietProviderErrors &) = delete;

    // Whether a failure that would have been shown was reported meanwhile.
    bool Failed() const;
    // E_FAIL after such a failure, else `result`.
    long Result(long result) const;

private:
    unsigned m_reportsBefore;
};

#endif
