// The contact tree's behaviour on the real stack (broker, provider, engine,
// test server with contactlive-users.json): selection by mouse and keys,
// the context menu as the mode, selection and rights make it and what each
// of its items does, the edits with the in-place rename and the question
// before a folder with contacts goes, refused edits, dragging rows and
// dropping cards and ".vcf" files. The server's list is checked by a second
// sign-in.
#include "support/contactlive.h"

#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "contacts/contactdnd.h"
#include "contacts/contactlinks.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "support/srvcontrol.h"

namespace {

// The thread's keyboard state with these keys held, for the scope.
class HeldKeys {
public:
    explicit HeldKeys(std::initializer_list<int> keys)
    {
        GetKeyboardState(m_saved);
        BYTE state[256];
        memcpy(state, m_saved, sizeof state);
        for (int key : keys)
            state[key] = 0x80;
        SetKeyboardState(state);
    }
    ~HeldKeys() { SetKeyboardState(m_saved); }

private:
    BYTE m_saved[256];
};

// One tracked popup menu, as the bench recorded it.
struct MenuView {
    const wb::PopupRecord *record;
    int At(UINT id) const
    {
        for (size_t i = 0; i < record->ids.size(); ++i)
            if (record->ids[i] == id)
                return static_cast<int>(i);
        return -1;
    }
    bool Has(UINT id) const { return At(id) >= 0; }
    bool Greyed(UINT id) const { return Has(id) && (record->states[At(id)] & MFS_GRAYED); }
    bool Enabled(UINT id) const { return Has(id) && !(record->states[At(id)] & MFS_GRAYED); }
    bool Default(UINT id) const { return Has(id) && (record->states[At(id)] & MFS_DEFAULT); }
    bool Checked(UINT id) const { return Has(id) && (record->states[At(id)] & MFS_CHECKED); }
};

// A conversation window for a participants list: what the list asked.
struct FakeHost : ParticipantsHost {
    std::vector<std::wstring> calls;
    bool broadcast = false;
    bool IsBroadcast() override { return broadcast; }
    ITQConference *Conference() override { return nullptr; }
    void Log(const wchar_t *what, ITQContact *c) { calls.push_back(std::wstring(what) + L" " + Str(ProvContactGetDN(c))); }
    void IgnoreParticipant(ITQContact *c, bool ignore) override { Log(ignore ? L"ignore" : L"unignore", c); }
    void RemoveFromConference(ITQContact *c) override { Log(L"remove-from-conference", c); }
    void RemoveParticipant(ITQContact *c) override { Log(L"remove", c); }
    void AddParticipant(ITQContact *c) override { Log(L"add", c); }
    void Invite(ITQContact *c, const wchar_t *) override { Log(L"invite", c); }
    void UpdateTitle() override { calls.push_back(L"title"); }
};

// Plug-in actions for the menu: `count` of them, each for contacts.
struct FakePlugins : ContactMenuPlugins {
    int count = 0;
    int tableSize = -1;
    std::vector<int> invoked;
    int CountActions(bool folders) override { return folders ? 0 : count; }
    void AddItems(HMENU menu, bool, int n, UINT first) override
    {
        tableSize = n;
        for (int i = 0; i < n; ++i)
            AppendMenuW(menu, MF_STRING, first + i, (L"Action " + std::to_wstring(i)).c_str());
    }
    void UpdateEnabled(HMENU) override {}
    void Invoke(int index, HWND) override { invoked.push_back(index); }
};

// Data from another program: the given formats, each a block of bytes.
class ForeignData : public IDataObject {
public:
    std::map<CLIPFORMAT, std::string> blocks;
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
            *out = static_cast<IDataObject *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetData(FORMATETC *f, STGMEDIUM *medium) override
    {
        auto at = blocks.find(f->cfFormat);
        if (at == blocks.end())
            return DV_E_FORMATETC;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, at->second.size());
        memcpy(GlobalLock(memory), at->second.data(), at->second.size());
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC *f) override { return blocks.count(f->cfFormat) ? S_OK : S_FALSE; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC **) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
    ULONG refs = 1;
};

// A file list (CF_HDROP) of wide names.
std::string FileList(const std::vector<std::wstring> &names)
{
    std::string block(sizeof(DROPFILES), '\0');
    DROPFILES header = {};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    memcpy(&block[0], &header, sizeof header);
    for (const std::wstring &name : names)
        block.append(reinterpret_cast<const char *>(name.c_str()), (name.size() + 1) * sizeof(wchar_t));
    block.append(2, '\0');
    return block;
}

// The drag loop of the bench: what the case does while the data is dragged.
std::function<HRESULT(IDataObject *, DWORD *)> g_dragScript;
HRESULT WINAPI ScriptedDrag(IDataObject *data, IDropSource *, DWORD, DWORD *effect)
{
    *effect = DROPEFFECT_NONE;
    return g_dragScript ? g_dragScript(data, effect) : DRAGDROP_S_CANCEL;
}

