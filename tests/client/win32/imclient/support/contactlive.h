// What the contact list's live tests share: a user signed in through the
// broker and the provider on the test server, the user's contact list in a
// control (the main list) in a window of the test's own, and the look-ups
// the cases use. The server keeps each user's list for its whole run, so
// each case works on a user of its own.
#ifndef CONTACTLIVE_H
#define CONTACTLIVE_H

#include <winsock2.h>

#include <gtest/gtest.h>

#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

#include "contacts/contactsctrl.h"
#include "core/provholder.h"
#include "program/clientwiring.h"
#include "support/eventwindow.h"
#include "support/livesignin.h"
#include "provcalls.h"
#include "support/provtest.h"
#include "wbclient.h"

inline std::wstring Str(const _bstr_t &text) { return ItemText(text); }

// The client seams of the bench for one case: its timers fire when the
// case says, its popup menus and file dialogs are answered.
struct BenchSeams {
    BenchSeams() { wb::InstallClientSeams(); }
    ~BenchSeams() { wb::RestoreClientSeams(); }
};

class LiveContacts : public ::testing::Test, protected LiveServer, protected HolderSignIn {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_TEST_SERVER();
        ASSERT_TRUE(hive.ok);
        OleInitialize(nullptr);
        ASSERT_TRUE(AttachHolder(events.hwnd()));
        WirePresenceAlerts();
        SetWindowPos(host.hwnd(), nullptr, 0, 0, 320, 420, SWP_NOZORDER | SWP_NOMOVE);
        ShowWindow(host.hwnd(), SW_SHOW);
        RECT client;
        GetClientRect(host.hwnd(), &client);
        ASSERT_TRUE(ctrl.Create(host.hwnd(), client, true));
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
    }
    void TearDown() override
    {
        wb::SetDialogHandler(nullptr);
        if (ctrl.IsWindow())
            ctrl.DestroyWindow();
        DetachHolder();
        g_presenceAnnouncer = nullptr;
        OleUninitialize();
    }
    HRESULT SignIn(const wchar_t *id) { return SignInHolder(tls, id, (std::wstring(id) + L"-pw").c_str()); }
    // Signs in and shows the list with every folder open.
    void Load(const wchar_t *id)
    {
        // The code in decimal (as the error enumeration counts), the engine's
        // or server's own value beside it in hex.
        ASSERT_EQ(S_OK, SignIn(id)) << "the provider's last error " << std::dec << holder->GetLastError()
                                    << " (value 0x" << std::hex << holder->GetLastErrorValue() << ")";
        Reload();
    }
    // The list read again from what the signed-in user's engine holds,
    // every folder open.
    void Reload()
    {
        ctrl.LoadContactList();
        tree().FinishFill();
        for (ContactTreeItem *item : tree().Items())
            if (item->kind == ContactTreeItem::KIND_FOLDER)
                tree().SetExpanded(item, true, false);
        UpdateWindow(tree().m_hWnd);
    }
    // The list as a second sign-in of the same user finds it.
    void SignInAgain(const wchar_t *id)
    {
        ctrl.SaveCollapsedFolders();
        ProvUserLogout(holder->GetUser());
        holder->ReleaseUser();
        ctrl.Clear();
        ASSERT_NO_FATAL_FAILURE(Load(id));
    }
    CContactsTree &tree() { return ctrl.Tree(); }
    std::vector<std::wstring> RowNames()
    {
        std::vector<std::wstring> names;
        for (ContactTreeItem *row : tree().Rows())
            names.push_back(Str(row->name));
        return names;
    }
    ContactTreeItem *Row(const wchar_t *name)
    {
        for (ContactTreeItem *row : tree().Rows())
            if (Str(row->name) == name)
                return row;
        return nullptr;
    }
    ContactTreeItem *RowByDN(const wchar_t *dn) { return tree().FindRowByDN(dn); }
    // The name of a contact row's folder row ("" for the root).
    std::wstring FolderOf(const wchar_t *name)
    {
        ContactTreeItem *row = Row(name);
        return row && row->parent ? Str(row->parent->name) : std::wstring();
    }
    // A point of the row's text in the tree's client coordinates.
    POINT RowPoint(const wchar_t *name, int x = 60)
    {
        UpdateWindow(tree().m_hWnd);
        RECT r = {0, 0, 0, 0};
        tree().GetRowRect(Row(name), false, &r);
        return {x, (r.top + r.bottom) / 2};
    }
    POINT ScreenPoint(POINT client)
    {
        ClientToScreen(tree().m_hWnd, &client);
        return client;
    }
    ITQUser *User() { return holder->GetUser(); }
    // Hands the presence changes that reached the user's sink to the lists,
    // as the main window does, until `done`.
    bool PumpPresenceUntil(const std::function<bool()> &done)
    {
        return wb::PumpUntil(
            [&] {
                for (auto &got : events.got)
                    if (got.message == WM_PROV_PRESENCE && got.record && got.record->contact)
                        UpdatePresenceInAllTrees(got.record->contact);
                events.got.clear();
                return done();
            },
            20000);
    }

    wb::UserHive hive{L"TqContactLive"};
    EventWindow events;
    wb::Host host{320, 420, L"Contacts"};
    CContactsCtrl ctrl;
};

#endif
