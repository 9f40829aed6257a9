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
        richEdit = LoadLibraryW(L"riched20.dll"); // the class of the invitation dialog's text
        lib = LoadAsData(EnglishLibraryPath());
    }
    static void TearDownTestSuite()
    {
        if (lib) FreeLibrary(lib);
        if (richEdit) FreeLibrary(richEdit);
        lib = richEdit = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(lib) << "TQCLEN.DLL did not load as data"; }
    static HMODULE lib, richEdit;
};
HMODULE EnglishLibrary::lib, EnglishLibrary::richEdit;

TEST_F(EnglishLibrary, HoldsEveryIdOfTheHeaderWithItsKind)
{
    wb::Host host(200, 100);
    for (const HeaderId &h : kHeaderIds) {
        SCOPED_TRACE(h.name);
        if (h.kind == "S") {
            std::wstring text = Text(lib, h.id);
            EXPECT_FALSE(text.empty());
            EXPECT_LE(text.size(), 255u); // LoadResString reads no more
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

// Control kinds as the code relies on them. The list views' rows are text
// (ListView, PickList: several rows may be chosen) or drawn by the code
// (OwnerDrawList); a drop-down list is drawn by the code when its items
// carry no text (OwnerDrawDropList).
enum Kind {
    Static, Edit, Password, Number, Check, Radio, Button, ListView, PickList, OwnerDrawList, Animation, DropDown,
    DropList, OwnerDrawDropList, ListBox, RichEdit
};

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
    {IDD_CONTACT_PROPERTIES,
     {{IDC_LABEL, Static}, {IDC_NAME, Edit}, {IDC_FULL_NAME, Static}, {IDC_SHOWN_USERID, Static},
      {IDC_FIRST_NAME, Static}, {IDC_LAST_NAME, Static}, {IDC_PRESENCE_TEXT, Static}, {IDC_LIST, ListView},
      {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_SEARCH_CRITERIA,
     {{IDC_HEADER_PLACE, Static}, {IDC_ADVANCED, Button}, {IDC_BASIC, Button}, {IDC_BY_NAME, Radio},
      {IDC_BY_USERID, Radio}, {IDC_NAME_LABEL, Static}, {IDC_NAME, Edit}, {IDC_NAME_HINT, Static},
      {IDC_LABEL, Static}, {IDC_USERID, Edit}, {IDC_FIRST_NAME_ROW, Static}, {IDC_FIRST_NAME_OP, DropList},
      {IDC_FIRST_NAME_EDIT, Edit}, {IDC_LAST_NAME_ROW, Static}, {IDC_LAST_NAME_OP, DropList},
      {IDC_LAST_NAME_EDIT, Edit}, {IDC_USERID_ROW, Static}, {IDC_USERID_OP, DropList}, {IDC_USERID_EDIT, Edit},
      {IDC_TITLE_ROW, Static}, {IDC_TITLE_OP, DropList}, {IDC_TITLE_EDIT, Edit}, {IDC_DEPARTMENT_ROW, Static},
      {IDC_DEPARTMENT_OP, DropList}, {IDC_DEPARTMENT_EDIT, Edit}}},
    {IDD_SEARCH_RESULTS,
     {{IDC_LIST, OwnerDrawList}, {IDC_SEARCH_ANIMATION, Animation}, {IDC_RESULT_COUNT, Static},
      {IDC_PROPERTIES, Button}, {IDC_STOP, Button}, {IDC_ADD, Check}}},
    {IDD_PICK_FROM_CONTACTS,
     {{IDC_HEADER_PLACE, Static}, {IDC_CONTACTS_PLACE, Static}, {IDC_SEARCH_DIRECTORY, Button},
      {IDC_BY_NAME, Button}}},
    {IDD_CUSTOM_STATES,
     {{IDC_LIST, OwnerDrawList}, {IDC_ADD, Button}, {IDC_EDIT_ITEM, Button}, {IDC_DELETE_ITEM, Button},
      {IDOK, Button}}},
    {IDD_CUSTOM_STATE_EDIT,
     {{IDC_STATE_PRESENCE, OwnerDrawDropList}, {IDC_STATE_NAME, Edit}, {IDC_STATE_REPLY, Edit}, {IDOK, Button},
      {IDCANCEL, Button}}},
    {IDD_IMPORT_PROGRESS,
     {{IDC_IMPORT_FOLDER, Static}, {IDC_IMPORT_PROGRESS, Static}, {IDC_DETAIL_TEXT, Static}, {IDCANCEL, Button}}},
    {IDD_MOVE_CONTACTS, {{IDC_PROMPT, Static}, {IDC_TARGET_FOLDER, DropList}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_AVAILABLE_FILES,
     {{IDC_FILE_LIST, PickList}, {IDC_HELP_BUTTON, Button}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_ADD_NAME, {{IDC_FOLDER_LIST, ListBox}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_FIND,
     {{IDC_FIND_TEXT, Edit}, {IDC_MATCH_CASE, Check}, {IDC_FIND_UP, Radio}, {IDC_FIND_DOWN, Radio},
      {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_INVITATION,
     {{IDC_INVITATION_BANNER, Static}, {IDC_DETAIL_TEXT, RichEdit}, {IDC_RECEIVED_AT, Static},
      {IDC_DONT_ASK_AGAIN, Check}, {IDYES, Button}, {IDNO, Button}}},
    {IDD_JOIN_CHAT_ROOM, {{IDC_JOIN_ROOM, DropDown}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_INVITE_PAGE,
     {{IDC_CONTACTS_PLACE, Static}, {IDC_REMOVE_SELECTED, Button}, {IDC_INVITATION_TEXT, Edit}}},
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
    case Radio:
        EXPECT_EQ(0, _wcsicmp(cls, L"Button")) << cls;
        EXPECT_EQ(kind == Check ? (DWORD)BS_AUTOCHECKBOX : (DWORD)BS_AUTORADIOBUTTON, style & BS_TYPEMASK);
        break;
    case Button:
        EXPECT_EQ(0, _wcsicmp(cls, L"Button")) << cls;
        EXPECT_LE(style & BS_TYPEMASK, (DWORD)BS_DEFPUSHBUTTON);
        break;
    case ListView:
    case PickList:
    case OwnerDrawList:
        EXPECT_EQ(0, _wcsicmp(cls, WC_LISTVIEWW)) << cls;
        EXPECT_EQ((DWORD)LVS_REPORT, style & LVS_TYPEMASK);
        EXPECT_EQ(kind == OwnerDrawList, (style & LVS_OWNERDRAWFIXED) != 0);
        if (kind != ListView) {
            EXPECT_EQ(0u, style & LVS_SINGLESEL);
        }
        break;
    case Animation:
        EXPECT_EQ(0, _wcsicmp(cls, ANIMATE_CLASSW)) << cls;
        break;
    case DropDown:
    case DropList:
    case OwnerDrawDropList:
        EXPECT_EQ(0, _wcsicmp(cls, L"ComboBox")) << cls;
        EXPECT_EQ(kind == DropDown ? (DWORD)CBS_DROPDOWN : (DWORD)CBS_DROPDOWNLIST, style & 3);
        EXPECT_EQ(kind == OwnerDrawDropList, (style & CBS_OWNERDRAWFIXED) != 0);
        break;
    case ListBox:
        // Its handlers are its selection and double-click notifications, and
        // the first entry stays first.
        EXPECT_EQ(0, _wcsicmp(cls, L"ListBox")) << cls;
        EXPECT_TRUE(style & LBS_NOTIFY);
        EXPECT_FALSE(style & LBS_SORT);
        break;
    case RichEdit:
        EXPECT_EQ(0, _wcsicmp(cls, L"RichEdit20W")) << cls;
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
        if (GetWindowLongW(dlg, GWL_STYLE) & WS_CHILD) {
            // A wizard page: the host grows to show it whole.
            RECT page, frame = {0, 0, 0, 0};
            GetWindowRect(dlg, &page);
            AdjustWindowRectEx(&frame, GetWindowLongW(host.hwnd(), GWL_STYLE), FALSE,
                               GetWindowLongW(host.hwnd(), GWL_EXSTYLE));
            SetWindowPos(host.hwnd(), nullptr, 0, 0, page.right - page.left + frame.right - frame.left,
                         page.bottom - page.top + frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
            SetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        } else {
            SetWindowPos(dlg, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        }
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

// Format texts with the arguments their users pass, in that order; every
// other text is shown or joined as it stands and holds no placeholder.
const FormatText kFormats[] = {
    {IDS_NO_SESSION, "s"}, {IDS_ERR_GENERIC, "sd"}, {IDS_ABOUT_MENU, "s"}, {IDS_URL_MISSING_PARAM, "s"},
    {IDS_FIND_NOT_FOUND, "s"}, {IDS_LOGIN_TITLE, "s"}, {IDS_CERT_UNCHECKED, "s"}, {IDS_CERT_DETAILS, "sssss"},
    {IDS_URL_CONFIRM_SEND_FILE, "ss"}, {IDS_URL_CONFIRM_IMPORT, "s"}, {IDS_URL_CONFIRM_ADD_CONTACT, "s"},
    {IDS_URL_CONFIRM_ADD_CONTACT_FOLDER, "ss"}, {IDS_URL_CONFIRM_JOIN_CHAT, "s"},
    // main window and contact list
    {IDS_EMPTY_USER_ID, "s"}, {IDS_SIGN_IN_AS, "s"}, {IDS_FILE_DOWNLOADING, "sd"}, {IDS_FILE_UPLOADING, "sd"},
    {IDS_FILE_DOWNLOAD_DONE, "s"}, {IDS_FILE_UPLOAD_DONE, "s"}, {IDS_TRAY_TIP, "ss"}, {IDS_CONTACT_ERROR_USER, "s"},
    {IDS_FOLDER_LIST_FULL, "d"}, {IDS_CONTACT_LIST_FULL, "d"}, {IDS_RESULT_COUNT, "dd"},
    {IDS_IMPORT_UNREADABLE, "s"}, {IDS_IMPORT_NO_LIST, "s"}, {IDS_IMPORT_DONE, "d"},
    {IDS_IMPORT_DONE_ISSUES, "dddds"}, {IDS_IMPORT_FOLDER, "s"}, {IDS_IMPORT_PROGRESS, "dd"},
    {IDS_REPORT_OWN_USERS, "d"},
    // conversation windows
    {IDS_LAST_RECEIVED, "ss"}, {IDS_ALREADY_IN_ROOM, "s"}, {IDS_HISTORY_SAVE_FAILED, "s"}, {IDS_UNDELIVERABLE, "s"},
    {IDS_FILE_TOO_LARGE, "sdd"}, {IDS_ALREADY_IN_CONVERSATION, "s"}, {IDS_PARTNER_OFFLINE, "ss"},
    {IDS_PARTNER_ONLINE, "ss"}, {IDS_TOO_MANY_PARTICIPANTS, "dss"}, {IDS_DROP_OFFLINE, "s"},
    {IDS_BROADCAST_RECIPIENTS, "d"}, {IDS_BROADCAST_SENT, "ss"}, {IDS_CONVERSATION_MOVED, "ss"},
    {IDS_ROOM_CAPTION, "s"}, {IDS_ROOM_TOO_SMALL, "ds"}, {IDS_TYPING, "s"}, {IDS_INFO_STATE, "s"},
    {IDS_INFO_OWN_STATE, "s"}, {IDS_INFO_OFFLINE, "s"}, {IDS_INFO_BROADCAST_STATE, "s"}, {IDS_INFO_INVITED, "s"},
    {IDS_HISTORY_NOTICE, "s"}, {IDS_DOWNLOADING_TO, "s"}, {IDS_ALREADY_DOWNLOADED, "s"}, {IDS_ROOM_INVITATION, "s"},
};

// Takes the arguments and uses the last of them.
bool UsesAll(const std::wstring &text, const char *kinds)
{
    std::string fewer(kinds, strlen(kinds) - 1);
    return ResFormatFits(text.c_str(), kinds) && !ResFormatFits(text.c_str(), fewer.c_str());
}

TEST_F(EnglishLibrary, FormatTextsTakeTheArgumentsTheirUsersPass)
{
    std::set<UINT> formats;
    for (const FormatText &f : kFormats) {
        formats.insert(f.id);
        EXPECT_TRUE(UsesAll(Text(lib, f.id), f.kinds)) << f.id;
    }
    for (const HeaderId &h : kHeaderIds)
        if (h.kind == "S" && !formats.count(h.id)) {
            EXPECT_TRUE(ResFormatFits(Text(lib, h.id).c_str(), "")) << h.name << " holds a placeholder";
        }

    wb::Host host(200, 100);
    // Window texts formatted with the application title, a room name or the
    // inviter's name.
    const struct {
        UINT dialog, control;
    } windowFormats[] = {{IDD_CONNECTING, 0},
                         {IDD_SORT_ARRANGE, 0},
                         {IDD_CHAT_PASSWORD, IDC_CHAT_PASSWORD_PROMPT},
                         {IDD_INVITATION, IDC_INVITATION_BANNER}};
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

    SIZE rights = BitmapSize(lib, IDB_RIGHTS_STRIP);
    EXPECT_EQ(4 * rights.cy, rights.cx); // four square frames
    EXPECT_EQ(0, BitmapSize(lib, IDB_SIDE_PANEL_TOGGLE).cx % 4); // four frames
    // The compose toolbar cuts 16 x 18 buttons; the emoticons are frame 13.
    for (UINT id : {IDB_TOOLBAR, IDB_TOOLBAR_RTL}) {
        SIZE s = BitmapSize(lib, id);
        EXPECT_EQ(18, s.cy) << id;
        EXPECT_EQ(0, s.cx % 16) << id;
        EXPECT_GE(s.cx / 16, 14) << id;
    }
    // The invitation's banner takes this picture in place of the title picture.
    EXPECT_EQ(header.cy, BitmapSize(lib, IDB_INVITATION).cy);
    // Drawn one pixel down into the pop-up's header of 22 pixels.
    EXPECT_LE(BitmapSize(lib, IDB_NOTIFY_HEADER).cy, 21);
    // The conversation header draws its picture into a 20-pixel square.
    for (UINT id : {IDB_HEADER_CHAT_ROOM, IDB_HEADER_SYSTEM_BROADCAST, IDB_ACTION_BROADCAST, IDB_HEADER_GROUP,
                    IDB_MOBILE}) {
        SIZE s = BitmapSize(lib, id);
        EXPECT_TRUE(s.cx <= 20 && s.cy <= 20) << id;
    }
}

bool Holds(HMENU menu, UINT id)
{
    return GetMenuState(menu, id, MF_BYCOMMAND) != (UINT)-1;
}

bool IsSeparator(HMENU menu, int position)
{
    UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    return state != (UINT)-1 && (state & MF_SEPARATOR);
}

void InsertBefore(HMENU menu, UINT anchor, UINT id)
{
    InsertMenuW(menu, anchor, MF_BYCOMMAND | (id ? MF_STRING : MF_SEPARATOR), id, L"item");
}

// Menus with the commands their handlers expect: in sub-menu 0 of the menus
// tracked as pop-ups, anywhere in a window's menu bar.
const struct {
    UINT menu;
    bool popup;
    std::vector<UINT> commands;
} kMenus[] = {
    {IDM_MAIN, false,
     {ID_SIGN_IN, ID_SIGN_IN_DIALOG, ID_SIGN_OUT, ID_IMPORT_CONTACTS, ID_EXPORT_CONTACTS, ID_CLOSE_TO_TRAY, ID_EXIT,
      ID_ADD_CONTACT, ID_NEW_FOLDER, ID_RENAME, ID_DELETE, ID_MOVE_CONTACT, ID_PROPERTIES, ID_TOGGLE_SORT,
      ID_FILTER_ALL, ID_FILTER_ONLINE, ID_START_CONVERSATION, ID_SEND_FILE, ID_SEND_EMAIL, ID_TOGGLE_QUIET,
      ID_SHOW_BROADCASTS, ID_ORGANIZE, ID_PREFERENCES, ID_ALWAYS_ON_TOP, ID_TOGGLE_ACTIONS, ID_WINDOWS_COLORS,
      ID_PLUGINS, ID_HELP, ID_INFO_PAGE, ID_ABOUT, ID_CUSTOM_STATUS}},
    {IDM_PRESENCE, true, {ID_CUSTOM_STATUS}},
    {IDM_TRAY, true,
     {ID_CUSTOM_STATUS, ID_SIGN_IN, ID_SIGN_IN_DIALOG, ID_SIGN_OUT, ID_SHOW_MAIN_WINDOW, ID_START_CONVERSATION,
      ID_TOGGLE_QUIET, ID_EXIT}},
    {IDM_CONTACT_VIEW, true, {ID_FILTER_ALL, ID_FILTER_ONLINE}},
    {IDM_CONTACT_CONTEXT, true,
     {ID_ADD_CONTACT, ID_SEND_MESSAGE, ID_SEND_FILE_TO_CONTACT, ID_SEND_BROADCAST, ID_SEND_EMAIL_TO_CONTACTS,
      ID_INVITE_TO_MEETING, ID_SHOW_HISTORY, ID_IGNORE, ID_REMOVE_PARTICIPANT, ID_ADD_TO_CONTACTS, ID_DELETE,
      ID_RENAME, ID_PROPERTIES}},
    {IDM_PROPERTY_COPY, true, {ID_COPY}},
    {IDM_SEARCH_RESULTS, true, {IDC_PROPERTIES, ID_SELECT_ALL_RESULTS}},
    {IDM_CONVERSATION, false,
     {ID_OPEN_SAVED, ID_SAVE, ID_SAVE_AS, ID_SAVE_TO_SHARED, ID_PRINT, ID_AVAILABLE_FILES, ID_CLOSE_TO_TRAY,
      ID_EDIT_UNDO, ID_EDIT_CUT, ID_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE, ID_EDIT_SELECT_ALL, ID_EDIT_FIND,
      ID_EDIT_FONT, ID_CONV_ALWAYS_ON_TOP, ID_SHOW_TIMESTAMPS, ID_SHOW_TOOLBAR, ID_SHOW_SIDE_PANEL, ID_ZOOM_FIRST,
      ID_ZOOM_FIRST + 1, ID_ZOOM_FIRST + 2, ID_ZOOM_FIRST + 3, ID_ZOOM_LAST, ID_SEND, ID_INVITE,
      ID_ADD_PARTICIPANT_TO_CONTACTS, ID_EMAIL_PARTICIPANTS, ID_CONVERSATION_WITH_SELECTED, ID_SET_TOPIC,
      ID_ROOM_PROPERTIES, ID_CHOOSE_FILE, ID_START_WEB_MEETING, ID_HELP, ID_FEEDBACK, ID_ABOUT}},
    {IDM_BROADCAST, false,
     {ID_PRINT, ID_CLOSE_TO_TRAY, ID_EDIT_UNDO, ID_EDIT_CUT, ID_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE,
      ID_EDIT_SELECT_ALL, ID_EDIT_FIND, ID_EDIT_FONT, ID_CONV_ALWAYS_ON_TOP, ID_SHOW_TOOLBAR, ID_SHOW_SIDE_PANEL,
      ID_INVITE, ID_HELP, ID_ABOUT}},
    {IDM_TRANSCRIPT, true,
     {ID_COPY, ID_EDIT_SELECT_ALL, ID_ZOOM_FIRST, ID_ZOOM_FIRST + 1, ID_ZOOM_FIRST + 2, ID_ZOOM_FIRST + 3,
      ID_ZOOM_LAST, ID_CHOOSE_FILE, ID_EMAIL_PARTICIPANTS}},
    {IDM_COMPOSE, true,
     {ID_EDIT_UNDO, ID_EDIT_CUT, ID_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE, ID_EDIT_SELECT_ALL, ID_EDIT_FONT,
      ID_CHOOSE_FILE}},
};

TEST_F(EnglishLibrary, MenusHoldTheCommandsTheirHandlersExpect)
{
    for (const auto &m : kMenus) {
        SCOPED_TRACE(m.menu);
        HMENU menu = LoadMenuW(lib, MAKEINTRESOURCEW(m.menu));
        ASSERT_TRUE(menu);
        HMENU searched = m.popup ? GetSubMenu(menu, 0) : menu;
        ASSERT_TRUE(searched);
        for (UINT id : m.commands) EXPECT_TRUE(Holds(searched, id)) << id;
        DestroyMenu(menu);
    }
    // The main menu's and the tray menu's first menu open with the presence
    // entries in their first sub-menu, and the sign-in item second.
    for (UINT id : {IDM_MAIN, IDM_TRAY}) {
        HMENU menu = LoadMenuW(lib, MAKEINTRESOURCEW(id));
        HMENU first = GetSubMenu(menu, 0);
        EXPECT_TRUE(GetSubMenu(first, 0)) << id;
        EXPECT_EQ((UINT)ID_SIGN_IN, GetMenuItemID(first, 1)) << id;
        DestroyMenu(menu);
    }
    // A system broadcast drops the broadcast window's recipients menu
    // (position 3) and the side-panel item of its view menu (sub-menu 2).
    HMENU broadcast = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_BROADCAST));
    EXPECT_TRUE(Holds(GetSubMenu(broadcast, 3), ID_INVITE));
    EXPECT_TRUE(Holds(GetSubMenu(broadcast, 2), ID_SHOW_SIDE_PANEL));
    DestroyMenu(broadcast);
}

// The windows insert and drop menu entries by position; the layouts keep
// separators and anchors where those edits expect them.
TEST_F(EnglishLibrary, MenuLayoutsSuitTheEditsByPosition)
{
    // Main menu, for each pair of rights: the join-chat-room item goes into
    // the third menu at 4 less one per missing broadcast right, just before
    // Send E-mail once the broadcast items are in; the chat-rooms item comes
    // with a separator, which the fourth menu then holds at 5 less one per
    // item missing above it.
    for (int rights = 0; rights < 4; rights++) {
        SCOPED_TRACE(rights);
        bool one = rights & 1, other = rights & 2;
        HMENU main = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_MAIN));
        HMENU actions = GetSubMenu(main, 2), tools = GetSubMenu(main, 3);
        if (other) InsertBefore(actions, ID_SEND_EMAIL, ID_SYSTEM_BROADCAST);
        if (one) InsertBefore(actions, other ? ID_SYSTEM_BROADCAST : ID_SEND_EMAIL, ID_BROADCAST);
        EXPECT_EQ((UINT)ID_SEND_EMAIL, GetMenuItemID(actions, 4 - !one - !other));
        if (one) InsertBefore(tools, ID_SHOW_BROADCASTS, ID_BROADCAST_HISTORY);
        if (other) InsertBefore(tools, ID_ORGANIZE, ID_CHANGE_PASSWORD);
        InsertBefore(tools, ID_PREFERENCES, ID_CHAT_ROOMS);
        InsertBefore(tools, ID_PREFERENCES, 0);
        EXPECT_EQ((UINT)ID_CHAT_ROOMS, GetMenuItemID(tools, 4 - !one - !other));
        EXPECT_TRUE(IsSeparator(tools, 5 - !one - !other));
        DestroyMenu(main);
    }

    // Contact rows' menu with nothing selected: the row commands go, then the
    // entry at position 1, which leaves the add-contact item.
    HMENU context = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_CONTACT_CONTEXT));
    HMENU rows = GetSubMenu(context, 0);
    for (UINT id : {ID_DELETE, ID_RENAME, ID_SHOW_HISTORY, ID_SEND_EMAIL_TO_CONTACTS, ID_SEND_BROADCAST,
                    ID_SEND_MESSAGE, ID_SEND_FILE_TO_CONTACT, ID_INVITE_TO_MEETING})
        DeleteMenu(rows, id, MF_BYCOMMAND);
    EXPECT_TRUE(IsSeparator(rows, 1));
    EXPECT_EQ((UINT)ID_ADD_CONTACT, GetMenuItemID(rows, 0));
    DestroyMenu(context);

    // Conversation menu.
    struct {
        std::vector<UINT> dropped;
        int separator;
    } actionCases[] = {
        {{ID_SET_TOPIC}, 5},                     // a room member who may not moderate
        {{ID_SET_TOPIC, ID_ROOM_PROPERTIES}, 6}, // a conversation
    };
    for (const auto &c : actionCases) {
        HMENU conversation = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_CONVERSATION));
        HMENU actions = GetSubMenu(conversation, 3);
        for (UINT id : c.dropped) DeleteMenu(actions, id, MF_BYCOMMAND);
        EXPECT_TRUE(IsSeparator(actions, c.separator)) << c.separator;
        DestroyMenu(conversation);
    }
    HMENU conversation = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_CONVERSATION));
    // Plug-in items go into the pop-up holding the room properties.
    EXPECT_TRUE(Holds(GetSubMenu(conversation, 3), ID_ROOM_PROPERTIES));
    // The emoticons go in at position 10 of the edit menu, before Font.
    HMENU edit = GetSubMenu(conversation, 1);
    EXPECT_TRUE(IsSeparator(edit, 9));
    EXPECT_EQ((UINT)ID_EDIT_FONT, GetMenuItemID(edit, 10));
    // Without saving, the save items go and then the first two entries,
    // both separators.
    HMENU file = GetSubMenu(conversation, 0);
    for (UINT id : {ID_OPEN_SAVED, ID_SAVE, ID_SAVE_AS, ID_SAVE_TO_SHARED, ID_PRINT}) DeleteMenu(file, id, MF_BYCOMMAND);
    EXPECT_TRUE(IsSeparator(file, 0) && IsSeparator(file, 1));
    EXPECT_FALSE(IsSeparator(file, 2));
    DestroyMenu(conversation);
}

TEST_F(EnglishLibrary, AcceleratorsAreTheKeysTheWindowsHandle)
{
    HACCEL table = LoadAcceleratorsW(lib, MAKEINTRESOURCEW(IDA_MAIN));
    ASSERT_TRUE(table);
    ACCEL entries[64];
    int n = CopyAcceleratorTableW(table, entries, 64);
    std::set<std::vector<int>> got;
    for (int i = 0; i < n; i++)
        got.insert({entries[i].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), entries[i].key, entries[i].cmd});
    const int key = FVIRTKEY, ctrl = FVIRTKEY | FCONTROL, shift = FVIRTKEY | FSHIFT, alt = FVIRTKEY | FALT;
    std::set<std::vector<int>> want = {
        {key, VK_F1, ID_HELP},
        {key, VK_F2, ID_RENAME},
        {ctrl, VK_TAB, ID_NEXT_TAB},
        {ctrl | FSHIFT, VK_TAB, ID_PREVIOUS_TAB},
        {key, VK_TAB, ID_KEY_NEXT_FIELD},
        {shift, VK_TAB, ID_KEY_PREVIOUS_FIELD},
        {key, VK_RETURN, ID_KEY_ENTER},
        {alt, VK_RETURN, ID_KEY_ALT_ENTER},
        {shift, VK_RETURN, ID_KEY_SHIFT_ENTER},
        {ctrl, VK_RETURN, ID_KEY_CTRL_ENTER},
        {key, VK_ESCAPE, ID_KEY_ESCAPE},
        {key, VK_DELETE, ID_KEY_DELETE},
        {shift, VK_F10, ID_CONTEXT_MENU},
        {ctrl, 'A', ID_SELECT_ALL},
        {ctrl, 'B', ID_KEY_BOLD},
        {ctrl, 'C', ID_KEY_COPY},
        {ctrl, 'F', ID_EDIT_FIND},
        {ctrl, 'I', ID_KEY_ITALIC},
        {ctrl, 'O', ID_KEY_OPEN},
        {ctrl, 'P', ID_KEY_PRINT},
        {ctrl, 'S', ID_KEY_SAVE},
        {alt, 'S', ID_KEY_SEND},
        {ctrl, 'U', ID_KEY_UNDERLINE},
        {ctrl, 'V', ID_KEY_PASTE},
        {shift, VK_INSERT, ID_KEY_PASTE},
        {ctrl, 'W', ID_KEY_CLOSE},
        {ctrl, 'X', ID_KEY_CUT},
        {ctrl, 'Z', ID_KEY_UNDO},
    };
    EXPECT_EQ(want, got);

    HACCEL results = LoadAcceleratorsW(lib, MAKEINTRESOURCEW(IDA_SEARCH_RESULTS));
    ASSERT_TRUE(results);
    n = CopyAcceleratorTableW(results, entries, 64);
    ASSERT_EQ(1, n);
    EXPECT_EQ(std::vector<int>({ctrl, 'A', ID_SELECT_ALL_RESULTS}),
              std::vector<int>({entries[0].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), entries[0].key,
                                entries[0].cmd}));
}

} // namespace