class ContactEdit : public LiveContacts {
protected:
    void SetUp() override
    {
        LiveContacts::SetUp();
        g_contactDoDragDrop = ScriptedDrag;
    }
    void TearDown() override
    {
        g_dragScript = nullptr;
        g_contactDoDragDrop = ::DoDragDrop;
        g_contactMenuPlugins = nullptr;
        LiveContacts::TearDown();
    }
    // The menu of the current selection, dismissed.
    MenuView OpenMenu(CContactsCtrl &list)
    {
        wb::SetMenuAnswer(0);
        size_t before = wb::PopupMenus().size();
        list.Tree().ShowContextMenu(-1, -1);
        EXPECT_EQ(before + 1, wb::PopupMenus().size());
        return {&wb::PopupMenus().back()};
    }
    // Runs a rename: once the edit is up, `type` acts on it.
    void Rename(const std::function<void(HWND edit)> &type)
    {
        const UINT go = WM_APP + 7;
        host.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT *result) {
            if (msg != go)
                return false;
            type(tree().RenameEdit().m_hWnd);
            *result = 0;
            return true;
        };
        PostMessageW(host.hwnd(), go, 0, 0);
        ctrl.RenameSelected();
        host.onMessage = nullptr;
    }
    std::string ServerLog()
    {
        TestServerControl control;
        return control.Connect(controlPort) ? control.Send("log") : std::string();
    }
    static int Count(const std::string &text, const std::string &what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(ContactEdit, SelectionByMouseAndKeys)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"ann"));
    HWND hwnd = tree().m_hWnd;
    auto caret = [&] { return tree().GetCaret() ? Str(tree().GetCaret()->name) : std::wstring(); };
    // Erin, Home, Dave, Work, Bob, Carol: root contacts, then each folder
    // by name with its contacts.
    ASSERT_EQ((std::vector<std::wstring>{L"Erin", L"Home", L"Dave", L"Work", L"Bob", L"Carol"}), RowNames());

    // A click selects a row alone and tells the parent.
    host.clear();
    POINT bob = RowPoint(L"Bob");
    wb::Click(hwnd, bob.x, bob.y);
    EXPECT_EQ(L"Bob", caret());
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    ASSERT_FALSE(host.codes().empty());
    EXPECT_EQ(static_cast<int>(TVN_SELCHANGEDW), host.codes().back());
    // Empty space below the rows keeps the selection.
    RECT client;
    GetClientRect(hwnd, &client);
    wb::Click(hwnd, 60, client.bottom - 3);
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    // Ctrl adds; Shift selects the range from the clicked row to the caret,
    // which stays, and the clicked row becomes the anchor.
    POINT dave = RowPoint(L"Dave");
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(dave.x, dave.y));
    SendMessageW(hwnd, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(dave.x, dave.y));
    EXPECT_EQ(2, ctrl.GetSelectedCount());
    EXPECT_EQ(L"Dave", caret());
    POINT erin = RowPoint(L"Erin");
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(erin.x, erin.y));
    SendMessageW(hwnd, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(erin.x, erin.y));
    EXPECT_EQ(3, ctrl.GetSelectedCount());  // Erin, Home, Dave
    EXPECT_FALSE(Row(L"Bob")->selected);
    EXPECT_EQ(L"Dave", caret());
    EXPECT_EQ(L"Erin", Str(tree().GetAnchor()->name));

    // Pressing on one row of several and letting go leaves it alone; moving
    // three pixels down with the button held drags them all.
    wb::Click(hwnd, bob.x, bob.y);
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    EXPECT_EQ(L"Bob", caret());
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(dave.x, dave.y));
    SendMessageW(hwnd, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(dave.x, dave.y));
    int dragged = 0;
    g_dragScript = [&](IDataObject *data, DWORD *) {
        dragged = CContactDataObject::FromDataObject(data)->Count();
        return DRAGDROP_S_CANCEL;
    };
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bob.x, bob.y));
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(bob.x, bob.y + 2));
    EXPECT_EQ(0, dragged);
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(bob.x, bob.y + 3));
    EXPECT_EQ(2, dragged);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(bob.x, bob.y + 3));
    EXPECT_EQ(2, ctrl.GetSelectedCount());

    // A folder header: a click on its text toggles nothing, a click on the
    // expander does, and so does a double click anywhere on it.
    POINT work = RowPoint(L"Work");
    wb::Click(hwnd, work.x, work.y);
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Work"));
    POINT expander = RowPoint(L"Work", 15);
    wb::Click(hwnd, expander.x, expander.y);
    EXPECT_FALSE(ctrl.IsFolderExpanded(L"Work"));
    work = RowPoint(L"Work");
    wb::DoubleClick(hwnd, work.x, work.y);
    EXPECT_TRUE(ctrl.IsFolderExpanded(L"Work"));

    // Shift+Down twice and Shift+Up once: the caret and the row below it.
    tree().SelectAndReveal(Row(L"Dave"));
    {
        HeldKeys shift({VK_SHIFT});
        wb::Key(hwnd, VK_DOWN);
        wb::Key(hwnd, VK_DOWN);
        wb::Key(hwnd, VK_UP);
    }
    EXPECT_EQ(2, ctrl.GetSelectedCount());
    EXPECT_TRUE(Row(L"Dave")->selected && Row(L"Work")->selected);
    EXPECT_EQ(L"Dave", caret());
    // Home selects the first row alone; End the last; Page Down from the top
    // reaches the last row of this short list.
    wb::Key(hwnd, VK_HOME);
    EXPECT_EQ(L"Erin", caret());
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    wb::Key(hwnd, VK_END);
    EXPECT_EQ(L"Carol", caret());
    wb::Key(hwnd, VK_HOME);
    wb::Key(hwnd, VK_NEXT);
    EXPECT_EQ(L"Carol", caret());

    // A right click on an unselected row selects it alone before the menu;
    // on empty space it clears the selection, and the menu only adds.
    wb::SetMenuAnswer(0);
    POINT carol = RowPoint(L"Carol");
    wb::RightClick(hwnd, carol.x, carol.y);
    EXPECT_EQ(L"Carol", caret());
    EXPECT_EQ(1, ctrl.GetSelectedCount());
    wb::RightClick(hwnd, 60, client.bottom - 3);
    EXPECT_EQ(0, ctrl.GetSelectedCount());
    MenuView empty{&wb::PopupMenus().back()};
    ASSERT_EQ(1u, empty.record->ids.size());
    EXPECT_TRUE(empty.Enabled(ID_ADD_CONTACT));
}

