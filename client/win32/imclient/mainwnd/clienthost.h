// The control host of the running client: the shared controls read the
// signed-in user from the provider holder, the saved custom states from
// the settings store, the main window's Windows-colours mode from the
// process-wide flag, and pictures go into rich text as the conversation
// windows insert them. Everything else answers as the defaults do until the
// parts behind it are part of the client.
#ifndef CLIENTHOST_H
#define CLIENTHOST_H

#include "controls/controlhost.h"

class ClientControlHost : public ControlHost {
public:
    bool GetOwnUser(OwnUserView *view) override;
    bool CanModifySavedStatusList() override;
    long GetSavedStatusCount() override;
    bool GetSavedStatus(long index, SavedStateView *state) override;
    bool WindowsColorsMode() override;
    bool InsertPicture(IRichEditOle *ole, HBITMAP bitmap, DWORD userValue) override;
};

#endif
