// What the client's utility functions read from the rest of the client: the
// signed-in user (the provider holder), the settings store, the language
// library and the contact list's background image. The running client
// installs its own host at start-up; until it does, the defaults answer as a
// client with nobody signed in, default settings and its resources in the
// program's own module.
#ifndef CLUTILHOST_H
#define CLUTILHOST_H

#include <windows.h>
#include <comdef.h>

class UtilityHost {
public:
    virtual ~UtilityHost() {}

    // The language library (the client's resource module) and its codes:
    // two characters each, the region empty when the library has none.
    virtual HMODULE ResourceModule();
    // A text of the resource module's string table, read into 256 characters;
    // empty when the id is missing.
    virtual _bstr_t ResString(UINT id);
    virtual void LanguageCodes(wchar_t language[3], wchar_t region[3]);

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

    // Loads the contact list's background picture (bitmap 3056, the branding
    // library's before the language library's).
    virtual void LoadBackgroundImage();
};

// The installed host, or the defaults.
UtilityHost &GetUtilityHost();
// Installs a host (not owned); null puts the defaults back.
void SetUtilityHost(UtilityHost *host);

#endif