// The menu for each kind of list, selection and set of rights: which items
// are offered, greyed and the default.
TEST_F(ContactEdit, ContextMenuFollowsModeSelectionAndRights)
{
    BenchSeams seams;
    struct Case {
        const char *what;
        const wchar_t *user;
        std::function<CContactsCtrl &()> setUp;
        std::vector<UINT> enabled, greyed, absent;
        UINT defaultItem;
    };
    FakeHost conversation;
    FakePlugins plugins;
    CContactsCtrl other;
    auto select = [&](std::initializer_list<const wchar_t *> names) -> CContactsCtrl & {
        ctrl.ClearSelection();
        for (const wchar_t *name : names)
            tree().SelectOnly(Row(name));
        return ctrl;
    };
    // A flat list of the user's Bob and Erin: a picker (mode 5), or the
    // participants of a conversation (mode 4) with flag A or B.
    auto flat = [&](int mode, bool a, bool b) -> CContactsCtrl & {
        if (other.IsWindow())
            other.DestroyWindow();
        RECT r = {0, 0, 200, 200};
        other.Create(host.hwnd(), r, false);
        if (mode == CContactsTree::MODE_PICKER) {
            other.SetPickerMode();
            other.EnableContextMenu(true);
        } else {
            other.ShowConversationParticipants(&conversation);
        }
        other.SetParticipantFlagA(a);
        other.SetParticipantFlagB(b);
        for (const wchar_t *name : {L"Bob", L"Erin"})
            other.AddContactObject(Row(name)->object);
        other.Tree().SelectAndReveal(other.Tree().Rows().front());
        return other;
    };
    Case cases[] = {
        {"main list, nothing selected: adding only", L"ann",
         [&]() -> CContactsCtrl & { ctrl.ClearSelection(); return ctrl; },
         {ID_ADD_CONTACT}, {},
         {ID_DELETE, ID_RENAME, ID_PROPERTIES, ID_SEND_MESSAGE, ID_SHOW_HISTORY, ID_SEND_BROADCAST, ID_IGNORE,
          ID_REMOVE_PARTICIPANT, ID_ADD_TO_CONTACTS, ID_INVITE_TO_MEETING},
         0},
        {"main list, one contact: message is the default", L"ann",
         [&]() -> CContactsCtrl & { return select({L"Bob"}); },
         {ID_SEND_MESSAGE, ID_SEND_EMAIL_TO_CONTACTS, ID_SHOW_HISTORY, ID_SEND_BROADCAST, ID_DELETE, ID_RENAME,
          ID_PROPERTIES},
         {}, {ID_ADD_CONTACT, ID_ADD_TO_CONTACTS, ID_IGNORE, ID_REMOVE_PARTICIPANT, ID_INVITE_TO_MEETING},
         ID_SEND_MESSAGE},
        {"main list, a folder: no properties, adding stays", L"ann",
         [&]() -> CContactsCtrl & { return select({L"Work"}); },
         {ID_ADD_CONTACT, ID_DELETE, ID_RENAME, ID_SEND_MESSAGE}, {}, {ID_PROPERTIES}, 0},
        {"main list, two contacts: one-row items greyed", L"ann",
         [&]() -> CContactsCtrl & { return select({L"Bob", L"Carol"}); },
         {ID_DELETE, ID_SEND_MESSAGE}, {ID_RENAME, ID_PROPERTIES}, {ID_ADD_CONTACT}, 0},
        {"a user who may not change the list", L"vic",
         [&]() -> CContactsCtrl & { return select({L"Bob"}); },
         {ID_PROPERTIES, ID_SEND_MESSAGE}, {ID_DELETE, ID_RENAME}, {}, ID_SEND_MESSAGE},
        {"a user without history and broadcasts", L"noone",
         [&]() -> CContactsCtrl & { return select({L"Bob"}); },
         {ID_PROPERTIES}, {}, {ID_SHOW_HISTORY, ID_SEND_BROADCAST}, ID_SEND_MESSAGE},
        {"a picker: properties by default, no rename", L"ann",
         [&]() -> CContactsCtrl & { return flat(CContactsTree::MODE_PICKER, false, false); },
         {ID_PROPERTIES, ID_ADD_TO_CONTACTS, ID_SEND_MESSAGE}, {ID_DELETE}, {ID_RENAME}, ID_PROPERTIES},
        {"participants with flag A: removable, no broadcast", L"ann",
         [&]() -> CContactsCtrl & { return flat(CContactsTree::MODE_PARTICIPANTS, true, false); },
         {ID_DELETE, ID_SEND_MESSAGE, ID_PROPERTIES}, {}, {ID_SEND_BROADCAST, ID_RENAME, ID_IGNORE},
         ID_PROPERTIES},
        {"participants with flag B: ignore, no removal without the right", L"ann",
         [&]() -> CContactsCtrl & { return flat(CContactsTree::MODE_PARTICIPANTS, false, true); },
         {ID_IGNORE, ID_SEND_MESSAGE}, {}, {ID_DELETE, ID_REMOVE_PARTICIPANT, ID_RENAME}, ID_PROPERTIES},
        {"plug-in actions: the first five", L"ann",
         [&]() -> CContactsCtrl & {
             plugins.count = 7;
             g_contactMenuPlugins = &plugins;
             return select({L"Erin"});
         },
         {ID_PLUGIN_ACTION_FIRST, ID_PLUGIN_ACTION_FIRST + 4}, {}, {ID_PLUGIN_ACTION_FIRST + 5}, ID_SEND_MESSAGE},
    };
    std::wstring signedIn;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (signedIn != c.user) {
            if (!signedIn.empty()) {
                if (other.IsWindow())
                    other.DestroyWindow();
                ProvUserLogout(User());
                holder->ReleaseUser();
                ctrl.Clear();
            }
            ASSERT_NO_FATAL_FAILURE(Load(c.user));
            signedIn = c.user;
        }
        CContactsCtrl &list = c.setUp();
        MenuView menu = OpenMenu(list);
        for (UINT id : c.enabled)
            EXPECT_TRUE(menu.Enabled(id)) << id;
        for (UINT id : c.greyed)
            EXPECT_TRUE(menu.Greyed(id)) << id;
        for (UINT id : c.absent)
            EXPECT_FALSE(menu.Has(id)) << id;
        for (UINT id : menu.record->ids)
            EXPECT_EQ(id == c.defaultItem && id, menu.Default(id)) << id;
        g_contactMenuPlugins = nullptr;
    }
    // Each menu fills the plug-in table afresh, also with no actions: a
    // table kept from an earlier menu asks plug-ins unloaded since.
    plugins.count = 3;
    g_contactMenuPlugins = &plugins;
    OpenMenu(select({L"Erin"}));
    EXPECT_EQ(3, plugins.tableSize);
    plugins.count = 0;
    OpenMenu(select({L"Erin"}));
    EXPECT_EQ(0, plugins.tableSize);
    g_contactMenuPlugins = nullptr;
    // A participants list with nothing selected opens no menu.
    flat(CContactsTree::MODE_PARTICIPANTS, true, false).ClearSelection();
    size_t menus = wb::PopupMenus().size();
    other.Tree().ShowContextMenu(-1, -1);
    EXPECT_EQ(menus, wb::PopupMenus().size());
    other.DestroyWindow();
}

