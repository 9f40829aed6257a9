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
            // The client reads at most 255 characters of a string.
            std::wstring text = Text(lib, h.id);
            EXPECT_FALSE(text.empty());
            EXPECT_LE(text.size(), 255u);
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

// Control kinds as the code relies on them. Owner-drawn lists carry records
// of their own as item data, so they hold no strings; the lists the code
// sorts itself compare through the parent.
enum Kind {
    Static,
    OwnerStatic,
    Edit,
    ReadOnly,
    Password,
    Number,
    Check,
    Radio,
    Button,
    BitmapButton,
    ListView,
    OwnerListView, // report rows of fixed height drawn by the parent
    OwnerCombo,    // drop-down list, drawn and sorted by the parent
    OwnerListBox,  // several rows selectable, drawn and sorted by the parent
    TreeView,
    Spin,          // the parent writes its buddy
    BuddySpin,     // writes its buddy's number, without separators
    Progress,
    Animation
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
    {IDD_CHAT_ROOMS,
     {{IDC_ROOM_LIST, ListView}, {IDC_JOIN_ROOM, Button}, {IDC_CREATE_ROOM, Button}, {IDC_DELETE, Button},
      {IDC_ROOM_PROPERTIES, Button}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_ROOM_GENERAL,
     {{IDC_ROOM_OWNER, ReadOnly}, {IDC_CHOOSE_OWNER, Button}, {IDC_CLEAR_OWNER, Button}, {IDC_ROOM_NAME, Edit},
      {IDC_ROOM_DESCRIPTION, Edit}, {IDC_ROOM_DISCLAIMER, Edit}, {IDC_ROOM_LIMIT, Edit}, {IDC_SPIN, BuddySpin},
      {IDC_ROOM_ARCHIVE, Check}, {IDC_ROOM_PUBLISHED, Check}}},
    {IDD_ROOM_GENERAL_VIEW,
     {{IDC_ROOM_OWNER, ReadOnly}, {IDC_ROOM_NAME, ReadOnly}, {IDC_ROOM_DESCRIPTION, ReadOnly},
      {IDC_ROOM_PASSWORD_REQUIRED, ReadOnly}, {IDC_ROOM_ARCHIVE, ReadOnly}, {IDC_ROOM_LIMIT_TEXT, ReadOnly},
      {IDC_OWNER_PRESENCE, OwnerStatic}}},
    {IDD_ROOM_ACCESS,
     {{IDC_ACCESS_LIST, ListView}, {IDC_ADD_USERS, Button}, {IDC_REMOVE_USERS, Button}, {IDC_RIGHT_READ, Check},
      {IDC_RIGHT_SEND, Check}, {IDC_RIGHT_ACCESS, Check}, {IDC_RIGHT_MODERATE, Check}, {IDC_SET_PASSWORD, Button},
      {IDC_REMOVE_PASSWORD, Button}}},
    {IDD_ROOM_INFO, {{IDC_ROOM_CREATOR, ReadOnly}, {IDC_ROOM_CREATED, ReadOnly}}},
    {IDD_CHAT_TOPIC, {{IDC_TOPIC, Edit}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_BROADCASTS,
     {{IDC_ITEM_LIST, OwnerListView}, {IDC_DELETE_SELECTED, Button}, {IDC_DELETE_ALL, Button},
      {ID_CLOSE_TO_TRAY, Button}}},
    {IDD_ARCHIVE_SEARCH,
     {{IDC_SEARCH_PARTICIPANTS, ListView}, {IDC_REMOVE_USERS, Button}, {IDC_START_LABEL, Static},
      {IDC_END_LABEL, Static}, {IDC_SEARCH_WORDS, Edit}, {IDC_FIND_USERS, Button}, {IDC_HELP_BUTTON, Button},
      {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_ARCHIVE_RESULTS, {{IDC_ITEM_LIST, OwnerListView}, {IDC_CONNECT_ANIMATION, Animation}}},
    {IDD_ARCHIVE_CONNECTING,
     {{IDC_CONNECT_STATUS, Static}, {IDC_CONNECT_ANIMATION, Animation}, {IDCANCEL, Button}}},
    {IDD_ARCHIVE_PROGRESS, {{IDC_PROGRESS_TEXT, Static}, {IDC_PROGRESS, Progress}, {IDCANCEL, Button}}},
    {IDD_PREFERENCES, {{IDC_PREF_PAGES, TreeView}, {IDOK, Button}, {IDCANCEL, Button}, {IDC_APPLY, Button}}},
    {IDD_PREFS_GENERAL,
     {{IDC_LANGUAGE, OwnerCombo}, {IDC_AWAY_MINUTES, Edit}, {IDC_SPIN, Spin}, {IDC_SET_AWAY, Check},
      {IDC_START_WITH_WINDOWS, Check}, {IDC_SHOW_AT_START, Check}, {IDC_EMOTICONS, Check}, {IDC_ASK_TO_SAVE, Check},
      {IDC_ASK_BEFORE_LINKS, Check}, {IDC_ALWAYS_ACCEPT, Check}, {IDC_KEEP_PASSWORD, Check}}},
    {IDD_PREFS_MESSAGE,
     {{IDC_ENTER_NEW_LINE, Check}, {IDC_USE_SENDER_FONT, Radio}, {IDC_USE_OWN_FONT, Radio},
      {IDC_EMAIL_WHEN_OFFLINE, Check}, {IDC_PROMPT_WHEN_OFFLINE, Check}, {IDC_COMPOSE_FONT, Button},
      {IDC_COMPOSE_PREVIEW, Static}}},
    {IDD_PREFS_APPEARANCE, {{IDC_CONTACTS_FONT, Button}, {IDC_CONTACTS_PREVIEW, Static}}},
    {IDD_PREFS_ALERTS,
     {{IDC_ALERT_EVENTS, OwnerListView}, {IDC_ALERT_SOUND, Check}, {IDC_ALERT_POPUP, Check}, {IDC_ALERT_FILE, Edit},
      {IDC_BROWSE, Button}, {IDC_ALERT_PLAY, BitmapButton}, {IDC_QUIET, Check}}},
    {IDD_PREFS_PRIVACY,
     {{IDC_ALLOWED_LIST, OwnerListBox}, {IDC_DENIED_LIST, OwnerListBox}, {IDC_PRIVACY_ADD, Button},
      {IDC_MOVE_TO_DENIED, Button}, {IDC_MOVE_TO_ALLOWED, Button}, {IDC_PRIVACY_REMOVE, Button},
      {ID_KEY_DELETE, Button}}},
    {IDD_PICK_CONTACTS,
     {{IDC_PICKER_BANNER, Static}, {IDC_CONTACTS_PLACEHOLDER, Static}, {IDC_FIND_USERS, Button}}},
    {IDD_PREFS_FILES,
     {{IDC_ALWAYS_DOWNLOAD, Check}, {IDC_DOWNLOAD_TO_FOLDER, Check}, {IDC_DOWNLOAD_FOLDER, Edit},
      {IDC_BROWSE, Button}}},
    {IDD_PREFS_HISTORY,
     {{IDC_STORE_HISTORY, Check}, {IDC_DISPLAY_HISTORY, Check}, {IDC_HISTORY_COUNT, Number}, {IDC_SPIN, BuddySpin},
      {IDC_HISTORY_DAYS, Number}, {IDC_SPIN_DAYS, BuddySpin}, {IDC_HISTORY_FOLDER, Edit}, {IDC_BROWSE, Button},
      {IDC_CLEAR_HISTORY, Button}}},
    {IDD_PLUGINS, {{IDC_PLUGIN_LIST, ListView}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_ABOUT, {{IDOK, Button}}},
    {IDD_CLOSE_NOTICE, {{IDC_PROMPT, Static}, {IDC_DONT_ASK_AGAIN, Check}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_OFFLINE_EMAIL,
     {{IDC_OFFLINE_QUESTION, Static}, {IDC_OFFLINE_EMAIL, Radio}, {IDC_OFFLINE_CONVERSATION, Radio},
      {IDC_DONT_ASK_AGAIN, Check}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_SAVE_QUESTION, {{IDC_DONT_ASK_AGAIN, Check}, {IDYES, Button}, {IDNO, Button}, {IDCANCEL, Button}}},
    {IDD_ORGANIZE,
     {{IDC_CONTACTS_PLACEHOLDER, Static}, {IDC_ORGANIZE_ADD, Button}, {IDC_ORGANIZE_NEW_FOLDER, Button},
      {IDC_ORGANIZE_PROPERTIES, Button}, {IDC_ORGANIZE_RENAME, Button}, {IDC_DELETE, Button},
      {IDC_ORGANIZE_MOVE, Button}, {IDC_MOVE_DOWN, Button}, {IDC_MOVE_UP, Button}, {IDOK, Button},
      {IDCANCEL, Button}}},
    {IDD_SELECT_PARTICIPANTS, {{IDC_PARTICIPANTS_PLACEHOLDER, Static}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_UPDATE_OPTIONAL, {{IDC_PROMPT, Static}, {IDC_UPDATE_REQUIRED, Static}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_UPDATE_OPTIONAL_DESC,
     {{IDC_PROMPT, Static}, {IDC_UPDATE_DESCRIPTION, ReadOnly}, {IDC_UPDATE_REQUIRED, Static}, {IDOK, Button},
      {IDCANCEL, Button}}},
    {IDD_UPDATE_GRACE,
     {{IDC_UPDATE_GRACE_TEXT, Static}, {IDC_UPDATE_REQUIRED, Static}, {IDOK, Button}, {IDNO, Button},
      {IDCANCEL, Button}}},
    {IDD_UPDATE_GRACE_DESC,
     {{IDC_UPDATE_GRACE_TEXT, Static}, {IDC_UPDATE_DESCRIPTION, ReadOnly}, {IDC_UPDATE_REQUIRED, Static},
      {IDOK, Button}, {IDNO, Button}, {IDCANCEL, Button}}},
    {IDD_UPDATE_FORCED, {{IDC_PROMPT, Static}, {IDC_UPDATE_REQUIRED, Static}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_UPDATE_FORCED_DESC,
     {{IDC_PROMPT, Static}, {IDC_UPDATE_DESCRIPTION, ReadOnly}, {IDC_UPDATE_REQUIRED, Static}, {IDOK, Button},
      {IDCANCEL, Button}}},
};

void ExpectKind(HWND c, Kind kind)
{
    wchar_t cls[64] = L"";
    GetClassNameW(c, cls, 64);
    DWORD style = (DWORD)GetWindowLongW(c, GWL_STYLE);
    switch (kind) {
    case Static:
    case OwnerStatic:
        EXPECT_EQ(0, _wcsicmp(cls, L"Static")) << cls;
        EXPECT_EQ(kind == OwnerStatic, (style & SS_TYPEMASK) == SS_OWNERDRAW);
        break;
    case Edit:
    case ReadOnly:
    case Password:
    case Number:
        EXPECT_EQ(0, _wcsicmp(cls, L"Edit")) << cls;
        EXPECT_EQ(kind == ReadOnly, (style & ES_READONLY) != 0);
        EXPECT_EQ(kind == Password, (style & ES_PASSWORD) != 0);
        EXPECT_EQ(kind == Number, (style & ES_NUMBER) != 0);
        break;
    case Check:
    case Radio:
        EXPECT_EQ(0, _wcsicmp(cls, L"Button")) << cls;
        EXPECT_EQ((DWORD)(kind == Check ? BS_AUTOCHECKBOX : BS_AUTORADIOBUTTON), style & BS_TYPEMASK);
        break;
    case Button:
    case BitmapButton:
        EXPECT_EQ(0, _wcsicmp(cls, L"Button")) << cls;
        EXPECT_LE(style & BS_TYPEMASK, (DWORD)BS_DEFPUSHBUTTON);
        EXPECT_EQ(kind == BitmapButton, (style & BS_BITMAP) != 0);
        break;
    case ListView:
    case OwnerListView:
        EXPECT_EQ(0, _wcsicmp(cls, WC_LISTVIEWW)) << cls;
        EXPECT_EQ((DWORD)LVS_REPORT, style & LVS_TYPEMASK);
        EXPECT_EQ(kind == OwnerListView, (style & LVS_OWNERDRAWFIXED) != 0);
        break;
    case OwnerCombo:
        EXPECT_EQ(0, _wcsicmp(cls, WC_COMBOBOXW)) << cls;
        EXPECT_EQ((DWORD)CBS_DROPDOWNLIST, style & 3);
        EXPECT_EQ((DWORD)(CBS_OWNERDRAWFIXED | CBS_SORT), style & (CBS_OWNERDRAWFIXED | CBS_SORT | CBS_HASSTRINGS));
        break;
    case OwnerListBox:
        EXPECT_EQ(0, _wcsicmp(cls, WC_LISTBOXW)) << cls;
        EXPECT_EQ((DWORD)(LBS_OWNERDRAWFIXED | LBS_SORT | LBS_NOTIFY | LBS_EXTENDEDSEL),
                  style & (LBS_OWNERDRAWFIXED | LBS_SORT | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_HASSTRINGS));
        break;
    case TreeView:
        EXPECT_EQ(0, _wcsicmp(cls, WC_TREEVIEWW)) << cls;
        break;
    case Spin:
    case BuddySpin:
        EXPECT_EQ(0, _wcsicmp(cls, UPDOWN_CLASSW)) << cls;
        // The spins get their buddies from the code; one that found a
        // buddy itself would take a neighbour that is none.
        EXPECT_EQ(0u, style & UDS_AUTOBUDDY);
        EXPECT_EQ(kind == BuddySpin ? (DWORD)(UDS_SETBUDDYINT | UDS_NOTHOUSANDS) : 0u,
                  style & (UDS_SETBUDDYINT | UDS_NOTHOUSANDS));
        break;
    case Progress:
        EXPECT_EQ(0, _wcsicmp(cls, PROGRESS_CLASSW)) << cls;
        break;
    case Animation:
        EXPECT_EQ(0, _wcsicmp(cls, ANIMATE_CLASSW)) << cls;
        break;
    }
}

bool IsGroupBox(HWND c)
{
    wchar_t cls[32] = L"";
    GetClassNameW(c, cls, 32);
    return _wcsicmp(cls, L"Button") == 0 && (GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The control's text, in the control's font, fits the control: on one line
// beside a button's face or a box's mark, word-wrapped within a static
// text. Texts that the code formats are left out: their arguments decide.
void ExpectTextFits(HWND c)
{
    wchar_t cls[32] = L"", text[512] = L"";
    GetClassNameW(c, cls, 32);
    GetWindowTextW(c, text, 512);
    if (!text[0] || wcschr(text, L'%')) return;
    DWORD style = (DWORD)GetWindowLongW(c, GWL_STYLE);
    RECT box;
    GetClientRect(c, &box);
    int room = box.right, flags = DT_CALCRECT;
    if (_wcsicmp(cls, L"Button") == 0) {
        DWORD type = style & BS_TYPEMASK;
        if (type <= BS_DEFPUSHBUTTON) room -= 8;
        else if (type == BS_GROUPBOX) room -= 16;
        else room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
        flags |= DT_SINGLELINE;
    } else if (_wcsicmp(cls, L"Static") == 0) {
        DWORD type = style & SS_TYPEMASK;
        if (type > SS_RIGHT || (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS | SS_WORDELLIPSIS))) return;
        flags |= DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    } else {
        return;
    }
    HDC dc = GetDC(c);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(c, WM_GETFONT, 0, 0));
    RECT need = {0, 0, room, 0};
    DrawTextW(dc, text, -1, &need, flags);
    SelectObject(dc, old);
    ReleaseDC(c, dc);
    EXPECT_LE(need.right, room) << "text too wide: " << text;
    if (!(flags & DT_SINGLELINE)) {
        EXPECT_LE(need.bottom, box.bottom) << "text too long: " << text;
    }
}

// The visible controls of a template lie inside it, apart from each other
// (group boxes frame others), and their texts fit them.
void ExpectLaidOut(HWND dlg)
{
    RECT client;
    GetClientRect(dlg, &client);
    std::vector<std::pair<HWND, RECT>> shown;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
        SCOPED_TRACE(GetDlgCtrlID(c));
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, dlg, (POINT *)&r, 2);
        EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                    r.bottom <= client.bottom);
        ExpectTextFits(c);
        if (!IsGroupBox(c)) shown.push_back({c, r});
    }
    for (size_t i = 0; i < shown.size(); i++)
        for (size_t j = i + 1; j < shown.size(); j++) {
            RECT both;
            EXPECT_FALSE(IntersectRect(&both, &shown[i].second, &shown[j].second))
                << "controls " << GetDlgCtrlID(shown[i].first) << " and " << GetDlgCtrlID(shown[j].first) << " overlap";
        }
}

TEST_F(EnglishLibrary, DialogsCarryTheControlsTheCodeAddresses)
{
    // Large enough to show the pages, which are child dialogs.
    wb::Host host(760, 640);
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
        ExpectLaidOut(dlg);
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

// Pages are found by the caption of their templates: the preferences list
// theirs by it, and the property sheets name their tabs with it. The
// preferences place their pages inside the dialog themselves, so those are
// child windows without a caption bar of their own, which must fit the
// area the dialog gives them.
TEST_F(EnglishLibrary, PagesAreNamedByTheirCaptionsAndFitTheirPlace)
{
    wb::Host host(760, 640);
    const UINT prefs[] = {IDD_PREFS_GENERAL,    IDD_PREFS_MESSAGE, IDD_PREFS_ALERTS, IDD_PREFS_PRIVACY,
                          IDD_PREFS_APPEARANCE, IDD_PREFS_HISTORY, IDD_PREFS_FILES};
    // The dialog gives each page the area right of its page list, as high
    // as the list and as far from it and the right edge as the list is from
    // the top; a larger page would be cut off.
    HWND frame = CreateDialogParamW(lib, MAKEINTRESOURCEW(IDD_PREFERENCES), host.hwnd(), QuietDialogProc, 0);
    ASSERT_TRUE(frame);
    RECT list, client;
    GetWindowRect(GetDlgItem(frame, IDC_PREF_PAGES), &list);
    MapWindowPoints(nullptr, frame, (POINT *)&list, 2);
    GetClientRect(frame, &client);
    const int areaWidth = client.right - list.top - (list.right + list.top), areaHeight = list.bottom - list.top;
    DestroyWindow(frame);
    std::set<std::wstring> names;
    for (UINT id : prefs) {
        HWND page = CreateDialogParamW(lib, MAKEINTRESOURCEW(id), host.hwnd(), QuietDialogProc, 0);
        ASSERT_TRUE(page) << id;
        DWORD style = (DWORD)GetWindowLongW(page, GWL_STYLE);
        EXPECT_TRUE(style & WS_CHILD) << id;
        EXPECT_EQ(0u, style & WS_CAPTION) << id;
        RECT size;
        GetWindowRect(page, &size);
        EXPECT_LE(size.right - size.left, areaWidth) << id;
        EXPECT_LE(size.bottom - size.top, areaHeight) << id;
        names.insert(WindowText(page));
        DestroyWindow(page);
    }
    EXPECT_EQ(std::size(prefs), names.size()); // each page named, and by a name of its own
    EXPECT_FALSE(names.count(L""));
    for (UINT id : {IDD_ROOM_GENERAL, IDD_ROOM_GENERAL_VIEW, IDD_ROOM_ACCESS, IDD_ROOM_INFO, IDD_PICK_CONTACTS}) {
        HWND page = CreateDialogParamW(lib, MAKEINTRESOURCEW(id), host.hwnd(), QuietDialogProc, 0);
        ASSERT_TRUE(page) << id;
        EXPECT_TRUE(GetWindowLongW(page, GWL_STYLE) & WS_CHILD) << id;
        EXPECT_FALSE(WindowText(page).empty()) << id;
        DestroyWindow(page);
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
    // history
    {IDS_HISTORY_RENAMED, "ss"}, {IDS_HISTORY_TITLE_CONV, "s"}, {IDS_HISTORY_TITLE_BROADCASTS, "s"},
    {IDS_HISTORY_TITLE_CHAT, "s"}, {IDS_FILE_FETCHING, "s"}, {IDS_FILE_DOWNLOADED, "s"},
    // chat rooms
    {IDS_ROOM_DELETE_ASK, "s"}, {IDS_ROOM_EXISTS, "s"}, {IDS_ROOM_UPDATE_FAILED, "s"}, {IDS_ROOM_CREATE_FAILED, "s"},
    // broadcasts and the archive
    {IDS_BROADCASTS_CAPTION, "d"}, {IDS_BAD_DATE, "s"}, {IDS_RESULTS_LAST_PAGE, "ddd"}, {IDS_RESULTS_PAGE, "ddd"},
    {IDS_ARC_INVITED, "ss"}, {IDS_ARC_LEFT, "s"}, {IDS_ARC_REJECTED, "s"}, {IDS_ARC_JOINED, "s"},
    {IDS_ARC_PROGRESS, "dd"},
    // preferences, plug-ins, updates
    {IDS_AWAY_TOO_LARGE, "d"}, {IDS_AWAY_TOO_SMALL, "d"}, {IDS_LANGUAGE_CHANGED, "s"}, {IDS_ALERT_BROWSE_TITLE, "s"},
    {IDS_HISTORY_CLEAR_ASK, "d"}, {IDS_FOLDER_CREATE_ASK, "s"}, {IDS_FOLDER_IS_FILE, "s"},
    {IDS_PLUGIN_BAD_FILE, "sdds"}, {IDS_UPDATER_NOT_STARTED, "s"},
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
    // Window texts (the caption for control 0) formatted with the
    // application title, a room or contact name, or the sign-ins left.
    const struct {
        UINT dialog, control;
        const char *kinds;
    } windowFormats[] = {
        {IDD_CONNECTING, 0, "s"},
        {IDD_SORT_ARRANGE, 0, "s"},
        {IDD_CHAT_PASSWORD, IDC_CHAT_PASSWORD_PROMPT, "s"},
        {IDD_ARCHIVE_CONNECTING, 0, "s"},
        {IDD_PREFS_GENERAL, IDC_START_WITH_WINDOWS, "s"},
        {IDD_PREFS_GENERAL, IDC_SHOW_AT_START, "s"},
        {IDD_ABOUT, 0, "s"},
        {IDD_CLOSE_NOTICE, 0, "s"},
        {IDD_CLOSE_NOTICE, IDC_PROMPT, "s"},
        {IDD_OFFLINE_EMAIL, IDC_OFFLINE_QUESTION, "s"},
        {IDD_UPDATE_OPTIONAL, IDC_PROMPT, "s"},
        {IDD_UPDATE_OPTIONAL_DESC, IDC_PROMPT, "s"},
        {IDD_UPDATE_GRACE, IDC_UPDATE_GRACE_TEXT, "sd"},
        {IDD_UPDATE_GRACE_DESC, IDC_UPDATE_GRACE_TEXT, "sd"},
        {IDD_UPDATE_FORCED, IDC_PROMPT, "s"},
        {IDD_UPDATE_FORCED_DESC, IDC_PROMPT, "s"},
    };
    for (auto f : windowFormats) {
        SCOPED_TRACE(f.control);
        HWND dlg = CreateDialogParamW(lib, MAKEINTRESOURCEW(f.dialog), host.hwnd(), QuietDialogProc, 0);
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(UsesAll(WindowText(f.control ? GetDlgItem(dlg, f.control) : dlg), f.kinds)) << f.dialog;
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

    // The archive toolbar cuts its strips into fourteen 16 x 16 images.
    for (UINT id : {IDB_ARCHIVE_TOOLBAR, IDB_ARCHIVE_TOOLBAR_RTL}) {
        SIZE toolbar = BitmapSize(lib, id);
        EXPECT_TRUE(toolbar.cx == 14 * 16 && toolbar.cy == 16) << id;
    }
    // Pictures drawn into list rows of 20 pixels and more, in the columns
    // their painters keep for them: session kinds, sort marks, the lock
    // before a privacy row (17 pixels), the alert marks (22 pixels).
    const struct {
        UINT id;
        int width, height;
    } fits[] = {{IDB_SYSTEM_BROADCAST, 20, 20}, {IDB_SESSION_BROADCAST, 20, 20}, {IDB_SESSION_CHAT, 20, 20},
                {IDB_SESSION_DOWNLOAD, 20, 20},   {IDB_SORT_UP, 16, 16},         {IDB_SORT_DOWN, 16, 16},
                {IDB_LOCK, 16, 20},               {IDB_ALERT_SOUND, 20, 20},     {IDB_ALERT_POPUP, 20, 20}};
    for (auto f : fits) {
        SIZE s = BitmapSize(lib, f.id);
        EXPECT_TRUE(s.cx <= f.width && s.cy <= f.height) << f.id << ": " << s.cx << " x " << s.cy;
    }
    // The About dialog takes its banner's width for the rows beneath it.
    EXPECT_GE(BitmapSize(lib, IDB_ABOUT_BANNER).cx, 300);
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

void CollectCommands(HMENU menu, std::vector<UINT> &out)
{
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        if (HMENU sub = GetSubMenu(menu, i)) CollectCommands(sub, out);
        else if (!(GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR)) out.push_back(GetMenuItemID(menu, i));
    }
}

std::vector<UINT> AcceleratorCommands(HMODULE lib, UINT id)
{
    std::vector<UINT> out;
    HACCEL table = LoadAcceleratorsW(lib, MAKEINTRESOURCEW(id));
    ACCEL entries[64];
    int n = table ? CopyAcceleratorTableW(table, entries, 64) : 0;
    for (int i = 0; i < n; i++) out.push_back(entries[i].cmd);
    return out;
}

// Each window's menus and keys give only commands its handlers know: any
// other would be an item or key that does nothing.
TEST_F(EnglishLibrary, WindowsKnowEveryCommandOfTheirMenusAndKeys)
{
    const std::vector<UINT> viewer = {ID_VIEW_COPY,   ID_VIEW_SELECT_ALL, ID_ZOOM_LARGEST, ID_ZOOM_LARGER,
                                      ID_ZOOM_NORMAL, ID_ZOOM_SMALLER,    ID_ZOOM_SMALLEST};
    const struct {
        const char *window;
        std::vector<UINT> menus, keys, handled;
    } windows[] = {
        {"history",
         {IDM_HISTORY},
         {IDA_HISTORY},
         {ID_HISTORY_CONVERSATIONS, ID_HISTORY_BROADCASTS, ID_REFRESH, ID_KEY_REFRESH, ID_PRINT, ID_KEY_PRINT,
          ID_SAVE_AS_TEXT, ID_KEY_SAVE, ID_KEY_COPY, ID_CONTEXT_MENU, ID_HELP, ID_ABOUT, ID_CLOSE_TO_TRAY,
          ID_KEY_CLOSE}},
        {"text view", {IDM_VIEWER}, {}, viewer},
        {"broadcasts",
         {IDM_BROADCASTS, IDM_BROADCAST_LIST},
         {IDA_BROADCASTS},
         {ID_CLOSE_TO_TRAY, ID_KEY_CLOSE, ID_SELECT_ALL_ROWS, IDC_DELETE_SELECTED, ID_KEY_DELETE, IDC_DELETE_ALL,
          ID_REPLY_CONVERSATION, ID_HELP, ID_ABOUT, ID_VIEW_SELECT_ALL, ID_TOGGLE_ON_TOP, ID_ADD_SENDERS,
          ID_SENDER_PROPERTIES, ID_EMAIL_SENDER, ID_SAVE_TEXT, ID_KEY_SAVE, ID_PRINT_TEXT, ID_KEY_PRINT, ID_KEY_COPY}},
        {"archive",
         {IDM_ARCHIVE},
         {IDA_ARCHIVE},
         {ID_NEW_SEARCH, ID_NEXT_PAGE, ID_PREVIOUS_PAGE, ID_STOP_SEARCH, ID_SAVE_TEXT, ID_KEY_SAVE, ID_SAVE_LIST,
          ID_PRINT_TEXT, ID_KEY_PRINT, ID_PRINT_LIST, ID_KEY_COPY, ID_CONTEXT_MENU, ID_HELP, ID_ABOUT,
          ID_CLOSE_TO_TRAY, ID_KEY_CLOSE}},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.window);
        std::vector<UINT> given;
        for (UINT id : w.menus) {
            HMENU menu = LoadMenuW(lib, MAKEINTRESOURCEW(id));
            ASSERT_TRUE(menu) << id;
            CollectCommands(menu, given);
            DestroyMenu(menu);
        }
        for (UINT id : w.keys) {
            std::vector<UINT> keys = AcceleratorCommands(lib, id);
            EXPECT_FALSE(keys.empty()) << id;
            given.insert(given.end(), keys.begin(), keys.end());
        }
        for (UINT id : given) EXPECT_NE(w.handled.end(), std::find(w.handled.begin(), w.handled.end(), id)) << id;
    }
    // The text views' context menu is sub-menu 0 and offers each command.
    HMENU menu = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_VIEWER));
    std::vector<UINT> offered;
    CollectCommands(GetSubMenu(menu, 0), offered);
    DestroyMenu(menu);
    EXPECT_EQ(std::set<UINT>(viewer.begin(), viewer.end()), std::set<UINT>(offered.begin(), offered.end()));
    // Each toolbar command of the archive window has its tip.
    for (UINT id : {ID_SAVE_TEXT, ID_SAVE_LIST, ID_PRINT_TEXT, ID_PRINT_LIST, ID_NEW_SEARCH, ID_PREVIOUS_PAGE,
                    ID_NEXT_PAGE, ID_STOP_SEARCH})
        EXPECT_FALSE(Text(lib, id).empty()) << id;
}

// The placements the windows' code relies on when it changes its menus.
TEST_F(EnglishLibrary, MenusAreLaidOutForTheChangesTheirWindowsMake)
{
    // A chat room's or the sent broadcasts' history removes the two lists
    // and the first item of the second menu; nothing stray is left on top.
    HMENU history = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_HISTORY));
    ASSERT_TRUE(history);
    HMENU view = GetSubMenu(history, 1);
    EXPECT_EQ((UINT)ID_HISTORY_CONVERSATIONS, GetMenuItemID(view, 0)); // a radio group: adjacent
    EXPECT_EQ((UINT)ID_HISTORY_BROADCASTS, GetMenuItemID(view, 1));
    DeleteMenu(history, ID_HISTORY_CONVERSATIONS, MF_BYCOMMAND);
    DeleteMenu(history, ID_HISTORY_BROADCASTS, MF_BYCOMMAND);
    DeleteMenu(view, 0, MF_BYPOSITION);
    ASSERT_GT(GetMenuItemCount(view), 0);
    EXPECT_FALSE(GetMenuState(view, 0, MF_BYPOSITION) & MF_SEPARATOR);
    DestroyMenu(history);

    // The About item is put back with the application title at position 9
    // or the end: it is the last of at most ten items of its menu.
    for (UINT id : {IDM_HISTORY, IDM_BROADCASTS, IDM_ARCHIVE}) {
        HMENU bar = LoadMenuW(lib, MAKEINTRESOURCEW(id));
        ASSERT_TRUE(bar);
        bool found = false;
        for (int i = 0; i < GetMenuItemCount(bar); i++) {
            HMENU sub = GetSubMenu(bar, i);
            int n = GetMenuItemCount(sub);
            if (GetMenuState(sub, ID_ABOUT, MF_BYCOMMAND) == (UINT)-1) continue;
            found = true;
            EXPECT_EQ((UINT)ID_ABOUT, GetMenuItemID(sub, n - 1)) << id;
            EXPECT_LE(n, 10) << id;
        }
        EXPECT_TRUE(found) << id;
        DestroyMenu(bar);
    }
    // The broadcast list's context menu is sub-menu 0.
    HMENU list = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_BROADCAST_LIST));
    ASSERT_TRUE(list);
    EXPECT_TRUE(GetSubMenu(list, 0));
    DestroyMenu(list);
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
