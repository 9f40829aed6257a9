// The contact list control on the real stack: the broker and the provider
// registered by their fixtures, the test server with ctree-users.json.
// Alice signs in through the provider holder; the control, in a window of
// the test's own, shows her folders and contacts, follows Bob's presence
// when he signs in and changes it, and empties at sign-out. The 5,000-contact
// user measures filling and painting a page (reported, not asserted).
#include <winsock2.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "contacts/contactsctrl.h"
#include "support/contactlive.h"
#include "support/livepeer.h"
#include "core/msgevents.h"
#include "settings/prefsstore.h"
#include "provcalls.h"
#include "support/provtest.h"
#include "support/srvcontrol.h"
#include "core/tqclres.h"
#include "tqtestready.h"
#include "wbclient.h"

namespace {

// A row's text through the tree-view query (wide or ANSI), as another
// program reads it.
template <class Item, class Char> LRESULT QueryText(HWND hwnd, UINT message, LRESULT at, Char (&text)[64])
{
    Item item = {};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(at);
    item.pszText = text;
    item.cchTextMax = 64;
    return SendMessageW(hwnd, message, 0, reinterpret_cast<LPARAM>(&item));
}

class ContactList : public LiveContacts {
protected:
    // Alice's list with both of her folders open.
    void LoadAliceWithFoldersOpen()
    {
        ASSERT_EQ(S_OK, SignIn(L"alice"));
        ctrl.LoadContactList();
        tree().ExpandFolder(L"Team");
        tree().ExpandFolder(L"Family");
    }
};

TEST_F(ContactList, ShowsFoldersAndContactsWithNamesAndPresenceAndAnswersTreeQueries)
{
    // Nobody signed in: loading does nothing.
    ctrl.LoadContactList();
    EXPECT_TRUE(ctrl.IsEmpty());

    ASSERT_NO_FATAL_FAILURE(LoadAliceWithFoldersOpen());
    // Presence order: root contacts, then each folder by name with its
    // contacts (all offline, so by name).
    std::vector<std::wstring> want = {L"Erin", L"Family", L"Dave", L"Team", L"Bob", L"Carol"};
    EXPECT_EQ(want, RowNames());
    ContactTreeItem *bob = Row(L"Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(L"cn=bob,o=quillet", Str(bob->dn));
    EXPECT_EQ(Row(L"Team"), bob->parent);
    EXPECT_EQ(nullptr, Row(L"Erin")->parent);
    EXPECT_EQ(TQPrsOffline, bob->presence);

    // Arrangement order follows the sequence numbers: Erin (1) before the
    // folders Team (2) and Family (3), each followed by its contacts.
    ctrl.SetSort(0);
    want = {L"Erin", L"Team", L"Bob", L"Carol", L"Family", L"Dave"};
    EXPECT_EQ(want, RowNames());
    ctrl.SetSort(1);

    // The tree-view queries answer from the rows.
    HWND hwnd = tree().m_hWnd;
    EXPECT_EQ(6, SendMessageW(hwnd, TVM_GETCOUNT, 0, 0));
    EXPECT_EQ(25, SendMessageW(hwnd, TVM_GETINDENT, 0, 0));
    LRESULT first = SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    wchar_t text[64] = {};
    TVITEMW item = {};
    item.mask = TVIF_TEXT | TVIF_STATE;
    item.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
    item.hItem = reinterpret_cast<HTREEITEM>(first);
    item.pszText = text;
    item.cchTextMax = 3;
    ASSERT_EQ(1, SendMessageW(hwnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(L"Er", text);  // cut to the caller's buffer
    EXPECT_EQ(static_cast<UINT>(TVIS_SELECTED), item.state);  // the first row is selected after loading
    // A row that is not shown answers nothing.
    ContactTreeItem stranger;
    EXPECT_EQ(0, SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(&stranger)));

    // Painted: each shown row got its rectangle, and a click left of the
    // text (on the presence picture) still hits its row.
    UpdateWindow(hwnd);
    RECT r;
    ASSERT_TRUE(tree().GetRowRect(bob, false, &r));
    POINT inIndent = {r.left + 3, (r.top + r.bottom) / 2};
    EXPECT_EQ(bob, tree().RowFromPoint(inIndent));
    wb::Image shot = wb::CaptureWindow(host.hwnd());
    EXPECT_GT(shot.PaintedShare(), 0.01);
    wb::SavePng(shot, wb::ScreenshotDir() + "/contactlist-small.png");

    // Sign-out empties the list.
    ctrl.Clear();
    EXPECT_TRUE(ctrl.IsEmpty());
    EXPECT_TRUE(tree().Items().empty());
}

// The tree is a system tree view taken over by the list, as programs that
// read the list look for it, and its queries walk the rows with their texts.
TEST_F(ContactList, TheTreeIsASystemTreeViewWhoseQueriesWalkTheRows)
{
    ASSERT_NO_FATAL_FAILURE(LoadAliceWithFoldersOpen());
    HWND hwnd = tree().m_hWnd;
    wchar_t text[64] = {};
    GetClassNameW(hwnd, text, 64);
    EXPECT_STREQ(WC_TREEVIEWW, text);
    GetWindowTextW(hwnd, text, 64);
    EXPECT_STREQ(L"TQContactsTree", text);
    EXPECT_EQ(100, GetDlgCtrlID(hwnd));
    EXPECT_EQ(hwnd, FindWindowExW(ctrl.m_hWnd, nullptr, WC_TREEVIEWW, L"TQContactsTree"));

    // First row, next row, ... with each row's text, as a reader walks it;
    // the same with the ANSI query.
    std::vector<std::wstring> walked;
    std::vector<std::string> walkedA;
    for (LRESULT at = SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0); at;
         at = SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_NEXT, at)) {
        ASSERT_EQ(1, QueryText<TVITEMW>(hwnd, TVM_GETITEMW, at, text));
        walked.push_back(text);
        char narrow[64] = {};
        ASSERT_EQ(1, QueryText<TVITEMA>(hwnd, TVM_GETITEMA, at, narrow));
        walkedA.push_back(narrow);
        ASSERT_LE(walked.size(), tree().Rows().size());
    }
    EXPECT_EQ(RowNames(), walked);
    EXPECT_EQ((std::vector<std::string>{"Erin", "Family", "Dave", "Team", "Bob", "Carol"}), walkedA);
    // A contact's parent is its folder row; the caret is the selected row.
    LRESULT bob = reinterpret_cast<LRESULT>(Row(L"Bob"));
    EXPECT_EQ(reinterpret_cast<LRESULT>(Row(L"Team")), SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_PARENT, bob));
    ASSERT_EQ(1, SendMessageW(hwnd, TVM_SELECTITEM, TVGN_CARET, bob));
    EXPECT_EQ(bob, SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
    // A handle that is no row of the list is never read.
    EXPECT_EQ(0, QueryText<TVITEMW>(hwnd, TVM_GETITEMW, 0x10, text));
    EXPECT_EQ(0, SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_NEXT, 0x10));

