// The control host of the running client: the shared controls read the
// signed-in user from the provider holder, the saved custom states and the
// web-link settings from the settings store, the main window's
// Windows-colours mode from the process-wide flag and its tabs from the
// plug-ins' tab records, and ask the web-link question; pictures go into
// rich text as the conversation windows insert them. Everything else
// answers as the defaults do until the parts behind it are part of the
// client.
#ifndef CLIENTHOST_H
#define CLIENTHOST_H

#include "controls/controlhost.h"

class ClientControlHost : public ControlHost {
public:
    bool GetOwnUser(OwnUserView *view) override;
    bool CanModifySavedStatusList() override;
    long GetSavedStatusCount() override;
    bool GetSavedStatus(long index, SavedStateView *state) override;
    bool GetMsgAskToConnectToInternet() override;
    void SetMsgAskToConnectToInternet(bool ask) override;
    bool GetMsgConnectToInternet() override;
    void SetMsgConnectToInternet(bool connect) override;
    bool WindowsColorsMode() override;
    bool InsertPicture(IRichEditOle *ole, HBITMAP bitmap, DWORD userValue) override;
    int GetTabItemCount() override;
    bool GetTabItem(int index, TabItemView *item) override;
    int GetActiveTabItem() override;
    void ShowTab(int index) override;
    int AskConnectToInternet(HWND owner, bool *askAgain) override;
};

#endif
