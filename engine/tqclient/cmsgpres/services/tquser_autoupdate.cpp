// Auto-update settings (tag 142 of the stored list, fetched with
// "getausettings" when the login reply had none) and the password requests.
#include <string.h>

#include <initializer_list>

#include "toolkit/rkprotect.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqsett.h"

// Takes the user lock with the stored 142 list at hand, fetching it first
// when the stored list has none. *settings is null (and the lock not held)
// when the server sent none; otherwise the caller releases the lock.
static TQRESULT tqAutoUpdateTake(RKMM_HANDLE user, TQ_USER **u, RKF_FIELD **settings)
{
    *settings = nullptr;
    TQRESULT r = tqUserLockToRead(user, u);
    if (r) return r;
    // A stored field that holds no list also counts as an answer: nothing is fetched, and the call
    // returns 0 with null settings and the lock released.
    if (tqFieldFind(TQ_TAG_AU_SETTINGS, (*u)->stored)) {
        *settings = tqSettNested(tqFieldFind(TQ_TAG_AU_SETTINGS, (*u)->stored));
        if (*settings) return 0;
        tqUserUnlock(user);
        return 0;
    }
    // The lock is dropped so that other calls need not wait for the reply. The stored list may
    // change meanwhile, hence the second look below.
    tqUserUnlock(user);
    RKF_FIELD *reply = nullptr;
    r = tqTcpRequest(user, "getausettings", nullptr, &reply, TQ_REPLY_NEEDED);
    RKF_FIELD *got = r ? nullptr : tqFieldFind(TQ_TAG_AU_SETTINGS, reply);
    // The lock is taken only once the reply is known to hold a list. A reply without one leaves r
    // at 0 and *settings null, which callers read as "the server sent none".
    if (got && got->value && tqFieldIsNested(got) && !(r = tqUserLock(user, u))) {
        // Another thread may have stored one meanwhile; the first stays.
        if (!tqFieldFind(TQ_TAG_AU_SETTINGS, (*u)->stored)) {
            // The list is moved, not copied: the stored field takes over the reply's pointer.
            r = tqFieldAdd(&(*u)->stored, TQ_TAG_AU_SETTINGS, got->length, 0, got->flags, got->value, got->type);
            // Detaches the list from the reply; otherwise freeing the reply below would free what
            // the stored list now owns.
            if (!r) got->value = 0, got->method = RKF_METHOD_OMIT;
        }
        *settings = r ? nullptr : tqSettNested(tqFieldFind(TQ_TAG_AU_SETTINGS, (*u)->stored));
        // Keeps the rule that the lock is held on return exactly when *settings is not null.
        if (!*settings) tqUserUnlock(user);
    }
    tqFieldListFree(&reply);
    return r;
}

// The update mode of tag 21: true when it says not to update (0 or 1).
static bool tqAutoUpdateOff(RKF_FIELD *settings)
{
    RKF_FIELD *mode = tqFieldFind(TQ_TAG_AU_MODE, settings);
    // A missing, omitted or non-text mode does not turn updates off.
    if (!mode || mode->method == RKF_METHOD_OMIT || !tqFieldIsText(mode) || !mode->value) return false;
    const char *t = reinterpret_cast<const char *>(mode->value);
    uint16_t v = 0;
    RkTextToShort(&v, t, RK_RADIX_DEC, (uint16_t)strlen(t));
    // "0" and "1" mean off, "2" and above mean on.
    return v <= 1;
}

static const char *tqAutoUpdateText(RKF_FIELD *settings, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, settings);
    // The text still belongs to the stored list, so it must be used before the user lock is
    // released.
    return f && tqFieldIsText(f) ? reinterpret_cast<const char *>(f->value) : nullptr;
}

extern "C" int TQAPI TQGetAutoUpdateSettings(RKMM_HANDLE user, void *clientVersion, uint32_t clientVersionSize,
                                             void *clientDate, uint32_t clientDateSize, void *availableVersion,
                                             uint32_t availableVersionSize, void *availableDate,
                                             uint32_t availableDateSize, void *description, uint32_t descriptionSize,
                                             uint16_t *graceLogins)
{
    if (!user || !clientVersion || !clientDate || !availableVersion || !availableDate || !description || !graceLogins)
        return TQ_ERR_ARG;
    // The order of the rows matters: the loops below go by index, rows 0 and 1 before the grace
    // logins and rows 2 to 4 after.
    struct Out {
        uint16_t tag;
        void *buffer;
        uint32_t size;
    } outs[] = {{TQ_TAG_AU_CLIENT_VERSION, clientVersion, clientVersionSize},
                {TQ_TAG_AU_CLIENT_DATE, clientDate, clientDateSize},
                {TQ_TAG_AU_DESCRIPTION, description, descriptionSize},
                {TQ_TAG_AU_AVAILABLE_DATE, availableDate, availableDateSize},
                {TQ_TAG_AU_AVAILABLE_VERSION, availableVersion, availableVersionSize}};
    // The outputs are reset first because the return for missing settings gives 0 without touching
    // them again.
    for (Out &o : outs) tqApiTextGet(nullptr, o.buffer, o.size);
    *graceLogins = 0;
    TQ_USER *u = nullptr;
    RKF_FIELD *settings = nullptr;
    TQRESULT r = tqAutoUpdateTake(user, &u, &settings);
    // In both cases tqAutoUpdateTake has already released the lock, so there is nothing to unlock.
    if (r || !settings) return r;
    // With updates off, the error makes every later step skip itself, and the common exit unlocks
    // and resets the outputs.
    if (tqAutoUpdateOff(settings)) r = TQ_ERR_NOT_NOW;
    for (uint32_t i = 0; !r && i < 2; i++) r = tqApiTextGet(tqAutoUpdateText(settings, outs[i].tag), outs[i].buffer, outs[i].size);
    // Without a grace text the count stays 0.
    if (const char *grace = r ? nullptr : tqAutoUpdateText(settings, TQ_TAG_AU_GRACE))
        RkTextToShort(graceLogins, grace, RK_RADIX_DEC, (uint16_t)strlen(grace));
    for (uint32_t i = 2; !r && i < 5; i++) r = tqApiTextGet(tqAutoUpdateText(settings, outs[i].tag), outs[i].buffer, outs[i].size);
    tqUserUnlock(user);
    if (r) {
        // Nothing half-filled goes back with an error.
        for (Out &o : outs) tqApiTextGet(nullptr, o.buffer, o.size);
        *graceLogins = 0;
    }
    return r;
}