    // The tree draws itself when printed too.
    EXPECT_GT(wb::PrintWindows({hwnd}).PaintedShare(), 0.01);
}

// Equal sequence numbers of folders and root contacts: each folder's
// contacts stay under their own folder in the arrangement order.
TEST_F(ContactList, EqualSequenceNumbersKeepContactsUnderTheirFolder)
{
    ASSERT_EQ(S_OK, SignIn(L"even"));
    ctrl.SetSort(0);
    ctrl.LoadContactList();
    tree().FinishFill();
    std::vector<std::wstring> want = {L"Zed", L"Alpha", L"Amy", L"Abe", L"Beta", L"Ben"};
    EXPECT_EQ(want, RowNames());
    for (ContactTreeItem *row : tree().Rows())
        if (row->kind == ContactTreeItem::KIND_CONTACT && row->parent) {
            // The nearest folder row above a contact is its own.
            ContactTreeItem *above = nullptr;
            for (ContactTreeItem *r : tree().Rows()) {
                if (r == row)
                    break;
                if (r->kind == ContactTreeItem::KIND_FOLDER)
                    above = r;
            }
            EXPECT_EQ(row->parent, above) << Str(row->name);
        }
    ctrl.SetSort(1);
    want = {L"Zed", L"Alpha", L"Abe", L"Amy", L"Beta", L"Ben"};
    EXPECT_EQ(want, RowNames());
}

// The horizontal range follows the rows: emptied with the list, it does not
// keep the width of a name that is gone.
TEST_F(ContactList, TheHorizontalRangeStartsAgainWithTheRows)
{
    auto range = [&] {
        SCROLLINFO info = {sizeof(info), SIF_RANGE, 0, 0, 0, 0, 0};
        return GetScrollInfo(tree().m_hWnd, SB_HORZ, &info) ? info.nMax : 0;
    };
    RECT client;
    GetClientRect(tree().m_hWnd, &client);
    ASSERT_EQ(S_OK, SignIn(L"wide"));
    ctrl.LoadContactList();
    EXPECT_GT(range(), client.right);
    EXPECT_EQ(range(), tree().HorizontalRange());
    ctrl.Clear();
    EXPECT_EQ(0, tree().HorizontalRange());
    EXPECT_LE(range(), client.right);
}

TEST_F(ContactList, ExpandCollapseSelectionAndKeyboardMovement)
{
    ASSERT_NO_FATAL_FAILURE(LoadAliceWithFoldersOpen());
    HWND hwnd = tree().m_hWnd;
    SetFocus(hwnd);

    // Down twice from Erin: Family, then Dave.
    wb::Key(hwnd, VK_DOWN);
    wb::Key(hwnd, VK_DOWN);
    ASSERT_TRUE(tree().GetCaret());
    EXPECT_EQ(L"Dave", Str(tree().GetCaret()->name));
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    EXPECT_EQ(tree().GetCaret()->object, ctrl.GetSelectedContact());
    // Left and Right scroll sideways and leave the selection alone.
    wb::Key(hwnd, VK_LEFT);
    wb::Key(hwnd, VK_RIGHT);
    EXPECT_EQ(L"Dave", Str(tree().GetCaret()->name));
    // A folder selected alone closes and opens.
    wb::Key(hwnd, VK_UP);
    EXPECT_EQ(L"Family", Str(tree().GetCaret()->name));
    ctrl.ToggleSelectedFolder();
    EXPECT_FALSE(ctrl.IsFolderExpanded(L"Family"));
    EXPECT_EQ(nullptr, Row(L"Dave"));
    EXPECT_EQ(nullptr, ctrl.GetSelectedContact());  // a folder is selected
    ctrl.ToggleSelectedFolder();
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Family"));
    ASSERT_TRUE(Row(L"Dave"));
    // Movement stops at both ends.
    wb::Key(hwnd, VK_END);
    EXPECT_EQ(L"Carol", Str(tree().GetCaret()->name));
    wb::Key(hwnd, VK_DOWN);
    EXPECT_EQ(L"Carol", Str(tree().GetCaret()->name));
    wb::Key(hwnd, VK_HOME);
    wb::Key(hwnd, VK_UP);
    EXPECT_EQ(L"Erin", Str(tree().GetCaret()->name));

    // A click on a row selects it alone; a click on a folder's expander
    // closes the folder; a double click opens it again.
    UpdateWindow(hwnd);
    RECT r;
    ASSERT_TRUE(tree().GetRowRect(Row(L"Bob"), false, &r));
    wb::Click(hwnd, r.left + 40, (r.top + r.bottom) / 2);
    EXPECT_EQ(L"Bob", Str(tree().GetCaret()->name));
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    ASSERT_TRUE(tree().GetRowRect(Row(L"Team"), false, &r));
    wb::Click(hwnd, r.left + 5, (r.top + r.bottom) / 2);
    EXPECT_FALSE(ctrl.IsFolderExpanded(L"Team"));
    EXPECT_EQ(nullptr, Row(L"Bob"));
    UpdateWindow(hwnd);
    ASSERT_TRUE(tree().GetRowRect(Row(L"Team"), false, &r));
    wb::DoubleClick(hwnd, r.left + 60, (r.top + r.bottom) / 2);
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Team"));

    // The selection copies out; a selected folder gives its contacts. The
    // copies hold no parent row and keep their folder alive after the list
    // is emptied.
    ContactItemList copies;
    tree().SelectAndReveal(Row(L"Team"));
    ctrl.GetSelection(copies);
    ASSERT_EQ(2, copies.GetCount());
    ctrl.Clear();
    auto *copy = static_cast<ContactTreeItem *>(copies.GetAt(0));
    EXPECT_EQ(nullptr, copy->parent);
    ASSERT_TRUE(copy->folder);
    EXPECT_EQ(L"Team", Str(ProvFolderGetName(copy->folder)));
    // The same contact again, in other letter case, is refused.
    ContactTreeItem again = *copy;
    again.dn = L"CN=BOB,O=QUILLET";
    copy->dn = L"cn=bob,o=quillet";
    EXPECT_EQ(-1, copies.AddItemCopy(&again));
    EXPECT_EQ(2, copies.GetCount());
}

