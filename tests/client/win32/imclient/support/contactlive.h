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
#include "support/eventwindow.h"
#include "provcalls.h"
#include "support/provtest.h"
#include "tqtestready.h"
#include "wbclient.h"

inline std::wstring Str(const _bstr_t &text) { return ItemText(text); }

// The client seams of the bench for one case: its timers fire when the
// case says, its popup menus and file dialogs are answered.
struct BenchSeams {
    BenchSeams() { wb::InstallClientSeams(); }
    ~BenchSeams() { wb::RestoreClientSeams(); }
};

class LiveContacts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TqTestSrvPorts(&tls, &controlPort))
            GTEST_SKIP() << "no test server: TQ_TESTSRV_READY names no ready file";
        ASSERT_TRUE(hive.ok);
        OleInitialize(nullptr);
        ASSERT_EQ(S_OK, session.CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_INPROC_SERVER));
        holder = new ProviderHolder;
        g_providerHolder = holder;
        ASSERT_EQ(1, holder->Attach(session));
        ASSERT_TRUE(holder->Advise(events.hwnd()));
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
        if (CComPtr<ITQUser> user = holder ? holder->GetUser() : CComPtr<ITQUser>())
            ProvUserLogout(user);
        g_providerHolder = nullptr;
        delete holder;
        session.Release();
        OleUninitialize();
    }
    HRESULT SignIn(const wchar_t *id)
    {
        HRESULT hr = E_FAIL;
        std::wstring password = std::wstring(id) + L"-pw";
        RunOnNewThread([&] {
            LoginInfo login;
            login.serverAddress = L"localhost";
            login.serverPort = tls;
            login.userId = id;
            CComPtr<ITQUser> user;
            hr = holder->Login(login, password.c_str(), &user);
        });
        return hr;
    }
    // Signs in and shows the list with every folder open.
    void Load(const wchar_t *id)
    {
        ASSERT_EQ(S_OK, SignIn(id));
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

    int tls = 0, controlPort = 0;
    wb::UserHive hive{L"TqContactLive"};
    CComPtr<ITQSession> session;
    ProviderHolder *holder = nullptr;
    EventWindow events;
    wb::Host host{320, 420, L"Contacts"};
    CContactsCtrl ctrl;
};

#endif