// Each item does what it says: the list's own, and those it hands to the
// main window's routes (the conversation and history windows are not the
// list's).
TEST_F(ContactEdit, ContextMenuItemsDoWhatTheySay)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"ann"));
    std::vector<UINT> forwarded;
    auto choose = [&](UINT id) {
        wb::SetMenuAnswer(id);
        tree().ShowContextMenu(-1, -1);
        host.onMessage = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT *result) {
            if (msg != WM_COMMAND)
                return false;
            forwarded.push_back(LOWORD(wParam));
            *result = 0;
            return true;
        };
        wb::Pump();
        host.onMessage = nullptr;
    };
    std::vector<std::wstring> dialogs;
    wb::SetDialogHandler([&](HWND dialog) {
        wchar_t caption[128] = L"";
        GetWindowTextW(dialog, caption, 128);
        dialogs.push_back(caption);
        return IDCANCEL;
    });
    struct Forward {
        UINT id;
        const wchar_t *row;
    } forwards[] = {{ID_SEND_MESSAGE, L"Bob"}, {ID_SHOW_HISTORY, L"Bob"}};
    for (const Forward &f : forwards) {
        tree().SelectAndReveal(Row(f.row));
        forwarded.clear();
        choose(f.id);
        EXPECT_EQ(std::vector<UINT>{f.id}, forwarded) << f.id;
    }
    // E-mail to the selection.
    tree().SelectAndReveal(Row(L"Erin"));
    choose(ID_SEND_EMAIL_TO_CONTACTS);
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    EXPECT_EQ(0u, wb::ShellLaunches()[0].file.find(L"mailto:"));
    // Properties and the add-contact wizard open their dialogs.
    tree().SelectAndReveal(Row(L"Bob"));
    choose(ID_PROPERTIES);
    ASSERT_EQ(1u, dialogs.size());
    tree().ClearSelection();
    choose(ID_ADD_CONTACT);
    ASSERT_EQ(2u, dialogs.size());
    EXPECT_NE(dialogs[0], dialogs[1]);
    // Rename opens the edit over the row; Escape leaves the name.
    tree().SelectAndReveal(Row(L"Carol"));
    const UINT go = WM_APP + 9;
    bool edited = false;
    host.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT *result) {
        if (msg != go)
            return false;
        *result = 0;
        // Until the menu's command has opened the edit.
        if (!tree().IsRenaming())
            return PostMessageW(host.hwnd(), go, 0, 0) != FALSE;
        edited = true;
        SendMessageW(tree().RenameEdit().m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    };
    PostMessageW(host.hwnd(), go, 0, 0);
    wb::SetMenuAnswer(ID_RENAME);
    tree().ShowContextMenu(-1, -1);
    wb::Pump();
    host.onMessage = nullptr;
    EXPECT_TRUE(edited);
    EXPECT_EQ(L"Carol", Str(Row(L"Carol")->name));
    // Plug-in actions run by their index.
    FakePlugins plugins;
    plugins.count = 2;
    g_contactMenuPlugins = &plugins;
    choose(ID_PLUGIN_ACTION_FIRST + 1);
    EXPECT_EQ(std::vector<int>{1}, plugins.invoked);
    g_contactMenuPlugins = nullptr;

    // A participants list asks its conversation window.
    FakeHost conversation;
    CContactsCtrl participants;
    RECT r = {0, 0, 200, 200};
    ASSERT_TRUE(participants.Create(host.hwnd(), r, false));
    participants.ShowConversationParticipants(&conversation);
    participants.SetParticipantFlagB(true);
    participants.AddContactObject(Row(L"Bob")->object);
    participants.Tree().SelectAndReveal(participants.Tree().Rows().front());
    wb::SetMenuAnswer(ID_IGNORE);
    participants.Tree().ShowContextMenu(-1, -1);
    wb::Pump();
    EXPECT_TRUE(participants.Tree().Rows().front()->ignored);
    participants.SendMessage(WM_COMMAND, ID_REMOVE_PARTICIPANT, 0);
    EXPECT_EQ((std::vector<std::wstring>{L"ignore cn=bob,o=quillet", L"remove-from-conference cn=bob,o=quillet"}),
              conversation.calls);
    // Delete in a participants list removes through the window.
    participants.SetParticipantFlagA(true);
    participants.SendMessage(WM_COMMAND, ID_DELETE, 0);
    EXPECT_EQ(L"remove cn=bob,o=quillet", conversation.calls.back());
    participants.DestroyWindow();
}

