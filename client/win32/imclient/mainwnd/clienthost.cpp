// The running client's control host (see clienthost.h).
#include "clienthost.h"

#include "dialogs/noticedlgs.h"
#include "plugins/plugintabs.h"
#include "mainwnd.h"
#include "program/appcontroller.h"
#include "util/clutilcolors.h"
#include "conversation/imagedataobject.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "core/provholder.h"

// Answers the shared controls' questions from the provider holder, the settings store, the plug-in
// tabs and the main window. The host keeps no state of its own and looks the sources up on each
// call, so an answer follows a sign-in or sign-out at once. Where a source is missing, it answers
// false or -1, and the caller's view structure stays as it was.
bool ClientControlHost::GetOwnUser(OwnUserView *view)
{
    if (!g_providerHolder || !view)
        return false;
    CComPtr<ITQUser> user = g_providerHolder->GetUser();
    if (!user)
        return false;
    view->availability = ProvContactGetAvailability(user);
    view->availabilityText = ProvContactGetAvailabilityText(user);
    view->displayName = ProvContactGetDisplayName(user);
    view->displayUserId = ProvContactGetDisplayUserID(user);
    view->secure = ProvUserIsSecure(user) != 0;
    return true;
}

bool ClientControlHost::CanModifySavedStatusList()
{
    if (!g_providerHolder || !g_providerHolder->GetUser())
        return false;
    // Needs both a signed-in user and a settings object; a null one counts as not allowed.
    CComPtr<ITQUserSettings> settings = PrefsStore::UserSettings();
    return settings && ProvUserSettingsCanModifySavedStatusList(settings) != 0;
}

// The presence menus count first (which rebuilds the store's list) and then
// read the entries; the main window reads the chosen entry from the same
// list.
long ClientControlHost::GetSavedStatusCount()
{
    return g_prefsStore.GetSavedStatusCount();
}

bool ClientControlHost::GetSavedStatus(long index, SavedStateView *state)
{
    if (!state)
        return false;
    // Read into locals first, so a failed lookup does not leave the caller's view half filled. The
    // store answers 0 for success.
    TQPresenceState presence = TQPrsInvalid;
    _bstr_t title, reply;
    if (g_prefsStore.GetSavedStatus((int)index, &presence, &title, &reply) != 0)
        return false;
    state->state = presence;
    state->title = title;
    state->autoReply = reply;
    return true;
}

// The leading :: picks the process-wide flag; without it the name would mean this method.
bool ClientControlHost::WindowsColorsMode() { return ::WindowsColorsMode != 0; }

bool ClientControlHost::InsertPicture(IRichEditOle *ole, HBITMAP bitmap, DWORD userValue)
{
    return CImageDataObject::InsertBitmap(ole, bitmap, userValue);
}

bool ClientControlHost::GetMsgAskToConnectToInternet() { return g_prefsStore.GetMsgAskToConnectToInternet() != 0; }
void ClientControlHost::SetMsgAskToConnectToInternet(bool ask) { g_prefsStore.SetMsgAskToConnectToInternet(ask); }
bool ClientControlHost::GetMsgConnectToInternet() { return g_prefsStore.GetMsgConnectToInternet() != 0; }
void ClientControlHost::SetMsgConnectToInternet(bool connect) { g_prefsStore.SetMsgConnectToInternet(connect); }

int ClientControlHost::AskConnectToInternet(HWND owner, bool *askAgain)
{
    CConnectToInternet question;
    int answer = (int)question.DoModal(owner);
    // Read after DoModal, from the dialog object, which outlives its window. It is filled in
    // whatever the answer was, and the caller may pass null.
    if (askAgain)
        *askAgain = question.AskAgain() != 0;
    return answer;
}

int ClientControlHost::GetTabItemCount() { return CountPluginTabs(); }

bool ClientControlHost::GetTabItem(int index, TabItemView *item)
{
    CPlugin *tab = PluginTabAt(index);
    // An index without a tab gives false, and item is then not written.
    if (!tab || !item)
        return false;
    item->text = tab->text;
    item->imageSource = tab->image;
    return true;
}

int ClientControlHost::GetActiveTabItem()
{
    CMainWindow *main = g_appController ? g_appController->GetMainWindow() : nullptr;
    // Before the controller or the main window exists the answer is -1, no active tab.
    return main ? IndexOfPluginTab(main->GetSelectedTab()) : -1;
}

void ClientControlHost::ShowTab(int index)
{
    // The index is not checked here, so SelectTab has to put up with a null tab.
    if (CMainWindow *main = g_appController ? g_appController->GetMainWindow() : nullptr)
        main->SelectTab(PluginTabAt(index));
}