TEST_F(ContactList, CollapsedFoldersAreRememberedForTheNextLoad)
{
    ASSERT_EQ(S_OK, SignIn(L"alice"));
    ctrl.LoadContactList();
    ctrl.ExpandFolder(L"Family");
    ctrl.CollapseFolder(L"Team");
    ctrl.SaveCollapsedFolders();
    ctrl.Clear();
    ctrl.LoadContactList();
    EXPECT_FALSE(ctrl.IsFolderExpanded(L"Team"));
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Family"));
    // And back, so that the other cases find the folders as the server
    // first gave them (both collapsed).
    ctrl.CollapseFolder(L"Family");
    ctrl.SaveCollapsedFolders();
    ctrl.Clear();
    ctrl.LoadContactList();
    EXPECT_FALSE(ctrl.IsFolderExpanded(L"Family"));
}

// The list changed on the server during the session (event 137): the
// trees load it again with the folders open or closed as the user left
// them, not as the server stored them.
TEST_F(ContactList, AReloadDuringTheSessionKeepsTheFoldersAsTheyAre)
{
    ASSERT_EQ(S_OK, SignIn(L"alice"));
    ctrl.LoadContactList();
    ASSERT_FALSE(ctrl.IsFolderExpanded(L"Family"));
    ASSERT_FALSE(ctrl.IsFolderExpanded(L"Team"));
    ctrl.ExpandFolder(L"Family");
    ReloadAllContactTrees();
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Family"));
    EXPECT_FALSE(ctrl.IsFolderExpanded(L"Team"));
    ASSERT_TRUE(Row(L"Dave"));
    // A second reload keeps them too.
    ctrl.CollapseFolder(L"Family");
    ctrl.ExpandFolder(L"Team");
    ReloadAllContactTrees();
    EXPECT_FALSE(ctrl.IsFolderExpanded(L"Family"));
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Team"));
    ctrl.CollapseFolder(L"Team");
}

TEST_F(ContactList, ASecondUsersPresenceReachesTheRowAndItsTooltip)
{
    BenchSeams seams;
    // The quiet time after the list appears lasts until the test ends it
    // below: its own timer can run out first on a loaded machine.
    ::KillTimer(tree().m_hWnd, CContactsTree::TIMER_ANNOUNCE);
    ASSERT_FALSE(tree().IsAnnouncing());
    ASSERT_EQ(S_OK, SignIn(L"alice"));
    ctrl.LoadContactList();
    tree().ExpandFolder(L"Team");
    tree().CollapseFolder(L"Family");
    ContactTreeItem *bob = Row(L"Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(L"Bob - " + Str(LoadResString(IDS_PRESENCE_OFFLINE)), Str(CContactTip::TextForRow(bob)));

    Peer peer;
    ASSERT_EQ(S_OK, peer.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, ProvUserSetAvailability(peer.user, TQPrsBusy, L"In a meeting", L""));
    ASSERT_TRUE(PumpPresenceUntil([&] { return Row(L"Bob") && Row(L"Bob")->presence == TQPrsBusy; }));
    bob = Row(L"Bob");
    EXPECT_EQ(L"In a meeting", Str(bob->statusText));
    EXPECT_EQ(L"(In a meeting)", Str(bob->suffix));
    // A busy contact sorts before an offline one in its folder.
    std::vector<std::wstring> want = {L"Erin", L"Family", L"Team", L"Bob", L"Carol"};
    EXPECT_EQ(want, RowNames());
    EXPECT_EQ(L"Bob - In a meeting", Str(CContactTip::TextForRow(bob)));
    // Offline to Busy made no sound; once the list has been up a while,
    // Busy to Available is not announced either, Available to Offline is.
    EXPECT_TRUE(wb::Sounds().empty());
    SendMessageW(tree().m_hWnd, WM_TIMER, CContactsTree::TIMER_ANNOUNCE, 0);
    ASSERT_EQ(S_OK, ProvUserSetAvailability(peer.user, TQPrsAvailable, L"", L""));
    ASSERT_TRUE(PumpPresenceUntil([&] { return Row(L"Bob") && Row(L"Bob")->presence == TQPrsAvailable; }));
    EXPECT_TRUE(wb::Sounds().empty());
    ASSERT_EQ(S_OK, ProvUserSetAvailability(peer.user, TQPrsBusy, L"In a meeting", L""));
    ASSERT_TRUE(PumpPresenceUntil([&] { return Row(L"Bob") && Row(L"Bob")->presence == TQPrsBusy; }));
    bob = Row(L"Bob");
    // With online contacts only, Carol (offline) is gone and Bob stays.
    ctrl.SetFilter(1);
    EXPECT_EQ(nullptr, Row(L"Carol"));
    EXPECT_TRUE(Row(L"Bob"));
    ctrl.SetFilter(0);

    // The tooltip shows near the pointer over the row.
    UpdateWindow(tree().m_hWnd);
    RECT r;
    ASSERT_TRUE(tree().GetRowRect(Row(L"Bob"), false, &r));
    POINT at = {r.left + 40, (r.top + r.bottom) / 2};
    ClientToScreen(tree().m_hWnd, &at);
    SetCursorPos(at.x, at.y);
    tree().ShowTipAtCursor();
    if (tree().Tip().IsShown()) {  // the pointer is where the test put it
        EXPECT_EQ(L"Bob - In a meeting", Str(tree().Tip().Text()));
    }

    // Bob leaves: the contact-offline sound.
    peer.SignOut();
    ASSERT_TRUE(PumpPresenceUntil([&] { return Row(L"Bob") && Row(L"Bob")->presence == TQPrsOffline; }));
    ASSERT_EQ(1u, wb::Sounds().size());
    EXPECT_EQ(Str(g_prefsStore.GetPresenceCloseSound()), wb::Sounds()[0].sound);
}

// A closed folder's contacts follow their presence: the alerts take the old
// state from the contact's item, not from a shown row, and the folder's
// header with its counts is painted again.
TEST_F(ContactList, AClosedFoldersContactsAnnounceFromTheirOwnStateAndRepaintTheHeader)
{
    BenchSeams seams;
    ASSERT_EQ(S_OK, SignIn(L"alice"));
    ctrl.LoadContactList();
    tree().FinishFill();
    tree().CollapseFolder(L"Team");
    ContactTreeItem *team = Row(L"Team");
    ASSERT_TRUE(team);
    ASSERT_EQ(nullptr, Row(L"Bob"));
    const std::vector<ContactTreeItem *> *items = tree().ItemsWithDN(L"CN=BOB,O=QUILLET");
    ASSERT_TRUE(items);
    ASSERT_EQ(1u, items->size());
    ContactTreeItem *bob = items->front();
    auto bobIs = [&](TQPresenceState state, const wchar_t *text) {
        return PumpPresenceUntil([&] { return bob->presence == state && Str(bob->statusText) == text; });
    };
    HWND hwnd = tree().m_hWnd;
    SendMessageW(hwnd, WM_TIMER, CContactsTree::TIMER_ANNOUNCE, 0);

    Peer peer;
    ASSERT_EQ(S_OK, peer.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, ProvUserSetAvailability(peer.user, TQPrsAvailable, L"Here", L""));
    ASSERT_TRUE(bobIs(TQPrsAvailable, L"Here"));
    EXPECT_EQ(1, tree().CountOnlineInFolder(team));
    ASSERT_EQ(1u, wb::Sounds().size());
    EXPECT_EQ(Str(g_prefsStore.GetPresenceOpenSound()), wb::Sounds()[0].sound);

    // A new status text of an online contact is no new arrival.
    ASSERT_EQ(S_OK, ProvUserSetAvailability(peer.user, TQPrsAvailable, L"Back soon", L""));
    ASSERT_TRUE(bobIs(TQPrsAvailable, L"Back soon"));
    EXPECT_EQ(1u, wb::Sounds().size());
    // Leaving is announced, and Bob's folder header, which counts him no
    // more, is painted again although his row is not shown.
    wb::Pump();
    UpdateWindow(hwnd);
    const int paints = tree().PaintCount();
    peer.SignOut();
    ASSERT_TRUE(PumpPresenceUntil([&] { return bob->presence == TQPrsOffline; }));
    ASSERT_EQ(2u, wb::Sounds().size());
    EXPECT_EQ(Str(g_prefsStore.GetPresenceCloseSound()), wb::Sounds()[1].sound);
    EXPECT_EQ(0, tree().CountOnlineInFolder(team));
    EXPECT_TRUE(wb::PumpUntil([&] { return tree().PaintCount() > paints; }, 5000));
}

TEST_F(ContactList, TypeAheadFindsRowsByTheirFirstLetters)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(LoadAliceWithFoldersOpen());
    HWND hwnd = tree().m_hWnd;
    auto caret = [&] { return tree().GetCaret() ? Str(tree().GetCaret()->name) : std::wstring(); };
    // Erin, Family, Dave, Team, Bob, Carol. Letters typed within the second
    // make one text, searched from the selected row on, in either case.
    wb::Key(hwnd, 'T');
    EXPECT_EQ(L"Team", caret());
    wb::Key(hwnd, 'E');
    EXPECT_EQ(L"Team", caret());
    wb::Key(hwnd, 'X');  // "tex" matches nothing: the selection stays
    EXPECT_EQ(L"Team", caret());
    ASSERT_TRUE(wb::FireTimer(hwnd, CContactsTree::TIMER_TYPEAHEAD));
    // A new text; one letter again starts after the selected row and wraps.
    wb::Key(hwnd, 'E');
    EXPECT_EQ(L"Erin", caret());
    ASSERT_TRUE(wb::FireTimer(hwnd, CContactsTree::TIMER_TYPEAHEAD));
    wb::Key(hwnd, 'C');
    EXPECT_EQ(L"Carol", caret());
    EXPECT_EQ(1, ctrl.GetSelectedCount());
}

