// The main window on the real stack, in the test's own process: the broker
// and the provider registered by their fixtures, the test server with
// main-users.json. The window is created as the main routine creates it
// (started by COM, so it posts no sign-in of its own); SignIn signs a user
// in through the provider holder on a worker thread and hands the user to
// the window as the sign-in does. Provider events reach the window through
// the client's own sink. The windows are wired as the program wires them
// (WireWindows).
#ifndef MAINLIVE_H
#define MAINLIVE_H

#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "program/appcontroller.h"
#include "support/livepeer.h"
#include "support/livesignin.h"
#include "mainwnd/mainwnd.h"
#include "core/provholder.h"
#include "support/provtest.h"
#include "support/srvcontrol.h"
#include "winbench.h"

class MainLive : public ::testing::Test, protected LiveServer, protected HolderSignIn {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs `id` in through the holder and makes them the window's user.
    HRESULT SignIn(const wchar_t *id, const wchar_t *password);
    // Pumps the window's messages until `done` or the time-out.
    static bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs = 20000)
    {
        return wb::PumpUntil(done, timeoutMs);
    }

    TestServerControl &server = control; // connected to the control channel
    wb::UserHive hive{L"TqMainLive"};
    CAppController controller;
    CMainWindow main;
};

// The offline question (dialog 2013) answered "talk anyway": IDOK for the
// dialog handler; 0 for any other dialog.
int TalkToOfflineContact(HWND dialog);
// Destroys the window when it is still there and handles what that left
// queued (all but the quit message); the client is no longer shutting down.
void DestroyMainWindow(CMainWindow &main);
// A visible window of this thread that has a child with the id (the
// connecting and sign-in dialogs), or null.
HWND VisibleDialogWith(int childId);
// The text of a dialog's child.
std::wstring DialogItemText(HWND dialog, int id);
// The message boxes the bench answered since the last wb::ClearBoxes
// (dialogs left out).
std::vector<wb::BoxRecord> MessageBoxes();

#endif
