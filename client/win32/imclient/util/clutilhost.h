// What the client's utility functions read from the parts of the client
// that hold the signed-in user (the provider holder) and the settings store.
// The default host asks the provider holder (g_providerHolder) and the
// settings store (g_prefsStore); tests install hosts of their own.
#ifndef CLUTILHOST_H
#define CLUTILHOST_H

#include <windows.h>
#include <comdef.h>

class UtilityHost {
public:
    virtual ~UtilityHost() {}

    // The provider holder: false also while the holder does not exist.
    virtual bool IsSignedIn();
    // The signed-in user's own presence; 0 when nobody is signed in.
    virtual long OwnAvailability();
    // Whether the provider confirms that the file's content has this hash.
    virtual bool DoesHashMatch(const _bstr_t &hash, const _bstr_t &path);

    // The settings store.
    virtual bool QuietUnlessAvailable();
    virtual COLORREF FrameColor();
    virtual COLORREF FrameTextColor();
    virtual COLORREF ContactsBkColor();
    virtual bool UseBackgroundImage();
};

// The installed host, or the defaults.
UtilityHost &GetUtilityHost();
// Installs a host (not owned); null puts the defaults back.
void SetUtilityHost(UtilityHost *host);

#endif