TEST_F(ContactList, ReappliedSettingsKeepTheCaretRowAndCollapsedFolders)
{
    ASSERT_EQ(S_OK, SignIn(L"alice"));
    ctrl.LoadContactList();
    tree().ExpandFolder(L"Team");
    tree().CollapseFolder(L"Family");
    ASSERT_TRUE(ctrl.SelectAndShowContact(L"Team", L"CN=CAROL,O=QUILLET"));
    // F5: the collapsed folders are stored, the list read again (the first
    // row selected), and Carol selected again.
    wb::Key(tree().m_hWnd, VK_F5);
    ASSERT_TRUE(tree().GetCaret());
    EXPECT_EQ(L"Carol", Str(tree().GetCaret()->name));
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Team"));
    EXPECT_FALSE(ctrl.IsFolderExpanded(L"Family"));
    // A folder caret is found by its name.
    ASSERT_TRUE(ctrl.SelectAndShowContact(L"Family", L"cn=nobody"));
    EXPECT_EQ(L"Family", Str(tree().GetCaret()->name));
    UpdateAllContactTrees(0);
    EXPECT_EQ(L"Family", Str(tree().GetCaret()->name));
    EXPECT_FALSE(ctrl.SelectAndShowContact(L"Nowhere", L"cn=nobody"));
    // Look-ups by folder name and index: a name that matches no folder
    // counts the root folder.
    EXPECT_EQ(2, ctrl.CountFolders());
    EXPECT_EQ(2, ctrl.CountContactsInFolder(L"Team"));
    EXPECT_EQ(1, ctrl.CountContactsInFolder(L"Nowhere"));
    ASSERT_TRUE(ctrl.FindContactInFolder(L"", 0));
    EXPECT_EQ(L"Erin", Str(ctrl.FindContactInFolder(L"", 0)->name));
    EXPECT_EQ(nullptr, ctrl.FindContactInFolder(L"Nowhere", 0));
    EXPECT_EQ(nullptr, ctrl.FindContactInFolder(L"Team", 2));
    // A selected contact stays selected while its folder is closed, and
    // shows so again when it opens.
    ASSERT_TRUE(ctrl.SelectAndShowContact(L"Team", L"cn=bob,o=quillet"));
    ctrl.CollapseFolder(L"Team");
    EXPECT_EQ(0, ctrl.GetSelectedCount());
    ctrl.ExpandFolder(L"Team");
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    EXPECT_EQ(Row(L"Bob")->object, ctrl.GetSelectedContact());
    // Put back as the server first gave them.
    ctrl.CollapseFolder(L"Team");
    ctrl.SaveCollapsedFolders();
}