extern "C" int TQAPI TQIsAutoUpdateEnabled(RKMM_HANDLE user, uint32_t *enabled)
{
    if (!user || !enabled) return TQ_ERR_ARG;
    *enabled = 1;
    TQ_USER *u = nullptr;
    RKF_FIELD *settings = nullptr;
    TQRESULT r = tqAutoUpdateTake(user, &u, &settings);
    // *enabled is still 1 here, so callers must check the result before they read it.
    if (r) return r;
    // No settings from the server means not enabled, while settings without a mode leave it
    // enabled.
    if (!settings) {
        *enabled = 0;
        return 0;
    }
    if (tqAutoUpdateOff(settings)) *enabled = 0;
    tqUserUnlock(user);
    return 0;
}

// ---- passwords

// Protects one interface text under the login key through the work buffer
// and adds it to the request.
static TQRESULT tqPasswordAdd(RKF_FIELD **request, uint16_t tag, const void *text, bool apiText, char *work,
                              uint32_t size)
{
    TQRESULT r = apiText ? tqApiTextToBuffer(text, work, size) : 0;
    if (!apiText) {
        const char *t = static_cast<const char *>(text);
        // One byte is kept for the terminating zero: with a buffer of 256, a text of 255 bytes
        // fits and one of 256 is refused.
        if (strlen(t) >= size) r = TQ_ERR_TOO_LONG;
        else strcpy(work, t);
    }
    char *protectedText = nullptr;
    if (!r) r = tqTextProtect(TQ_KEY_LOGIN, work, &protectedText);
    // Comes before the error check, so the plain text is wiped whether or not the protection
    // worked.
    tqMemWipe(work, size);
    if (r) return r;
    size_t n = strlen(protectedText) + 1;
    // On success the request owns the protected text and tqPasswordFree wipes it later; on failure
    // it is wiped and freed here.
    r = tqFieldAdd(request, tag, (uint32_t)n, 0, 0, (uintptr_t)protectedText, RKF_TYPE_TEXT);
    if (r) {
        tqMemWipe(protectedText, n);
        tqMemFree(&protectedText);
    }
    return r;
}

// Zeroes every text of the request before it is freed.
static void tqPasswordFree(RKF_FIELD **request)
{
    // The wipe has to come first, as the texts can no longer be reached once the list is freed. A
    // new tag that carries a secret must be added here too.
    for (uint16_t tag : {TQ_TAG_CREDENTIALS, TQ_TAG_OLD_PASSWORD, TQ_TAG_NEW_PASSWORD}) tqFieldListWipe(*request, tag);
    tqFieldListFree(request);
}

static TQRESULT tqPasswordRequest(RKMM_HANDLE user, const void *oldPassword, const void *newPassword)
{
    TQ_USER *u = nullptr;
    char *dn = nullptr;
    TQRESULT r = tqUserLock(user, &u);
    if (r) return r;
    // The permission and the user's DN are read under one lock, and the DN is copied so that the
    // lock need not be held during the request.
    if (!tqStoredIsOne(u->stored, TQ_TAG_MODIFY_PASSWORD, false)) r = TQ_ERR_NOT_ALLOWED;
    else r = tqStrDup(&dn, u->ownDn ? u->ownDn : "", 0);
    tqUserUnlock(user);
    // Each text is at most 255 bytes of UTF-8; the buffer is zeroed after
    // each use.
    char work[256];
    memset(work, 0, sizeof work);
    RKF_FIELD *request = nullptr;
    // After the first error the remaining steps are skipped, but the wiping and freeing below
    // still run.
    if (!r) r = tqPasswordAdd(&request, TQ_TAG_CREDENTIALS, dn, false, work, sizeof work);
    if (!r) r = tqPasswordAdd(&request, TQ_TAG_OLD_PASSWORD, oldPassword, true, work, sizeof work);
    // A null new password makes this a check of the old one: the same command goes out with two
    // fields instead of three.
    if (!r && newPassword) r = tqPasswordAdd(&request, TQ_TAG_NEW_PASSWORD, newPassword, true, work, sizeof work);
    tqMemWipe(work, sizeof work);
    tqMemFree(&dn);
    if (!r) r = tqTcpRequest(user, "updateparams", request, nullptr, TQ_REPLY_OPTIONAL);
    tqPasswordFree(&request);
    return r;
}

extern "C" int TQAPI TQChangePassword(RKMM_HANDLE user, const void *oldPassword, const void *newPassword)
{
    // An empty new password is refused here, because a null one would turn the change into a mere
    // check.
    if (!user || tqApiTextEmpty(oldPassword) || tqApiTextEmpty(newPassword)) return TQ_ERR_ARG;
    return tqPasswordRequest(user, oldPassword, newPassword);
}

extern "C" int TQAPI TQValidatePassword(RKMM_HANDLE user, const void *password)
{
    if (!user || tqApiTextEmpty(password)) return TQ_ERR_ARG;
    return tqPasswordRequest(user, password, nullptr);
}