// New folders, contacts by user id, deletions with the question, renames
// in place and reordering reach the server: a second sign-in shows them.
TEST_F(ContactEdit, EditsReachTheServerAndASecondSignInShowsThem)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"amy"));
    // A folder named like a shown one becomes "Work2", named in place.
    EXPECT_TRUE(ctrl.CreateFolder(L"Work", false));
    ASSERT_TRUE(Row(L"Work2"));
    EXPECT_EQ(L"Work2", Str(tree().GetCaret()->name));
    EXPECT_TRUE(ctrl.CreateFolder(L"Work", false));
    EXPECT_TRUE(Row(L"Work3"));
    tree().SelectAndReveal(Row(L"Work2"));
    Rename([](HWND edit) {
        SetWindowTextW(edit, L"Proj;ects");
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    });
    ASSERT_TRUE(Row(L"Projects"));
    // A contact by user id into the named folder, selected and shown.
    ASSERT_TRUE(ctrl.AddContactById(L"frank", L"Projects"));
    ContactTreeItem *frank = RowByDN(L"cn=frank,o=quillet");
    ASSERT_TRUE(frank);
    ASSERT_TRUE(frank->parent);
    EXPECT_EQ(L"Projects", Str(frank->parent->name));
    EXPECT_EQ(frank, tree().GetCaret());
    // Deleting the bottom contact of a folder selects the one above; a
    // folder with contacts is deleted only after the question.
    tree().SelectAndReveal(Row(L"Carol"));
    host.clear();
    ASSERT_TRUE(ctrl.DeleteSelected());
    EXPECT_EQ(nullptr, Row(L"Carol"));
    EXPECT_EQ(L"Bob", Str(tree().GetCaret()->name));
    EXPECT_NE(host.codes().end(), std::find(host.codes().begin(), host.codes().end(), CContactsTree::NOTIFY_ROWS_DELETED));
    tree().SelectAndReveal(Row(L"Home"));
    wb::ClearBoxes();
    wb::AnswerBoxes(IDCANCEL);
    EXPECT_FALSE(ctrl.DeleteSelected());
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ(Str(LoadResString(IDS_DELETE_FOLDERS_ASK)), wb::Boxes()[0].text);
    EXPECT_TRUE(Row(L"Home"));
    wb::AnswerBoxes(IDOK);
    // The folder's contacts go with it, also those the filter hides.
    ctrl.SetFilter(1);
    EXPECT_EQ(nullptr, Row(L"Dave"));
    ASSERT_TRUE(ctrl.DeleteSelected());
    ctrl.SetFilter(0);
    EXPECT_EQ(nullptr, Row(L"Home"));
    EXPECT_EQ(nullptr, Row(L"Dave"));
    // An empty folder goes without a question; renaming a contact in place.
    wb::ClearBoxes();
    tree().SelectAndReveal(Row(L"Work3"));
    ASSERT_TRUE(ctrl.DeleteSelected());
    EXPECT_TRUE(wb::Boxes().empty());
    tree().SelectAndReveal(Row(L"Erin"));
    Rename([](HWND edit) {
        SetWindowTextW(edit, L"Erin E.");
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_TRUE(Row(L"Erin E."));

    const std::wstring frankName = Str(RowByDN(L"cn=frank,o=quillet")->name);
    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"amy"));
    EXPECT_EQ((std::vector<std::wstring>{L"Erin E.", L"Projects", frankName, L"Work", L"Bob"}), RowNames());
}