TEST_F(ContactList, ContactsAddedOutsideTheTreeAreMergedIn)
{
    ASSERT_EQ(S_OK, SignIn(L"alice"));
    ctrl.LoadContactList();
    tree().FinishFill();
    size_t before = tree().Items().size();
    // Bob in the root folder as well, added through the provider directly.
    CComPtr<ITQFolder> root;
    ASSERT_EQ(S_OK, ProvUserGetRootFolder(holder->GetUser(), &root));
    CComPtr<ITQContact> added;
    ASSERT_EQ(S_OK, ProvFolderCreateContact(root, L"bob", &added));
    tree().SyncFromProvider();
    EXPECT_EQ(before + 1, tree().Items().size());
    ContactTreeItem *row = tree().FindContactInFolderItem(nullptr, L"cn=bob,o=quillet");
    ASSERT_TRUE(row);
    EXPECT_EQ(nullptr, row->parent);
    // Merging again adds nothing.
    tree().SyncFromProvider();
    EXPECT_EQ(before + 1, tree().Items().size());
    EXPECT_EQ(S_OK, ProvFolderRemoveContact(root, row->object));
}

TEST_F(ContactList, BandMenuChoosesTheFilterAndOnlyTheMainListStoresIt)
{
    BenchSeams seams;
    ASSERT_EQ(S_OK, SignIn(L"alice"));
    CContactsCtrl banded;
    RECT rect = {0, 0, 200, 200};
    ASSERT_TRUE(banded.Create(host.hwnd(), rect, false, true, L"Friends"));
    banded.LoadContactList();
    RECT treeRect;
    GetWindowRect(banded.Tree().m_hWnd, &treeRect);
    EXPECT_EQ(200 - CContactsCtrl::BAND_HEIGHT, treeRect.bottom - treeRect.top);
    UpdateWindow(banded.m_hWnd);
    wb::SavePng(wb::CaptureWindow(banded.m_hWnd), wb::ScreenshotDir() + "/contactlist-band.png");

    // A click on the band opens the view menu with "all" checked; the
    // online choice filters.
    wb::SetMenuAnswer(ID_FILTER_ONLINE);
    wb::Click(banded.m_hWnd, 50, 10);
    ASSERT_EQ(1u, wb::PopupMenus().size());
    const wb::PopupRecord &menu = wb::PopupMenus()[0];
    for (size_t i = 0; i < menu.ids.size(); ++i) {
        if (menu.ids[i] == ID_FILTER_ALL) {
            EXPECT_TRUE(menu.states[i] & MFS_CHECKED);
        }
    }
    ASSERT_TRUE(wb::PumpUntil([&] { return banded.GetFilterMode() == 1; }, 5000));
    // The click that closed the menu does not open it again; after the
    // double-click time it does.
    wb::Click(banded.m_hWnd, 50, 10);
    EXPECT_EQ(1u, wb::PopupMenus().size());
    ASSERT_TRUE(wb::FireTimer(banded.m_hWnd, CContactsCtrl::TIMER_MENU_CLOSED));
    wb::SetMenuAnswer(0);
    wb::Click(banded.m_hWnd, 50, 10);
    EXPECT_EQ(2u, wb::PopupMenus().size());

    // The main list keeps its filter in the settings; another list never.
    int stored = g_prefsStore.GetFilter();
    banded.SetFilter(stored ? 0 : 1);
    EXPECT_EQ(stored, g_prefsStore.GetFilter());
    ctrl.SetFilter(stored ? 0 : 1);
    EXPECT_EQ(stored ? 0 : 1, g_prefsStore.GetFilter());
    ctrl.SetFilter(stored);
    EXPECT_EQ(stored, g_prefsStore.GetFilter());
    banded.DestroyWindow();
}

TEST_F(ContactList, PickerRowsStayStaleAfterSignOutWhileTheMainListEmpties)
{
    ASSERT_EQ(S_OK, SignIn(L"alice"));
    ctrl.LoadContactList();
    CContactsCtrl picker;
    RECT rect = {0, 0, 200, 200};
    ASSERT_TRUE(picker.Create(host.hwnd(), rect, false));
    picker.SetPickerMode();
    EXPECT_FALSE(picker.Tree().IsContextMenuEnabled());
    ContactTreeItem *erin = Row(L"Erin");
    ASSERT_TRUE(erin);
    ASSERT_TRUE(picker.AddContactObject(erin->object));
    ASSERT_EQ(1u, picker.Tree().Rows().size());
    EXPECT_EQ(1, picker.GetSelectedCount());  // the only row is selected
    EXPECT_EQ(erin->object, picker.GetSelectedContact());
    // An invited participant shows the invitation's text.
    picker.SetContactInvited(erin->object, true);
    EXPECT_EQ(Str(LoadResString(IDS_INVITED)), Str(picker.Tree().Rows()[0]->statusText));
    EXPECT_EQ(L"(" + Str(LoadResString(IDS_INVITED)) + L")", Str(picker.Tree().Rows()[0]->suffix));
    picker.SetContactInvited(erin->object, false);
    // A picker list is not reloaded from the contact list.
    ReloadAllContactTrees();
    ASSERT_EQ(1u, picker.Tree().Rows().size());

    RefreshAllContactTrees();
    EXPECT_TRUE(ctrl.IsEmpty());
    ASSERT_EQ(1u, picker.Tree().Rows().size());
    ContactTreeItem *row = picker.Tree().Rows()[0];
    EXPECT_TRUE(row->IsStale());
    EXPECT_EQ(TQPrsUnknown, row->presence);
    EXPECT_EQ(L"Erin", Str(row->name));
    EXPECT_TRUE(picker.RemoveContactRow(row->object));
    EXPECT_TRUE(picker.IsEmpty());
    picker.DestroyWindow();
}

TEST(ContactTip, TextsOfRows)
{
    struct Case {
        int kind;
        const wchar_t *name;
        TQPresenceState presence;
        const wchar_t *status;
        std::wstring want;
    } cases[] = {
        {ContactTreeItem::KIND_FOLDER, L"Friends", TQPrsOffline, L"", L"Friends"},
        {ContactTreeItem::KIND_CONTACT, L"Ann", TQPrsOffline, L"", L"Ann - " + Str(LoadResString(IDS_PRESENCE_OFFLINE))},
        {ContactTreeItem::KIND_CONTACT, L"Ann", TQPrsInvalid, L"", L"Ann - " + Str(LoadResString(IDS_PRESENCE_INVALID))},
        {ContactTreeItem::KIND_CONTACT, L"Ann", TQPrsAway, L"", L"Ann"},
        {ContactTreeItem::KIND_CONTACT, L"Ann", TQPrsBusy, L"Lunch", L"Ann - Lunch"},
        {ContactTreeItem::KIND_FOLDER, L"", TQPrsOffline, L"", L" "},
    };
    for (const Case &c : cases) {
        ContactTreeItem row;
        row.kind = c.kind;
        row.name = c.name;
        row.presence = c.presence;
        row.statusText = c.status;
        EXPECT_EQ(c.want, Str(CContactTip::TextForRow(&row))) << c.name << " " << c.presence;
    }
}

