// The English language library as the client loads it (as data): every id
// of the shared header is there with its kind and nothing else is, and so
// is every resource the client's code loads (by name or number); dialog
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
#include "core/tqclres.h"
#include "core/tqrestext.h"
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

// A resource the client's code loads, where it does (tools/tqresuse.py).
struct CodeUse {
    const char *where;
    UINT id;
    const char *kind;
};

const CodeUse kCodeUses[] = {
#include "tqresuse_table.inc"
};

TEST_F(EnglishLibrary, HoldsEveryResourceTheCodeLoads)
{
    ASSERT_GT(sizeof kCodeUses / sizeof kCodeUses[0], 100u);
    for (const CodeUse &use : kCodeUses) {
        SCOPED_TRACE(use.where);
        if (std::string(use.kind) == "S")
            EXPECT_FALSE(Text(lib, use.id).empty()) << "string " << use.id;
        else
            EXPECT_TRUE(FindResourceW(lib, MAKEINTRESOURCEW(use.id), ResourceType(use.kind)))
                << use.kind << " " << use.id;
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
// (OwnerDrawList: several rows may be chosen; OwnerListView). Owner-drawn
// lists and combo boxes carry records of their own as item data, so they
// hold no strings; the ones the code sorts itself compare through the parent.
// A drop-down list is drawn by the code when its items carry no text
// (OwnerDrawDropList).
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
    PickList,
    OwnerDrawList,
    OwnerListView, // report rows of fixed height drawn by the parent
    DropDown,
    DropList,
    OwnerDrawDropList,
    OwnerCombo,    // drop-down list, drawn and sorted by the parent
    ListBox,
    OwnerListBox,  // several rows selectable, drawn and sorted by the parent
    TreeView,
    Spin,          // the parent writes its buddy
    BuddySpin,     // writes its buddy's number, without separators
    Progress,
    Animation,
    RichEdit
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
    {IDD_JOIN_CHAT_ROOM, {{IDC_RECENT_ROOMS, DropDown}, {IDOK, Button}, {IDCANCEL, Button}}},
    {IDD_INVITE_PAGE,
     {{IDC_CONTACTS_PLACE, Static}, {IDC_REMOVE_SELECTED, Button}, {IDC_INVITATION_TEXT, Edit}}},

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
    case PickList:
    case OwnerDrawList:
    case OwnerListView:
        EXPECT_EQ(0, _wcsicmp(cls, WC_LISTVIEWW)) << cls;
        EXPECT_EQ((DWORD)LVS_REPORT, style & LVS_TYPEMASK);
        EXPECT_EQ(kind == OwnerDrawList || kind == OwnerListView, (style & LVS_OWNERDRAWFIXED) != 0);
        if (kind == PickList || kind == OwnerDrawList) {
            EXPECT_EQ(0u, style & LVS_SINGLESEL);
        }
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

// Format texts with the arguments their users pass, in that order; every
// other text is shown or joined as it stands and holds no placeholder.
const FormatText kFormats[] = {
    {IDS_NO_SESSION, "s"}, {IDS_ERR_GENERIC, "sd"}, {IDS_ABOUT_MENU, "s"}, {IDS_URL_MISSING_PARAM, "s"},
    {IDS_FIND_NOT_FOUND, "s"}, {IDS_LOGIN_TITLE, "s"}, {IDS_CERT_UNCHECKED, "s"}, {IDS_CERT_DETAILS, "sssss"},
    {IDS_RECONNECT_WAITING, "d"}, {IDS_MESSAGE_SHORTENED, "d"}, {IDS_LOGIN_FIELD_TOO_LONG, "d"},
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
    {IDS_FILE_TOO_LARGE, "sss"}, {IDS_FILE_UNREADABLE, "s"}, {IDS_ALREADY_IN_CONVERSATION, "s"}, {IDS_PARTNER_OFFLINE, "ss"},
    {IDS_PARTNER_ONLINE, "ss"}, {IDS_TOO_MANY_PARTICIPANTS, "dss"}, {IDS_DROP_OFFLINE, "s"},
    {IDS_BROADCAST_RECIPIENTS, "d"}, {IDS_BROADCAST_SENT, "ss"}, {IDS_CONVERSATION_MOVED, "ss"},
    {IDS_ROOM_CAPTION, "s"}, {IDS_ROOM_TOO_SMALL, "ds"}, {IDS_TYPING, "s"}, {IDS_INFO_STATE, "s"},
    {IDS_INFO_OWN_STATE, "s"}, {IDS_INFO_OFFLINE, "s"}, {IDS_INFO_BROADCAST_STATE, "s"}, {IDS_INFO_INVITED, "s"},
    {IDS_HISTORY_NOTICE, "s"}, {IDS_ROOM_INVITATION, "s"}, {IDS_SAVE_FAILED, "s"},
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
    {IDS_HISTORY_CLEAR_ASK, "d"}, {IDS_FOLDER_CREATE_ASK, "s"}, {IDS_FOLDER_IS_FILE, "s"}, {IDS_PATH_IS_DEVICE, "s"},
    {IDS_FOLDER_NOT_WRITABLE, "s"}, {IDS_SOUND_NOT_FILE, "s"},
    {IDS_PLUGIN_BAD_FILE, "sdds"}, {IDS_PLUGIN_REFUSED, "ss"}, {IDS_UPDATER_NOT_STARTED, "s"},
    // the contact-list file
    {IDS_EXPORT_FAILED, "s"},
    // history that could not be written or cleared, files a drop could not read
    {IDS_HISTORY_KEPT, "s"}, {IDS_HISTORY_LOST_AT_EXIT, "s"}, {IDS_HISTORY_NOT_CLEARED, "s"},
    {IDS_FILES_UNREADABLE, "s"},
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
    // Window texts (the caption for control 0) formatted with the
    // application title, a room, inviter or contact name, or the sign-ins left.
    const struct {
        UINT dialog, control;
        const char *kinds;
    } windowFormats[] = {
        {IDD_CONNECTING, 0, "s"},
        {IDD_SORT_ARRANGE, 0, "s"},
        {IDD_CHAT_PASSWORD, IDC_CHAT_PASSWORD_PROMPT, "s"},
        {IDD_INVITATION, IDC_INVITATION_BANNER, "s"},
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

    SIZE rights = BitmapSize(lib, IDB_RIGHTS_STRIP);
    EXPECT_EQ(4 * rights.cy, rights.cx); // four square frames
    EXPECT_EQ(0, BitmapSize(lib, IDB_SIDE_PANEL_TOGGLE).cx % 4); // four frames
    // The compose toolbar cuts 16 x 18 buttons, the emoticons being frame 13;
    // the archive window cuts fourteen 16-pixel frames from the same strip.
    for (UINT id : {IDB_TOOLBAR, IDB_TOOLBAR_RTL}) {
        SIZE s = BitmapSize(lib, id);
        EXPECT_EQ(18, s.cy) << id;
        EXPECT_EQ(14 * 16, s.cx) << id;
    }
    // The invitation's banner takes this picture in place of the title picture.
    EXPECT_EQ(header.cy, BitmapSize(lib, IDB_INVITATION).cy);
    // Drawn one pixel down into the pop-up's header of 22 pixels.
    EXPECT_LE(BitmapSize(lib, IDB_NOTIFY_HEADER).cy, 21);
    // Pictures drawn into the conversation header's 20-pixel square and into
    // list rows of 20 pixels and more, in the columns their painters keep for
    // them: session kinds, sort marks, the lock before a privacy row (17
    // pixels), the alert marks (22 pixels).
    const struct {
        UINT id;
        int width, height;
    } fits[] = {{IDB_HEADER_SYSTEM_BROADCAST, 20, 20}, {IDB_ACTION_BROADCAST, 20, 20}, {IDB_HEADER_CHAT_ROOM, 20, 20},
                {IDB_HEADER_GROUP, 20, 20}, {IDB_MOBILE, 20, 20}, {IDB_SESSION_DOWNLOAD, 20, 20}, {IDB_SORT_UP, 16, 16},
                {IDB_SORT_DOWN, 16, 16}, {IDB_LOCK, 16, 20}, {IDB_ALERT_SOUND, 20, 20}, {IDB_ALERT_POPUP, 20, 20}};
    for (auto f : fits) {
        SIZE s = BitmapSize(lib, f.id);
        EXPECT_TRUE(s.cx <= f.width && s.cy <= f.height) << f.id << ": " << s.cx << " x " << s.cy;
    }
    // The About dialog takes its banner's width for the rows beneath it.
    EXPECT_GE(BitmapSize(lib, IDB_ABOUT_BANNER).cx, 300);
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
      ID_ZOOM_LAST}},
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
        {"text view", {IDM_TRANSCRIPT}, {}, viewer},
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
    HMENU menu = LoadMenuW(lib, MAKEINTRESOURCEW(IDM_TRANSCRIPT));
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