TEST_F(ContactEdit, RenameInPlaceAppliesOnEnterAndFocusLossOnly)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"abe"));
    const int before = Count(ServerLog(), "\"updateitem\"");
    // Escape, and an empty text, change nothing and send nothing.
    tree().SelectAndReveal(Row(L"Bob"));
    Rename([](HWND edit) {
        SetWindowTextW(edit, L"Robert");
        SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    Rename([](HWND edit) {
        SetWindowTextW(edit, L"");
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(L"Bob", Str(Row(L"Bob")->name));
    EXPECT_EQ(before, Count(ServerLog(), "\"updateitem\""));
    // ";" cannot be typed; the edit holds at most 64 characters; leaving
    // the edit applies it.
    Rename([&](HWND edit) {
        SetWindowTextW(edit, L"Rob");
        SendMessageW(edit, WM_CHAR, L';', 0);
        SendMessageW(edit, EM_SETSEL, 3, 3);
        SendMessageW(edit, WM_CHAR, L'!', 0);
        EXPECT_EQ(64, SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));
        SetFocus(tree().m_hWnd);
    });
    ASSERT_TRUE(Row(L"Rob!"));
    EXPECT_EQ(before + 1, Count(ServerLog(), "\"updateitem\""));
    // A folder is renamed the same way.
    tree().SelectAndReveal(Row(L"Home"));
    Rename([](HWND edit) {
        SetWindowTextW(edit, L"House");
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    });
    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"abe"));
    EXPECT_TRUE(Row(L"Rob!"));
    EXPECT_TRUE(Row(L"House"));
    EXPECT_EQ(nullptr, Row(L"Home"));
}

// An edit the server refuses leaves the list as it was, also when it is
// read again, and the user is told why.
TEST_F(ContactEdit, RefusedEditsLeaveTheListAndSayWhy)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"alf"));
    const std::vector<std::wstring> rows = RowNames();
    TestServerControl control;
    ASSERT_TRUE(control.Connect(controlPort));
    struct Case {
        const char *command;
        std::function<void()> edit;
    } cases[] = {
        {"deletecontact", [&] {
             tree().SelectAndReveal(Row(L"Carol"));
             ctrl.DeleteSelected();
         }},
        {"updateitem", [&] {
             tree().SelectAndReveal(Row(L"Bob"));
             Rename([](HWND edit) {
                 SetWindowTextW(edit, L"Robert");
                 SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
             });
         }},
        {"updateitem", [&] {
             tree().SelectAndReveal(Row(L"Home"));
             Rename([](HWND edit) {
                 SetWindowTextW(edit, L"House");
                 SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
             });
         }},
        {"createfolder", [&] { ctrl.CreateFolder(L"Later", false); }},
        {"createcontact", [&] { ctrl.AddContactById(L"frank", L""); }},
        {"movecontact", [&] {
             tree().SelectAndReveal(Row(L"Dave"));
             bool failed = false, reordered = false;
             tree().DropItemOnFolder(Row(L"Dave"), Row(L"Work"), -1, false, &failed, &reordered);
             tree().RebuildRows();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        control.Send(std::string("set {\"command\":\"") + c.command + "\",\"times\":1,\"result\":53513}");
        wb::ClearBoxes();
        c.edit();
        EXPECT_EQ(rows, RowNames());
        ASSERT_EQ(1u, wb::Boxes().size());
        EXPECT_FALSE(wb::Boxes()[0].text.empty());
        EXPECT_EQ(L"", FolderOf(L"Erin"));
        EXPECT_EQ(L"Home", FolderOf(L"Dave"));
    }
    control.Send("clear");
    // Nor does a reload show a refused name before the next sign-in.
    Reload();
    EXPECT_EQ(rows, RowNames());
    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"alf"));
    EXPECT_EQ(rows, RowNames());
}