TEST(ContactTree, RightsFramesOfParticipants)
{
    struct Case {
        long rights;
        int frame;
    } cases[] = {{0x10 | 0x08, 1}, {0x08 | 0x02, 0}, {0x02 | 0x01, 3}, {0x01, 2}, {0, 3}, {0x04, 3}};
    for (const Case &c : cases) {
        ContactTreeItem item;
        item.rights = c.rights;
        EXPECT_EQ(c.frame, CContactsTree::RightsImageFrame(&item)) << c.rights;
    }
}

// Rows sort by name keys made once per name: every pair orders as the
// locale's comparison does, and a renamed row is keyed afresh.
TEST(ContactTree, NameKeysOrderRowsAsTheLocaleDoes)
{
    const wchar_t *names[] = {L"alice", L"Alice", L"\u00C4lice", L"al-ice", L"al ice", L"Bob", L"bob2", L"bob10",
                              L"", L"Zo\u00EB", L"zoe", L"O'Neil", L"Oneil", L"\u00E9mile", L"Emile", L"Zed",
                              L"\u4E2D\u6587", L"123", L"_x", L"a\u0301"};
    std::vector<ContactTreeItem> items(ARRAYSIZE(names));
    for (size_t i = 0; i < items.size(); ++i)
        items[i].name = names[i];
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = 0; j < items.size(); ++j) {
            EXPECT_EQ(*names[i] == 0, items[i].NameKey().empty()) << i;
            EXPECT_EQ(sign(lstrcmpW(names[i], names[j])), sign(items[i].CompareName(items[j]))) << i << " " << j;
        }
    const std::string before = items[5].NameKey();
    items[5].SetName(L"Aaron");
    EXPECT_NE(before, items[5].NameKey());
    EXPECT_LT(items[5].CompareName(items[0]), 0);
}

// Over the fake provider: what cannot be read is skipped, and copies of
// rows hold their folder for as long as they live.
TEST(ContactListFake, UnreadableEntriesAreSkippedAndCopiesHoldTheirFolder)
{
    HolderWorld world;
    wb::Host host(300, 300, L"Contacts");
    CContactsCtrl ctrl;
    RECT rect = {0, 0, 300, 300};
    ASSERT_TRUE(ctrl.Create(host.hwnd(), rect, true));
    FakeScript &script = world.script;
    CComPtr<ITQFolder> root = script.Make<ITQFolder>(L"root");
    CComPtr<ITQContact> ann = script.Make<ITQContact>(L"ann");
    script.Always(kUserTag, "GetRootFolder", FakeReply().Out(0, ObjectValue(root)));
    script.Always(L"root", "GetContactCount", FakeReply().Out(0, 2L));
    script.Once(L"root", "GetContact", FakeReply(E_FAIL));
    script.Once(L"root", "GetContact", FakeReply().Out(1, ObjectValue(ann)));
    script.Always(L"root", "GetFolderCount", FakeReply().Out(0, 1L));
    script.Always(L"root", "GetFolder", FakeReply(E_FAIL));
    script.Always(L"ann", "GetDisplayName", FakeReply().Out(0, L"Ann"));
    script.Always(L"ann", "GetDN", FakeReply().Out(0, L"cn=ann,o=q"));
    script.Always(L"ann", "GetAvailability", FakeReply().Out(0, static_cast<long>(TQPrsAvailable)));

    ctrl.LoadContactList();
    ASSERT_EQ(1u, ctrl.Tree().Rows().size());
    ContactTreeItem *row = ctrl.Tree().Rows()[0];
    EXPECT_EQ(L"Ann", std::wstring(ItemText(row->name)));
    EXPECT_EQ(TQPrsAvailable, row->presence);

    const ULONG held = Refs(root);
    {
        ContactItemList copies;
        ASSERT_EQ(0, copies.AddItemCopy(row));
        EXPECT_EQ(held + 1, Refs(root));
        // The list goes away under the copy; its folder stays alive.
        ctrl.Clear();
        EXPECT_EQ(L"cn=ann,o=q", std::wstring(ItemText(static_cast<ContactTreeItem *>(copies.GetAt(0))->dn)));
    }
    // The tree released its reference on clearing, the copy on its way out.
    EXPECT_EQ(held - 1, Refs(root));
    ctrl.DestroyWindow();
}

