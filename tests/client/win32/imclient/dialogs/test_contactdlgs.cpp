// The invalid-contacts dialog over the fake provider (the test server
// knows no invalid contacts): its rows and folders, the removals on OK,
// one refused removal among them, and nothing while nobody is signed in.
#include <gtest/gtest.h>

#include <commctrl.h>

#include "dialogs/contactdlgs.h"
#include "support/dialogshot.h"
#include "support/provtest.h"

namespace {

// Three contacts for the three cases of a folder: Dave in an ordinary one, Zed in the root, Loose
// in none. The dialog keeps pointers to these items, so Rows must be declared before it and
// outlive it.
struct Rows {
    explicit Rows(HolderWorld &world)
    {
        family = world.script.Make<ITQFolder>(L"family");
        root = world.script.Make<ITQFolder>(L"root");
        // The root gets no name here, since the dialog is not to show one for it.
        world.script.Always(L"family", "GetIsRoot", FakeReply().Out(0, 0L));
        world.script.Always(L"family", "GetName", FakeReply().Out(0, _bstr_t(L"Family")));
        world.script.Always(L"root", "GetIsRoot", FakeReply().Out(0, 1L));
        const wchar_t *names[] = {L"Dave", L"Zed", L"Loose"};
        ITQFolder *folders[] = {family, root, nullptr};
        // Each contact's script name is made from its own, as in contact-Dave; the three arrays
        // run in step by index.
        for (int i = 0; i < 3; i++) {
            contacts[i] = world.script.Make<ITQContact>(std::wstring(L"contact-") + names[i]);
            items[i].name = names[i];
            items[i].kind = ContactTreeItem::KIND_CONTACT;
            items[i].folder = folders[i];
            items[i].SetObject(contacts[i]);
        }
    }
    ~Rows()
    {
        for (ContactTreeItem &item : items)
            item.Destroy();
    }
    CComPtr<ITQFolder> family, root;
    CComPtr<ITQContact> contacts[3];
    ContactTreeItem items[3];
};

// Reads the name and folder columns of each row; texts longer than 63 characters would be cut.
std::vector<std::vector<std::wstring>> ListRows(HWND list)
{
    std::vector<std::vector<std::wstring>> rows;
    for (int i = 0; i < ListView_GetItemCount(list); i++) {
        wchar_t name[64] = L"", folder[64] = L"";
        ListView_GetItemText(list, i, 0, name, 64);
        ListView_GetItemText(list, i, 1, folder, 64);
        rows.push_back({name, folder});
    }
    return rows;
}

// Dave's folder refuses with E_FAIL and Zed's accepts, in that order, so the call on the root
// shows that the refusal did not stop the loop. Loose has no folder to be removed from.
TEST(BadContacts, OkRemovesEachFromItsFolderAndGoesOnAfterARefusal)
{
    HolderWorld world;
    Rows rows(world);
    world.script.Always(L"family", "RemoveContact", FakeReply(E_FAIL));
    world.script.Always(L"root", "RemoveContact", FakeReply(S_OK));
    wb::Host owner(200, 150, L"owner");
    CBadContactsDlg dialog;
    for (ContactTreeItem &item : rows.items)
        dialog.Rows().push_back(&item);
    std::vector<std::vector<std::wstring>> shown;
    // Runs inside DoModal, while the window exists; afterwards the list could no longer be read.
    // It holds references to locals, so it is taken away again after the dialog.
    wb::SetDialogHandler([&](HWND d) {
        shown = ListRows(GetDlgItem(d, IDC_BAD_CONTACT_LIST));
        EXPECT_TRUE(ShotDialog(d, "bad-contacts"));
        return IDOK;
    });
    EXPECT_EQ(IDOK, dialog.DoModal(owner.hwnd()));
    wb::SetDialogHandler(nullptr);
    EXPECT_EQ((std::vector<std::vector<std::wstring>>{{L"Dave", L"Family"}, {L"Zed", L""}, {L"Loose", L""}}), shown)
        << "the root folder's name is not shown";
    ASSERT_EQ(1u, world.script.CountCalls(L"family", "RemoveContact"));
    ASSERT_EQ(1u, world.script.CountCalls(L"root", "RemoveContact")) << "after the refusal, the next";
    // The removal must name Zed's own contact, which is index 1.
    EXPECT_EQ((const void *)rows.contacts[1].p, world.script.Calls(L"root").back().args.at(0).ptr);
    size_t messages = 0;
    // Counts only the records marked as message boxes.
    for (const wb::BoxRecord &b : wb::Boxes())
        messages += b.messageBox;
    EXPECT_EQ(1u, messages) << "the refusal shown by the error hook";
}

TEST(BadContacts, WhileNobodyIsSignedInThereAreNoRowsAndOkDoesNothing)
{
    HolderWorld world(false);
    Rows rows(world);
    wb::Host owner(200, 150, L"owner");
    CBadContactsDlg dialog;
    dialog.Rows().push_back(&rows.items[0]);
    // Both start with values the test does not expect, so the results can only come from the
    // handler.
    bool stayed = false;
    int count = 9;
    wb::SetDialogHandler([&](HWND d) {
        ShowWindow(d, SW_SHOWNA);
        count = ListView_GetItemCount(GetDlgItem(d, IDC_BAD_CONTACT_LIST));
        // SendMessageW returns after the dialog has handled OK, so the next line sees whether that
        // closed it. The window was shown above because IsWindowVisible would be false for an open
        // but hidden one too.
        SendMessageW(d, WM_COMMAND, IDOK, 0);
        stayed = IsWindowVisible(d) != FALSE;
        return IDCANCEL;
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal(owner.hwnd()));
    wb::SetDialogHandler(nullptr);
    EXPECT_EQ(0, count);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(0u, world.script.CountCalls(L"family", "RemoveContact"));
}

} // namespace