// Dragging rows within the list moves and reorders them; the data that a
// drag of rows offers other programs; cards and ".vcf" files dropped on
// the list become contacts.
TEST_F(ContactEdit, DraggingRowsAndDroppingCards)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"ava"));
    HWND hwnd = tree().m_hWnd;
    CContactDropTarget *target = tree().DropTarget();
    ASSERT_TRUE(target) << "the tree is a drop target";
    auto over = [&](IDataObject *data, POINT client, DWORD keys, bool enter) {
        POINT screen = ScreenPoint(client);
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        POINTL at = {screen.x, screen.y};
        if (enter)
            target->DragEnter(data, keys, at, &effect);
        else
            target->DragOver(keys, at, &effect);
        return effect & ~DROPEFFECT_SCROLL;
    };
    auto drop = [&](IDataObject *data, POINT client, DWORD keys) {
        POINT screen = ScreenPoint(client);
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target->Drop(data, keys, {screen.x, screen.y}, &effect);
        return effect;
    };

    // Carol onto the Home folder: a move, the folder highlighted while over
    // it, no effect over Carol's own folder; a picture of the drag.
    POINT carol = RowPoint(L"Carol");
    POINT work = RowPoint(L"Work"), home = RowPoint(L"Home");
    DWORD overOwn = 0, overHome = 0;
    bool homeLit = false;
    g_dragScript = [&](IDataObject *data, DWORD *effect) {
        overOwn = over(data, work, 0, true);
        overHome = over(data, home, 0, false);
        homeLit = tree().GetDropRow() && Str(tree().GetDropRow()->name) == L"Home";
        UpdateWindow(hwnd);
        wb::SavePng(wb::PrintWindows({hwnd}), wb::ScreenshotDir() + "/contacts-drag.png");
        *effect = drop(data, home, 0);
        return DRAGDROP_S_DROP;
    };
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(carol.x, carol.y));
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(carol.x, carol.y + 5));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), overOwn);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_MOVE), overHome);
    EXPECT_TRUE(homeLit);
    EXPECT_EQ(L"Home", FolderOf(L"Carol"));
    EXPECT_EQ(nullptr, tree().GetDropRow());

    // A copy (Ctrl) of Erin, a root contact, onto empty space shows no
    // effect; into Work it copies; Dave between Work's rows moves him there.
    tree().SelectAndReveal(Row(L"Erin"));
    RECT client;
    GetClientRect(hwnd, &client);
    POINT below = {60, client.bottom - 30};
    DWORD copyToRoot = 1, copyToWork = 0;
    g_dragScript = [&](IDataObject *data, DWORD *effect) {
        copyToRoot = over(data, below, MK_CONTROL, true);
        copyToWork = over(data, RowPoint(L"Work"), MK_CONTROL, false);
        *effect = drop(data, RowPoint(L"Work"), MK_CONTROL);
        return DRAGDROP_S_DROP;
    };
    EXPECT_TRUE(tree().DragSelection(RowPoint(L"Erin").x, RowPoint(L"Erin").y));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), copyToRoot);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), copyToWork);
    std::vector<std::wstring> names = RowNames();
    EXPECT_EQ(2, std::count(names.begin(), names.end(), L"Erin"));

    // What a drag of two rows offers another program: their cards, their
    // names and their DNs, in selection order.
    tree().ClearSelection();
    tree().SelectOnly(Row(L"Carol"));
    tree().SelectOnly(Row(L"Dave"));
    CComPtr<IDataObject> offered;
    g_dragScript = [&](IDataObject *data, DWORD *) {
        offered = data;
        return DRAGDROP_S_CANCEL;
    };
    EXPECT_FALSE(tree().DragSelection(RowPoint(L"Carol").x, RowPoint(L"Carol").y));
    ASSERT_TRUE(offered);
    auto read = [&](UINT format) {
        FORMATETC f = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (FAILED(offered->GetData(&f, &medium)))
            return std::string("(none)");
        SIZE_T size = GlobalSize(medium.hGlobal);
        std::string bytes(static_cast<const char *>(GlobalLock(medium.hGlobal)), size);
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        return bytes;
    };
    EXPECT_EQ("Carol,Dave", std::string(read(CF_TEXT).c_str()));
    std::string ids = read(tree().UserIdFormat());
    const wchar_t *dns = reinterpret_cast<const wchar_t *>(ids.data());
    EXPECT_EQ(L"cn=carol,o=quillet", std::wstring(dns));
    EXPECT_EQ(L"cn=dave,o=quillet", std::wstring(dns + wcslen(dns) + 1));
    std::string cards = read(tree().VCardFormat()).c_str();
    EXPECT_EQ(2, Count(cards, "BEGIN:VCARD\nVERSION:2.1\n"));
    EXPECT_EQ(2, Count(cards, "END:VCARD\n\n"));
    EXPECT_LT(cards.find("FN:Carol Cutter\n"), cards.find("FN:Dave Digger\n"));
    EXPECT_EQ(std::string("(none)"), read(CF_UNICODETEXT));
    FORMATETC noContent = {CF_TEXT, nullptr, DVASPECT_THUMBNAIL, -1, TYMED_HGLOBAL};
    EXPECT_EQ(DV_E_FORMATETC, offered->QueryGetData(&noContent));
    CComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(S_OK, offered->EnumFormatEtc(DATADIR_GET, &formats));
    FORMATETC listed[5];
    ULONG got = 0;
    EXPECT_EQ(S_FALSE, formats->Next(5, listed, &got));
    ASSERT_EQ(4u, got);
    EXPECT_EQ(tree().ContactFormat(), listed[0].cfFormat);
    EXPECT_EQ(CF_TEXT, listed[3].cfFormat);
    EXPECT_EQ(E_FAIL, offered->EnumFormatEtc(DATADIR_SET, &formats));
    offered.Release();

    // Cards dropped from another program: one becomes a contact at the drop
    // place, named by its N line without the semicolons (a contact-list
    // entry could not carry them); text over the limit adds nothing; a drop
    // in which no card succeeds says why.
    ForeignData cardsData;
    cardsData.blocks[static_cast<CLIPFORMAT>(tree().VCardFormat())] =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Finder;Gina;\r\nEMAIL;INTERNET:gina\r\nEND:VCARD\r\n\r\n";
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), over(&cardsData, RowPoint(L"Bob"), 0, true));
    wb::ClearBoxes();
    drop(&cardsData, RowPoint(L"Bob"), 0);
    ASSERT_TRUE(Row(L"FinderGina")) << ::testing::PrintToString(RowNames());
    EXPECT_EQ(L"Work", FolderOf(L"FinderGina"));
    ForeignData huge;
    huge.blocks[static_cast<CLIPFORMAT>(tree().VCardFormat())] =
        "EMAIL:frank\n\n" + std::string(kMaxVCardDropBytes, 'x');
    const size_t rowsBefore = tree().Rows().size();
    over(&huge, RowPoint(L"Bob"), 0, true);
    drop(&huge, RowPoint(L"Bob"), 0);
    EXPECT_EQ(rowsBefore, tree().Rows().size());
    ForeignData nobody;
    nobody.blocks[static_cast<CLIPFORMAT>(tree().VCardFormat())] = "FN:Nobody\n\n";
    wb::ClearBoxes();
    over(&nobody, RowPoint(L"Bob"), 0, true);
    drop(&nobody, RowPoint(L"Bob"), 0);
    EXPECT_EQ(rowsBefore, tree().Rows().size());
    EXPECT_EQ(1u, wb::Boxes().size());

    // Files: a ".vcf" file is read, other files are not; file data is
    // copied over contact rows only.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring vcf = std::wstring(folder) + L"frank.VCF", txt = std::wstring(folder) + L"gina.txt";
    for (const std::wstring &path : {vcf, txt}) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const char card[] = "BEGIN:VCARD\nFN:Frank F.\nEMAIL:frank\nEND:VCARD\n";
        DWORD written;
        WriteFile(file, card, sizeof card - 1, &written, nullptr);
        CloseHandle(file);
    }
    ForeignData files;
    files.blocks[CF_HDROP] = FileList({txt, vcf});
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), over(&files, RowPoint(L"Work"), 0, true));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), over(&files, RowPoint(L"Bob"), 0, false));
    wb::ClearBoxes();
    drop(&files, RowPoint(L"Bob"), 0);
    EXPECT_TRUE(Row(L"Frank F."));
    EXPECT_EQ(nullptr, Row(L"gina"));
    DeleteFileW(vcf.c_str());
    DeleteFileW(txt.c_str());

    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"ava"));
    EXPECT_EQ(L"Home", FolderOf(L"Carol"));
    EXPECT_EQ(L"Work", FolderOf(L"Frank F."));
    EXPECT_EQ(L"Work", FolderOf(L"FinderGina"));
}

} // namespace