// Over the fake provider: a load reads what placing and drawing a row
// needs; an offline contact's text waits for the tooltip and the sequence
// numbers for the arrangement order.
TEST(ContactListFake, LoadLeavesOfflineTextsAndSequencesForLater)
{
    HolderWorld world;
    wb::Host host(300, 300, L"Contacts");
    CContactsCtrl ctrl;
    RECT rect = {0, 0, 300, 300};
    ASSERT_TRUE(ctrl.Create(host.hwnd(), rect, true));
    FakeScript &script = world.script;
    CComPtr<ITQFolder> root = script.Make<ITQFolder>(L"root");
    script.Always(kUserTag, "GetRootFolder", FakeReply().Out(0, ObjectValue(root)));
    script.Always(L"root", "GetFolderCount", FakeReply().Out(0, 0L));
    struct Person {
        const wchar_t *tag;
        TQPresenceState presence;
        long sequence;
    } people[] = {{L"ann", TQPrsAvailable, 2}, {L"bob", TQPrsOffline, 1}};
    std::vector<CComPtr<ITQContact>> contacts;
    script.Always(L"root", "GetContactCount", FakeReply().Out(0, 2L));
    for (const Person &p : people) {
        contacts.push_back(script.Make<ITQContact>(p.tag));
        script.Once(L"root", "GetContact", FakeReply().Out(1, ObjectValue(contacts.back())));
        script.Always(p.tag, "GetDisplayName", FakeReply().Out(0, p.tag));
        script.Always(p.tag, "GetDN", FakeReply().Out(0, (std::wstring(L"cn=") + p.tag).c_str()));
        script.Always(p.tag, "GetAvailability", FakeReply().Out(0, static_cast<long>(p.presence)));
        script.Always(p.tag, "GetAvailabilityText", FakeReply().Out(0, p.presence == TQPrsOffline ? L"Gone" : L"Here"));
        script.Always(p.tag, "GetSequence", FakeReply().Out(0, p.sequence));
    }

    ctrl.LoadContactList();
    EXPECT_FALSE(ctrl.Tree().IsFilling());
    std::vector<std::wstring> names;
    for (ContactTreeItem *row : ctrl.Tree().Rows())
        names.push_back(ItemText(row->name));
    EXPECT_EQ((std::vector<std::wstring>{L"ann", L"bob"}), names);  // by presence
    EXPECT_EQ(1u, script.CountCalls(L"ann", "GetAvailabilityText"));
    EXPECT_EQ(0u, script.CountCalls(L"bob", "GetAvailabilityText"));
    EXPECT_EQ(0u, script.CountCalls(L"ann", "GetSequence") + script.CountCalls(L"bob", "GetSequence"));

    // The tooltip reads the offline text once; a copy carries it too.
    ContactTreeItem *bob = ctrl.Tree().Rows()[1];
    EXPECT_EQ(L"bob - Gone", std::wstring(ItemText(CContactTip::TextForRow(bob))));
    EXPECT_EQ(L"bob - Gone", std::wstring(ItemText(CContactTip::TextForRow(bob))));
    EXPECT_EQ(1u, script.CountCalls(L"bob", "GetAvailabilityText"));

    // The arrangement order reads each sequence number once.
    ctrl.SetSort(0);
    names.clear();
    for (ContactTreeItem *row : ctrl.Tree().Rows())
        names.push_back(ItemText(row->name));
    EXPECT_EQ((std::vector<std::wstring>{L"bob", L"ann"}), names);
    ctrl.SetSort(1);
    ctrl.SetSort(0);
    EXPECT_EQ(1u, script.CountCalls(L"bob", "GetSequence"));
    ctrl.DestroyWindow();
}

// Over the fake provider: the offline question before a conversation or
// meeting, and e-mail to the chosen contacts.
TEST(ContactListFake, OfflineContactsAreAskedAboutAndEmailJoinsAddresses)
{
    HolderWorld world;
    BenchSeams seams;
    FakeScript &script = world.script;
    auto person = [&](const wchar_t *tag, TQPresenceState presence, const wchar_t *mail) {
        CComPtr<ITQContact> contact = script.Make<ITQContact>(tag);
        script.Always(tag, "GetDisplayName", FakeReply().Out(0, tag));
        script.Always(tag, "GetDN", FakeReply().Out(0, (std::wstring(L"cn=") + tag).c_str()));
        script.Always(tag, "GetAvailability", FakeReply().Out(0, static_cast<long>(presence)));
        script.Always(tag, "GetEMailAddress", FakeReply().Out(0, mail));
        return contact;
    };
    CComPtr<ITQContact> ann = person(L"ann", TQPrsAvailable, L"ann@q");
    CComPtr<ITQContact> bob = person(L"bob", TQPrsOffline, L"");
    CComPtr<ITQContact> cid = person(L"cid", TQPrsUnknown, L"cid@q");
    CComPtr<ITQContact> eve = person(L"eve", TQPrsAvailable, L"eve@q?attach=c:\\x&cc=m@q,z@q \u00e9");

    // No offline contact: no question.
    ContactItemList one;
    one.AddContact(ann);
    wb::AnswerBoxes(IDNO);
    EXPECT_TRUE(ConfirmOfflineContacts(one, false));
    EXPECT_TRUE(wb::Boxes().empty());
    // Two of three offline: their names on lines of their own; No refuses,
    // Yes goes on with the online one.
    ContactItemList three;
    for (ITQContact *c : {bob.p, ann.p, cid.p})
        three.AddContact(c);
    EXPECT_FALSE(ConfirmOfflineContacts(three, false));
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Str(LoadResString(IDS_OFFLINE_SOME)) + L"bob\r\ncid" + Str(LoadResString(IDS_OFFLINE_ASK)),
              wb::Boxes()[0].text);
    wb::AnswerBoxes(IDYES);
    EXPECT_TRUE(ConfirmOfflineContacts(three, true));
    EXPECT_EQ(Str(LoadResString(IDS_MEETING_OFFLINE_SOME)) + L"bob\r\ncid" +
                  Str(LoadResString(IDS_MEETING_OFFLINE_ASK)),
              wb::Boxes()[1].text);
    RemoveOfflineContacts(three);
    ASSERT_EQ(1, three.GetCount());
    EXPECT_EQ(ann.p, three.GetObjectAt(0));
    // All offline: the message alone, and no.
    ContactItemList gone;
    gone.AddContact(bob);
    EXPECT_FALSE(ConfirmOfflineContacts(gone, false));
    EXPECT_EQ(Str(LoadResString(IDS_OFFLINE_ALL)), wb::Boxes()[2].text);
    wb::StopAnsweringBoxes();

    // A first contact without an address still gives its comma.
    ContactItemList mail;
    for (ITQContact *c : {bob.p, ann.p, cid.p})
        mail.AddContact(c);
    EXPECT_TRUE(EmailContacts(mail));
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    EXPECT_EQ(L"mailto:,ann@q,cid@q", wb::ShellLaunches()[0].file);
    ContactItemList none;
    EXPECT_FALSE(EmailContacts(none));
    EXPECT_EQ(1u, wb::ShellLaunches().size());
    // An address from the server adds no parameter and no further address.
    ContactItemList hostile;
    hostile.AddContact(eve);
    EXPECT_TRUE(EmailContacts(hostile));
    ASSERT_EQ(2u, wb::ShellLaunches().size());
    EXPECT_EQ(L"mailto:eve@q%3Fattach=c%3A%5Cx%26cc=m@q%2Cz@q%20%C3%A9", wb::ShellLaunches()[1].file);
}

// The sign-in re-applies fonts and colours right after loading: the fill
// that has just begun goes on from where it is instead of starting over.
TEST_F(ContactList, ReapplyingTheSettingsDuringTheFillKeepsWhatWasRead)
{
    ASSERT_EQ(S_OK, SignIn(L"bulk"));
    // The load reads the first few contacts only, so the fill surely runs.
    tree().SetFirstSliceBudget(0);
    ctrl.LoadContactList();
    tree().ExpandFolder(L"Contacts");
    ASSERT_TRUE(tree().IsFilling());
    ASSERT_FALSE(tree().Items().empty());
    // A mark on the items read so far, which a reload would replace.
    const std::vector<ContactTreeItem *> read = tree().Items();
    for (ContactTreeItem *item : read)
        item->stale = 7;
    ctrl.ApplyFontToAllContactTrees();
    ASSERT_GE(tree().Items().size(), read.size());
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(7, tree().Items()[i]->stale) << i;
    ASSERT_TRUE(wb::PumpUntil([&] { return !tree().IsFilling(); }, 120000));
    EXPECT_EQ(5001u, tree().Rows().size());
}

