// The conversation window's live tests share this: the main window in the
// test's own process (mainwnd/mainlive.h) with the notification pop-up,
// second users on providers of their own, and readers of what a
// conversation window shows.
#ifndef CONVLIVE_H
#define CONVLIVE_H

#include <winsock2.h>

#include <gtest/gtest.h>

#include <prsht.h>

#include <memory>
#include <string>
#include <vector>

#include "contacts/contactsctrl.h"
#include "controls/notification.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/clientseams.h"
#include "core/msgevents.h"
#include "core/tqclres.h"
#include "core/clientwindows.h"
#include "core/eventwindows.h"
#include "mainwnd/mainlive.h"
#include "settings/prefsstore.h"
#include "support/texttest.h"
#include "wbclient.h"

namespace convlive {

// A participant wizard's sheet driven as a user would: from its contacts
// page to the directory search pages, a user id typed there, then Finish.
// 0 once the sheet has gone, IDCANCEL when it stays.
inline int FinishWizardWithUserId(HWND sheet, const wchar_t *id)
{
    wb::Pump();
    SendMessageW(PropSheet_GetCurrentPageHwnd(sheet), WM_COMMAND, MAKEWPARAM(IDC_SEARCH_DIRECTORY, BN_CLICKED), 0);
    wb::Pump();
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_BY_USERID, BN_CLICKED), 0);
    SetDlgItemTextW(page, IDC_USERID, id);
    wb::Pump();
    PropSheet_PressButton(sheet, PSBTN_FINISH);
    return wb::PumpUntil([&] { return !IsWindow(sheet); }, 10000) ? 0 : IDCANCEL;
}

// The question whether to save a conversation that is being closed (Yes,
// No, Cancel and the ask-again box).
inline bool IsSaveQuestion(HWND dialog)
{
    return GetDlgItem(dialog, IDC_DONT_ASK_AGAIN) && GetDlgItem(dialog, IDNO) && GetDlgItem(dialog, IDCANCEL);
}

// The bench answers file dialogs and records launches and beeps; timers
// and the clock stay the system's, as the live stack needs.
inline void InstallBenchSeamsWithSystemClock()
{
    ClientSeams system = g_clientSeams;
    wb::InstallClientSeams();
    g_clientSeams.setTimer = system.setTimer;
    g_clientSeams.killTimer = system.killTimer;
    g_clientSeams.getTickCount = system.getTickCount;
    g_clientSeams.getSystemTimeAsFileTime = system.getSystemTimeAsFileTime;
    g_clientSeams.getLastInputInfo = system.getLastInputInfo;
}

class ConvLive : public MainLive {
protected:
    void SetUp() override
    {
        MainLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        wb::ClearBoxes();
        // Closed windows are not saved: the save question is answered No,
        // every other dialog Yes as the main window's fixture does.
        wb::SetDialogHandler([](HWND dialog) { return IsSaveQuestion(dialog) ? IDNO : IDYES; });
        // The presence names as the English library has them, for the
        // pictures.
        UseTexts({{IDS_PRESENCE_AVAILABLE, L"Available"}, {IDS_PRESENCE_AWAY, L"Away"},
                  {IDS_PRESENCE_BUSY, L"Busy"}, {IDS_PRESENCE_OFFLINE, L"Offline"}});
        if (!g_notification) {
            ownPopup = new CNotification;
            ASSERT_TRUE(ownPopup->Create());
            g_notification = ownPopup;
        }
        g_notification->Hide();
    }
    void TearDown() override
    {
        // The windows go while Alice is signed in, as at a sign-out.
        g_imWindows.DestroyAll();
        for (std::unique_ptr<Peer> &peer : peers) {
            peer->window.got.clear();
            peer->SignOut();
        }
        peers.clear();
        if (ownPopup) {
            g_notification = nullptr;
            ownPopup->Destroy();
            delete ownPopup;
        }
        MainLive::TearDown();
    }