// A copy of several rows (Ctrl) of which the server's limit refuses one:
// the copies made show under their folder, and one message says why the
// other was refused.
TEST_F(ContactEdit, ACopyOfSeveralRowsWithOneRefusedShowsTheCopiesMadeAndWhy)
{
    BenchSeams seams;
    ASSERT_NO_FATAL_FAILURE(Load(L"cap"));
    CContactDropTarget *target = tree().DropTarget();
    ASSERT_TRUE(target);
    // Four contacts and room for five: Bob's copy is made, Carol's refused.
    tree().ClearSelection();
    tree().SelectOnly(Row(L"Bob"));
    tree().SelectOnly(Row(L"Carol"));
    g_dragScript = [&](IDataObject *data, DWORD *effect) {
        POINT screen = ScreenPoint(RowPoint(L"Home"));
        DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target->DragEnter(data, MK_CONTROL, {screen.x, screen.y}, &allowed);
        *effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target->Drop(data, MK_CONTROL, {screen.x, screen.y}, effect);
        return DRAGDROP_S_DROP;
    };
    wb::ClearBoxes();
    tree().DragSelection(RowPoint(L"Bob").x, RowPoint(L"Bob").y);
    const std::vector<std::wstring> rows = RowNames();
    EXPECT_EQ(2, std::count(rows.begin(), rows.end(), L"Bob"));
    EXPECT_EQ(1, std::count(rows.begin(), rows.end(), L"Carol"));
    std::vector<std::wstring> boxes;
    for (const auto &box : wb::Boxes())
        if (box.messageBox)
            boxes.push_back(box.text);
    wchar_t full[512];
    FormatResText(full, 512, ItemText(LoadResString(IDS_CONTACT_LIST_FULL)), "d", 5);
    EXPECT_EQ(std::vector<std::wstring>{full}, boxes);
    // The server holds the copy.
    ASSERT_NO_FATAL_FAILURE(SignInAgain(L"cap"));
    const std::vector<std::wstring> again = RowNames();
    EXPECT_EQ(2, std::count(again.begin(), again.end(), L"Bob"));
}