// Filling and painting a 5,000-contact list after a sign-in, and a storm
// of 1,000 presence changes on it: times reported, not asserted. The
// engine's own sign-in is measured in the same run as the yardstick.
TEST_F(ContactList, BenchFillPaintAndPresenceStormOnFiveThousandContacts)
{
    BenchSeams seams;
    auto now = [] { return std::chrono::steady_clock::now(); };
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    // The folder open, as the user left it at the last sign-out.
    ASSERT_EQ(S_OK, SignIn(L"bulk"));
    ctrl.LoadContactList();
    tree().ExpandFolder(L"Contacts");
    ctrl.SaveCollapsedFolders();
    ProvUserLogout(holder->GetUser());
    holder->ReleaseUser();
    ctrl.Clear();

    auto t0 = now();
    ASSERT_EQ(S_OK, SignIn(L"bulk"));
    auto t1 = now();
    // What the user sees first: the list with its folder open on the first
    // page, painted.
    ctrl.LoadContactList();
    HWND hwnd = tree().m_hWnd;
    UpdateWindow(hwnd);
    auto t2 = now();
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Contacts"));
    EXPECT_GE(tree().Rows().size(), static_cast<size_t>(tree().PageRows()));
    // The rest arrives in slices while messages are pumped.
    ASSERT_TRUE(wb::PumpUntil([&] { return !tree().IsFilling(); }, 120000));
    auto t3 = now();
    ASSERT_EQ(5001u, tree().Rows().size());
    SendMessageW(hwnd, WM_VSCROLL, SB_THUMBPOSITION | (2500 << 16), 0);
    EXPECT_EQ(2500, tree().GetTopIndex());
    // One wheel notch moves three rows, whatever its distance.
    SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA * 2)), 0);
    EXPECT_EQ(2503, tree().GetTopIndex());
    SendMessageW(hwnd, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(0, tree().GetTopIndex());
    SendMessageW(hwnd, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(0, tree().GetTopIndex());
    SendMessageW(hwnd, WM_VSCROLL, SB_THUMBPOSITION | (2500 << 16), 0);
    auto t4 = now();
    for (int i = 0; i < 20; ++i) {
        SendMessageW(hwnd, WM_VSCROLL, SB_PAGEDOWN, 0);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    auto t5 = now();
    SendMessageW(hwnd, WM_VSCROLL, SB_THUMBPOSITION | (2500 << 16), 0);
    UpdateWindow(hwnd);
    wb::SavePng(wb::CaptureWindow(host.hwnd()), wb::ScreenshotDir() + "/contactlist-5000.png");

    // The storm: 250 contacts spread over the list each become Available,
    // Busy, Away and Offline, pushed by the server as fast as it can while
    // the GUI thread handles them as the main window does, with the
    // announcements on. Measured: the time the GUI thread spends on
    // messages (the lists' handling, painting, timers) until the last
    // change is shown.
    SendMessageW(hwnd, WM_VSCROLL, SB_TOP, 0);
    SendMessageW(hwnd, WM_TIMER, CContactsTree::TIMER_ANNOUNCE, 0);
    const int kContacts = 250, kRounds = 4, kChanges = kContacts * kRounds;
    const int statuses[kRounds] = {2, 3, 4, 1};
    int handled = 0;
    double inLists = 0;
    wb::Host stormWindow{10, 10, L"storm"};
    stormWindow.onMessage = [&](UINT message, WPARAM, LPARAM lParam, LRESULT *result) {
        if (message < WM_PROV_AUTOREPLY || message > WM_PROV_FILEPROGRESS)
            return false;
        ProviderEventRecordPtr record = TakeProviderEventRecord(lParam);
        if (message == WM_PROV_PRESENCE && record && record->contact) {
            auto a = now();
            UpdatePresenceInAllTrees(record->contact);
            inLists += ms(a, now());
            ++handled;
        }
        *result = 0;
        return true;
    };
    ASSERT_TRUE(holder->Advise(stormWindow.hwnd()));
    TestServerControl control;
    ASSERT_TRUE(control.Connect(controlPort));
    const int session = control.NewestSession();
    ASSERT_NE(0, session);
    std::thread pusher([&] {
        TestServerControl push;
        if (!push.Connect(controlPort))
            return;
        for (int r = 0; r < kRounds; ++r)
            for (int j = 0; j < kContacts; ++j)
                push.Send("push " + std::to_string(session) +
                          " [{\"tag\":6012,\"type\":8,\"value\":103},{\"tag\":6021,\"type\":10,\"text\":\"cn=contact" +
                          std::to_string(1 + 20 * j) + ",o=quillet\"},{\"tag\":6014,\"type\":6,\"value\":" +
                          std::to_string(statuses[r]) +
                          "},{\"tag\":152,\"type\":10,\"text\":\"\"},{\"tag\":214,\"type\":8,\"value\":0}]");
    });
    double busy = 0;
    auto stormStart = now();
    while (handled < kChanges && ms(stormStart, now()) < 120000) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            continue;
        }
        auto a = now();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        busy += ms(a, now());
    }
    auto a = now();
    UpdateWindow(hwnd);
    busy += ms(a, now());
    pusher.join();
    EXPECT_EQ(kChanges, handled);
    // Every contact of the storm ended offline, in its place.
    ContactTreeItem *last = Row(L"Contact 4981");
    ASSERT_TRUE(last);
    EXPECT_EQ(TQPrsOffline, last->presence);
    EXPECT_EQ(L"Contacts", Str(tree().Rows()[0]->name));
    std::printf("[bench] engine sign-in %.0f ms; after it: first page shown %.0f ms, all 5000 contacts filled "
                "%.0f ms (goals 100 and 300 ms); page scroll and paint %.1f ms\n",
                ms(t0, t1), ms(t1, t2), ms(t1, t3), ms(t4, t5) / 20);
    std::printf("[bench] storm of %d presence changes on 5000 contacts: GUI thread busy %.0f ms (goal under 1000 "
                "ms), of which the lists %.0f ms, %.2f ms a change\n",
                kChanges, busy, inLists, inLists / kChanges);
}

} // namespace