    // A second user signed in; the fixture keeps them until tear-down.
    Peer &SignInPeer(const wchar_t *id, const wchar_t *password)
    {
        peers.emplace_back(new Peer);
        EXPECT_EQ(S_OK, peers.back()->SignIn(id, password, tls));
        return *peers.back();
    }
    // A conference of the peer with Alice.
    CComPtr<ITQConference> ConferenceWithAlice(Peer &peer)
    {
        CComPtr<ITQConference> conference;
        EXPECT_EQ(S_OK, ProvUserCreateConference(peer.user, &conference));
        EXPECT_EQ(S_OK, ProvConferenceAddParticipant(conference, L"alice"));
        return conference;
    }
    static void Say(ITQConference *conference, const wchar_t *text, TQTextFormat format = TQFmtPlain)
    {
        CComPtr<ITQSendInstantMessage> message;
        ASSERT_EQ(S_OK, ProvConferenceCreateMessage(conference, &message));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(message, format, text));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSend(message));
    }
    // The first event of this number the peer got from position `from` on,
    // waited for.
    const EventWindow::Received *Next(Peer &peer, UINT message, size_t &from, DWORD timeoutMs = 20000)
    {
        const EventWindow::Received *found = nullptr;
        PumpUntil(
            [&] {
                for (size_t i = from; i < peer.window.got.size(); i++)
                    if (peer.window.got[i].message == message) {
                        found = &peer.window.got[i];
                        from = i + 1;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    // The plain text of the next message the peer receives, without the
    // blank the provider makes of the RTF's last paragraph mark.
    std::wstring NextText(Peer &peer, size_t &from)
    {
        const EventWindow::Received *r = Next(peer, WM_PROV_MESSAGE, from);
        return r && r->record->message ? Trimmed(ProvInstantMessageGetText(r->record->message, TQFmtPlain)) : L"";
    }
    static std::wstring Trimmed(const _bstr_t &text)
    {
        std::wstring s = Str(text);
        while (!s.empty() && (s.back() == L' ' || s.back() == L'\r' || s.back() == L'\n'))
            s.pop_back();
        return s;
    }
    static std::wstring Transcript(CConversationWnd *window)
    {
        _bstr_t text;
        window->Viewer().Transcript().GetText(text);
        return Str(text);
    }
    static bool Shows(CConversationWnd *window, const wchar_t *text)
    {
        return window && Transcript(window).find(text) != std::wstring::npos;
    }
    // The only open window, waited for.
    CConversationWnd *OnlyWindow()
    {
        CConversationWnd *found = nullptr;
        PumpUntil([&] {
            PurgeConversationWindows();
            if (CountConversationWindows() != 1)
                return false;
            found = ConversationFromHandle(static_cast<CClosableWindow *>(g_imWindows.GetAt(0))->GetHandle());
            return found && IsWindowVisible(found->m_hWnd);
        });
        return found;
    }
    // The peer writes to Alice: the window that opened for it, once it shows
    // the text; null when none did.
    CConversationWnd *WindowOpenedBy(Peer &peer, const wchar_t *text, CComPtr<ITQConference> &conference)
    {
        conference = ConferenceWithAlice(peer);
        Say(conference, text);
        CConversationWnd *window = OnlyWindow();
        return window && PumpUntil([&] { return Shows(window, text); }) ? window : nullptr;
    }
    // Types into the compose area and presses Enter as the keyboard does.
    static void TypeAndEnter(CConversationWnd *window, const wchar_t *text)
    {
        window->Compose().SetText(text);
        HWND edit = window->Compose().Edit().m_hWnd;
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        SendMessageW(edit, WM_CHAR, '\r', 0x001C0001);
        SendMessageW(edit, WM_KEYUP, VK_RETURN, 0xC01C0001);
        wb::Pump();
    }
    ContactTreeItem *Row(const wchar_t *name)
    {
        for (ContactTreeItem *row : main.GetContactsCtrl()->Tree().Rows())
            if (Str(row->name) == name)
                return row;
        return nullptr;
    }
    void Shot(CConversationWnd *window, const char *name)
    {
        wb::Pump();
        RedrawWindow(window->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        wb::SaveWindowPng(window->m_hWnd, wb::ScreenshotDir() + "/" + name);
    }

    std::vector<std::unique_ptr<Peer>> peers;
    CNotification *ownPopup = nullptr;
};

} // namespace convlive

#endif
