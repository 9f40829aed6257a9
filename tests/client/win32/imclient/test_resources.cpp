// The English language library as the client loads it (as data): every id
// of the shared header is there with its kind and nothing else is; dialog
// templates carry the controls the code addresses, with their kinds; format
// texts take the arguments their users pass; pictures have the shapes their
// painters rely on. Each dialog is rendered to a PNG for a person to look at.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "langtest.h"
#include "tqclres.h"
#include "tqrestext.h"
#include "winbench.h"

namespace {

struct HeaderId {
    const char *name;
    UINT id;
    std::string kind; // the name's prefix after "ID": S, D, M, A, B, I, CUR, AVI
};

const HeaderId kHeaderIds[] = {
#include "tqclres_table.inc"
};

LPCWSTR ResourceType(const std::string &kind)
{
    static const std::map<std::string, LPCWSTR> types = {
        {"D", RT_DIALOG}, {"M", RT_MENU},         {"A", RT_ACCELERATOR},     {"B", RT_BITMAP},
        {"I", RT_GROUP_ICON}, {"CUR", RT_GROUP_CURSOR}, {"AVI", L"AVI"},
    };
    return types.at(kind);
}

std::wstring Text(HMODULE lib, UINT id)
{
    wchar_t buf[1024] = L"";
    int n = LoadStringW(lib, id, buf, 1024);
    return std::wstring(buf, n > 0 ? n : 0);
}

std::wstring WindowText(HWND w)
{
    wchar_t buf[1024] = L"";
    GetWindowTextW(w, buf, 1024);
    return buf;
}

// Opens a clip in an animation control, as the connecting and search
// windows do.
bool ClipPlays(HMODULE lib, UINT id, HWND parent)
{
    HWND anim = CreateWindowExW(0, ANIMATE_CLASSW, nullptr, WS_CHILD | ACS_TRANSPARENT, 0, 0, 100, 60, parent,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    bool ok = anim && SendMessageW(anim, ACM_OPENW, (WPARAM)lib, (LPARAM)MAKEINTRESOURCEW(id));
    if (anim) DestroyWindow(anim);
    return ok;
}

SIZE BitmapSize(HMODULE lib, UINT id)
{
    SIZE s = {0, 0};
    HBITMAP bmp = (HBITMAP)LoadImageW(lib, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    BITMAP info;
    if (bmp && GetObjectW(bmp, sizeof info, &info)) s = {info.bmWidth, info.bmHeight};
    if (bmp) DeleteObject(bmp);
    return s;
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_INITDIALOG;
}

class EnglishLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wb::Prepare();
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_ANIMATE_CLASS | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        lib = LoadAsData(EnglishLibraryPath());
    }
    static void TearDownTestSuite()
    {
        if (lib) FreeLibrary(lib);
        lib = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(lib) << "TQCLEN.DLL did not load as data"; }
    static HMODULE lib;
};
HMODULE EnglishLibrary::lib;

TEST_F(EnglishLibrary, HoldsEveryIdOfTheHeaderWithItsKind)
{
    wb::Host host(200, 100);
    for (const HeaderId &h : kHeaderIds) {
        SCOPED_TRACE(h.name);
        if (h.kind == "S") {
            EXPECT_FALSE(Text(lib, h.id).empty());
            continue;
        }
        EXPECT_TRUE(FindResourceW(lib, MAKEINTRESOURCEW(h.id), ResourceType(h.kind)));
        if (h.kind == "M") {
            HMENU m = LoadMenuW(lib, MAKEINTRESOURCEW(h.id));
            EXPECT_TRUE(m && GetMenuItemCount(m) > 0);
            if (m) DestroyMenu(m);
        } else if (h.kind == "A") {
            EXPECT_TRUE(LoadAcceleratorsW(lib, MAKEINTRESOURCEW(h.id)));
        } else if (h.kind == "B") {
            SIZE s = BitmapSize(lib, h.id);
            EXPECT_TRUE(s.cx > 0 && s.cy > 0);
        } else if (h.kind == "I") {
            for (int size : {16, 32}) {
                HICON icon = (HICON)LoadImageW(lib, MAKEINTRESOURCEW(h.id), IMAGE_ICON, size, size, 0);
                EXPECT_TRUE(icon) << size;
                if (icon) DestroyIcon(icon);
            }
        } else if (h.kind == "CUR") {
            HCURSOR cursor = (HCURSOR)LoadImageW(lib, MAKEINTRESOURCEW(h.id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE);
            EXPECT_TRUE(cursor);
            if (cursor) DestroyCursor(cursor);
        } else if (h.kind == "AVI") {
            EXPECT_TRUE(ClipPlays(lib, h.id, host.hwnd()));
        }
    }
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out)
{
    if (IS_INTRESOURCE(name)) ((std::vector<UINT> *)out)->push_back((UINT)(UINT_PTR)name);
    else ((std::vector<UINT> *)out)->push_back(0);
    return TRUE;
}

TEST_F(EnglishLibrary, HoldsNothingTheHeaderDoesNotName)
{
    std::set<std::pair<std::string, UINT>> named;
    for (const HeaderId &h : kHeaderIds) named.insert({h.kind, h.id});
    for (const char *kind : {"D", "M", "A", "B", "I", "CUR", "AVI"}) {
        std::vector<UINT> ids;
        EnumResourceNamesW(lib, ResourceType(kind), CollectName, (LONG_PTR)&ids);
        for (UINT id : ids) {
            // A bitmap n + 1 is the 32-bit form of bitmap n.
            bool alphaForm = std::string(kind) == "B" && named.count({kind, id - 1});
            EXPECT_TRUE(named.count({kind, id}) || alphaForm) << kind << " " << id;
        }
    }
    std::vector<UINT> blocks;
    EnumResourceNamesW(lib, RT_STRING, CollectName, (LONG_PTR)&blocks);
    EXPECT_FALSE(blocks.empty());
    for (UINT block : blocks)
        for (UINT id = (block - 1) * 16; id < block * 16; id++)
            if (!Text(lib, id).empty()) {
                EXPECT_TRUE(named.count({"S", id})) << "string " << id;
            }
}

// Control kinds as the code relies on them.
enum Kind { Static, Edit, Password, Number, Check, Button, ListView, Animation };

struct Control {
    UINT id;
    Kind kind;
};

struct Template {
    UINT id;
    std::vector<Control> controls;
};

const Template kTemplates[] = {
    {IDD_LOGIN,
     {{IDC_BANNER, Static}, {IDC_USERID, Edit}, {IDC_PASSWORD, Password}, {IDC_REMEMBER_PASSWORD, Check},
      {IDC_SERVER_LABEL, Static}, {IDC_SERVER, Edit}, {IDC_PORT_LABEL, Static}, {IDC_PORT, Number},
      {IDC_ADVANCED, Button}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_CONNECTING, {{IDC_CONNECT_STATUS, Static}, {IDC_CONNECT_ANIMATION, Animation}, {IDCANCEL, Button}}},
    {IDD_SORT_ARRANGE, {{IDC_PROMPT, Static}, {IDC_DONT_ASK_AGAIN, Check}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_CHANGE_PASSWORD,
     {{IDC_BANNER, Static}, {IDC_OLD_PASSWORD, Password}, {IDC_PASSWORD, Password},
      {IDC_NEW_PASSWORD_AGAIN, Password}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_CHAT_PASSWORD,
     {{IDC_CHAT_PASSWORD_PROMPT, Static}, {IDC_PASSWORD, Password}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_CONNECT_INTERNET, {{IDC_DONT_ASK_AGAIN, Check}, {IDYES, Button}, {IDNO, Button}}},
    {IDD_BAD_CONTACTS, {{IDC_BAD_CONTACT_LIST, ListView}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_WEB_MEETING_LOGIN, {{IDC_USERID, Edit}, {IDC_PASSWORD, Password}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_TRUST_CERT, {{IDC_CERT_DESCRIPTION, Static}, {IDC_VIEW_CERT, Button}, {IDYES, Button}, {IDNO, Button}}},
};

void ExpectKind(HWND c, Kind kind)
{
    wchar_t cls[64] = L"";
    GetClassNameW(c, cls, 64);
    DWORD style = (DWORD)GetWindowLongW(c, GWL_STYLE);
    switch (kind) {
    case Static:
        EXPECT_EQ(0, _wcsicmp(cls, L"Static")) << cls;
        break;
    case Edit:
    case Password:
    case Number:
        EXPECT_EQ(0, _wcsicmp(cls, L"Edit")) << cls;
        EXPECT_EQ(kind == Password, (style & ES_PASSWORD) != 0);
        EXPECT_EQ(kind == Number, (style & ES_NUMBER) != 0);
        break;
    case Check:
        EXPECT_EQ(0, _wcsicmp(cls, L"Button")) << cls;
        EXPECT_EQ((DWORD)BS_AUTOCHECKBOX, style & BS_TYPEMASK);
        break;
    case Button:
        EXPECT_EQ(0, _wcsicmp(cls, L"Button")) << cls;
        EXPECT_LE(style & BS_TYPEMASK, (DWORD)BS_DEFPUSHBUTTON);
        break;
    case ListView:
        EXPECT_EQ(0, _wcsicmp(cls, WC_LISTVIEWW)) << cls;
        EXPECT_EQ((DWORD)LVS_REPORT, style & LVS_TYPEMASK);
        break;
    case Animation:
        EXPECT_EQ(0, _wcsicmp(cls, ANIMATE_CLASSW)) << cls;
        break;
    }
}

TEST_F(EnglishLibrary, DialogsCarryTheControlsTheCodeAddresses)
{
    wb::Host host(200, 100);
    std::set<UINT> listed;
    for (const Template &t : kTemplates) {
        listed.insert(t.id);
        SCOPED_TRACE(t.id);
        HWND dlg = CreateDialogParamW(lib, MAKEINTRESOURCEW(t.id), host.hwnd(), QuietDialogProc, 0);
        ASSERT_TRUE(dlg);
        for (const Control &c : t.controls) {
            SCOPED_TRACE(c.id);
            HWND w = GetDlgItem(dlg, c.id);
            ASSERT_TRUE(w);
            ExpectKind(w, c.kind);
            RECT r;
            GetWindowRect(w, &r);
            EXPECT_TRUE(r.right > r.left && r.bottom > r.top);
        }
        SetWindowPos(dlg, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        wb::Image shot = wb::CaptureWindow(dlg);
        EXPECT_GT(shot.PaintedShare(), 0.05);
        wb::SavePng(shot, wb::ScreenshotDir() + "\\dialog-" + std::to_string(t.id) + ".png");
        DestroyWindow(dlg);
    }
    for (const HeaderId &h : kHeaderIds)
        if (h.kind == "D") {
            EXPECT_TRUE(listed.count(h.id)) << h.name << " has no list of controls here";
        }
}

// The login dialog's server and port rows: hiding them moves the buttons
// up by 65 pixels, which must land them below the remember box.
TEST_F(EnglishLibrary, LoginAdvancedRowsSpanSixtyFivePixels)
{
    wb::Host host(200, 100);
    HWND dlg = CreateDialogParamW(lib, MAKEINTRESOURCEW(IDD_LOGIN), host.hwnd(), QuietDialogProc, 0);
    ASSERT_TRUE(dlg);
    RECT ok, box, server;
    GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
    GetWindowRect(GetDlgItem(dlg, IDC_REMEMBER_PASSWORD), &box);
    GetWindowRect(GetDlgItem(dlg, IDC_SERVER), &server);
    EXPECT_GT(server.top, box.bottom);
    EXPECT_GE(ok.top - 65, box.bottom);
    EXPECT_LE(ok.top - 65, box.bottom + 16);
    DestroyWindow(dlg);
}

struct FormatText {
    UINT id;
    const char *kinds;
};

// Format texts with the arguments their users pass, in that order.
const FormatText kFormats[] = {
    {IDS_NO_SESSION, "s"}, {IDS_ERR_GENERIC, "sd"}, {IDS_ABOUT_MENU, "s"}, {IDS_URL_MISSING_PARAM, "s"},
    {IDS_FIND_NOT_FOUND, "s"}, {IDS_LOGIN_TITLE, "s"}, {IDS_CERT_UNCHECKED, "s"},
};

// Takes the arguments and uses the last of them.
bool UsesAll(const std::wstring &text, const char *kinds)
{
    std::string fewer(kinds, strlen(kinds) - 1);
    return ResFormatFits(text.c_str(), kinds) && !ResFormatFits(text.c_str(), fewer.c_str());
}

TEST_F(EnglishLibrary, FormatTextsTakeTheArgumentsTheirUsersPass)
{
    for (const FormatText &f : kFormats) EXPECT_TRUE(UsesAll(Text(lib, f.id), f.kinds)) << f.id;

    wb::Host host(200, 100);
    // Window texts formatted with the application title or a room name.
    const struct {
        UINT dialog, control;
    } windowFormats[] = {{IDD_CONNECTING, 0}, {IDD_SORT_ARRANGE, 0}, {IDD_CHAT_PASSWORD, IDC_CHAT_PASSWORD_PROMPT}};
    for (auto f : windowFormats) {
        HWND dlg = CreateDialogParamW(lib, MAKEINTRESOURCEW(f.dialog), host.hwnd(), QuietDialogProc, 0);
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(UsesAll(WindowText(f.control ? GetDlgItem(dlg, f.control) : dlg), "s")) << f.dialog;
        DestroyWindow(dlg);
    }
}

TEST_F(EnglishLibrary, TextsTheCodeCompares)
{
    EXPECT_EQ(L"Tarnwick Quillet", Text(lib, IDS_APP_TITLE));
    EXPECT_EQ(L"0", Text(lib, IDS_NAME_ORDER)); // first name first
    // The scripts are UTF-8: typographic quotes arrive as themselves.
    EXPECT_EQ(L"Cannot find \u201C%s\u201D.", Text(lib, IDS_FIND_NOT_FOUND));
}

TEST_F(EnglishLibrary, PicturesHaveTheShapesTheirPaintersAssume)
{
    SIZE strip = BitmapSize(lib, IDB_STATUS_STRIP);
    EXPECT_EQ(6 * strip.cy, strip.cx); // six square frames
    SIZE faces = BitmapSize(lib, IDB_EMOTICONS);
    EXPECT_EQ(12 * faces.cy, faces.cx); // twelve square frames
    SIZE arrow = BitmapSize(lib, IDB_PANE_ARROW);
    EXPECT_EQ(0, arrow.cx % 4); // four frames
    SIZE tab = BitmapSize(lib, IDB_TAB_CONTACTS);
    EXPECT_TRUE(tab.cx <= 22 && tab.cy <= 28); // larger pictures are not drawn
    SIZE header = BitmapSize(lib, IDB_HEADER_RIGHT);
    for (UINT id : {IDB_HEADER_TITLE, IDB_HEADER_MIDDLE}) EXPECT_EQ(header.cy, BitmapSize(lib, id).cy) << id;
    SIZE presence = BitmapSize(lib, IDB_PRESENCE_AVAILABLE);
    for (UINT id : {IDB_PRESENCE_AWAY, IDB_PRESENCE_BUSY, IDB_PRESENCE_OFFLINE, IDB_PRESENCE_UNKNOWN,
                    IDB_PRESENCE_INVALID, IDB_STATUS_STRIP}) {
        SIZE s = BitmapSize(lib, id);
        EXPECT_EQ(presence.cy, s.cy) << id;
    }
    // The selector reserves the indent for the presence image drawn 6 pixels in.
    EXPECT_GE(BitmapSize(lib, IDB_AVAIL_INDENT).cx, 6 + presence.cx);
}

TEST_F(EnglishLibrary, MenusHoldTheCommandsTheirHandlersExpect)
{
    HMENU main = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_MAIN));
    ASSERT_TRUE(main);
    for (UINT id : {ID_SIGN_IN, ID_SIGN_IN_DIALOG, ID_SIGN_OUT, ID_IMPORT_CONTACTS, ID_EXPORT_CONTACTS, ID_CLOSE_TO_TRAY,
                    ID_EXIT, ID_ADD_CONTACT, ID_NEW_FOLDER, ID_RENAME, ID_DELETE, ID_MOVE_CONTACT, ID_PROPERTIES,
                    ID_TOGGLE_SORT, ID_FILTER_ALL, ID_FILTER_ONLINE, ID_START_CONVERSATION, ID_SEND_FILE,
                    ID_SEND_EMAIL, ID_TOGGLE_QUIET, ID_SHOW_BROADCASTS, ID_ORGANIZE, ID_PREFERENCES,
                    ID_ALWAYS_ON_TOP, ID_TOGGLE_ACTIONS, ID_WINDOWS_COLORS, ID_PLUGINS, ID_HELP, ID_INFO_PAGE,
                    ID_ABOUT, ID_CUSTOM_STATUS})
        EXPECT_NE((UINT)-1, GetMenuState(main, id, MF_BYCOMMAND)) << id;
    // The first menu opens with the presence entries in its first sub-menu,
    // and the sign-in item second.
    HMENU file = GetSubMenu(main, 0);
    EXPECT_TRUE(GetSubMenu(file, 0));
    EXPECT_EQ((UINT)ID_SIGN_IN, GetMenuItemID(file, 1));
    DestroyMenu(main);

    HMENU presence = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_PRESENCE));
    ASSERT_TRUE(presence);
    EXPECT_NE((UINT)-1, GetMenuState(GetSubMenu(presence, 0), ID_CUSTOM_STATUS, MF_BYCOMMAND));
    DestroyMenu(presence);
}

TEST_F(EnglishLibrary, AcceleratorsTakeNoKeyAnEditFieldNeeds)
{
    HACCEL table = LoadAcceleratorsW(lib, MAKEINTRESOURCEW(IDA_MAIN));
    ASSERT_TRUE(table);
    ACCEL entries[16];
    int n = CopyAcceleratorTableW(table, entries, 16);
    std::set<std::vector<int>> got;
    for (int i = 0; i < n; i++)
        got.insert({entries[i].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), entries[i].key, entries[i].cmd});
    std::set<std::vector<int>> want = {{FVIRTKEY, VK_F1, ID_HELP},
                                       {FVIRTKEY, VK_F2, ID_RENAME},
                                       {FVIRTKEY | FCONTROL, VK_TAB, ID_NEXT_TAB},
                                       {FVIRTKEY | FCONTROL | FSHIFT, VK_TAB, ID_PREVIOUS_TAB}};
    EXPECT_EQ(want, got);
}

} // namespace
