/*
 * Keeps one process-wide pointer to the current host, which starts at a built-in ControlHost and
 * goes back to it on null, so callers of GetControlHost need no null check. The base-class methods
 * are the fall-back answers.
 */
#include "controlhost.h"

namespace {

ControlHost g_defaultHost;
ControlHost *g_host = &g_defaultHost;

} // namespace

ControlHost &GetControlHost() { return *g_host; }

// The pointer is not owned: a host must stay alive until another is installed.
void SetControlHost(ControlHost *host) { g_host = host ? host : &g_defaultHost; }

bool ControlHost::GetOwnUser(OwnUserView *) { return false; }

bool ControlHost::CanModifySavedStatusList() { return false; }

long ControlHost::GetSavedStatusCount() { return 0; }

bool ControlHost::GetSavedStatus(long, SavedStateView *) { return false; }

bool ControlHost::GetMsgAskToConnectToInternet() { return false; }

void ControlHost::SetMsgAskToConnectToInternet(bool) {}

bool ControlHost::GetMsgConnectToInternet() { return true; }

void ControlHost::SetMsgConnectToInternet(bool) {}

bool ControlHost::WindowsColorsMode() { return false; }

int ControlHost::GetTabItemCount() { return 0; }

bool ControlHost::GetTabItem(int, TabItemView *) { return false; }

int ControlHost::GetActiveTabItem() { return -1; }

void ControlHost::ShowTab(int) {}

// 0 is neither IDYES nor IDNO, so the question counts as unanswered.
int ControlHost::AskConnectToInternet(HWND, bool *) { return 0; }

CDropTarget *ControlHost::NewConversationDropTarget(HWND) { return nullptr; }

bool ControlHost::InsertPicture(IRichEditOle *, HBITMAP, DWORD) { return false; }
