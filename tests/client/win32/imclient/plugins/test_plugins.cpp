// Plug-ins: the checks of what descriptions bring in, descriptions read
// into records (from files the tests write into the plug-ins folder beside
// the program, with the test plug-in library testplugin.dll there, which
// logs its calls to a file), their menus and pane buttons, the plug-ins
// dialog, hostile descriptions refused whole, and the browser panes of the
// tabs through a fake browser (this Wine's own creates but loads no page)
// and the system's.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/clientseams.h"
#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqrestext.h"
#include "support/fakebrowser.h"
#include "plugins/browserctl.h"
#include "plugins/plugin.h"
#include "plugins/plugincheck.h"
#include "plugins/pluginmenu.h"
#include "plugins/pluginsdlg.h"
#include "plugins/plugintabs.h"
#include "support/dialogshot.h"
#include "wbclient.h"
#include "winbench.h"

namespace {

// A _bstr_t that holds no string converts to a null pointer, from which a std::wstring must not be
// built; testing the length first gives an empty string instead.
std::wstring W(const _bstr_t &t) { return t.length() ? (const wchar_t *)t : L""; }

// googletest runs SetUp once before the first test and TearDown after the last, so what is set up
// here is shared by the whole program, unlike the fixtures below, which start afresh for each
// test.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::Prepare();
        // Hosting an ActiveX control needs OLE on this thread. S_OK also means that nothing had
        // initialised it before: a second call would give S_FALSE and fail here.
        ASSERT_EQ(S_OK, OleInitialize(nullptr));
        ASSERT_NE(nullptr, wb::UseResourceLibrary(L"..\\TQCLEN.DLL"));
        // The plug-ins dialog holds a list view; a dialog whose control class is not registered
        // cannot be created.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
    }
    void TearDown() override { OleUninitialize(); }
};
::testing::Environment *const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// ---- the checks ----------------------------------------------------------------------------

TEST(PluginChecks, LibrariesAndPicturesStayInsideThePluginsFolder)
{
    // The folder ends in a backslash, so an accepted value is simply appended to it.
    const std::wstring folder = L"C:\\Quillet\\plugins\\";
    // Forward slashes count as separators and come out as backslashes. The refused forms include
    // some that look relative: a drive letter without a backslash means that drive's current
    // directory, a colon after the file name opens an alternate stream, and Windows drops trailing
    // dots and spaces from a name, so "... " is not an ordinary folder. A path through a parent is
    // refused by its form.
    const struct {
        const wchar_t *value;
        const wchar_t *path; // null: refused
    } cases[] = {
        {L"tool.dll", L"C:\\Quillet\\plugins\\tool.dll"},
        {L"sub\\tool.dll", L"C:\\Quillet\\plugins\\sub\\tool.dll"},
        {L"sub/tool.dll", L"C:\\Quillet\\plugins\\sub\\tool.dll"},
        {L"C:\\Windows\\System32\\tool.dll", nullptr},
        {L"C:tool.dll", nullptr},
        {L"\\\\server\\share\\tool.dll", nullptr},
        {L"//server/share/tool.dll", nullptr},
        {L"\\tool.dll", nullptr},
        {L"..\\tool.dll", nullptr},
        {L"sub\\..\\..\\tool.dll", nullptr},
        {L".\\tool.dll", nullptr},
        {L"sub\\\\tool.dll", nullptr},
        {L"tool.dll:stream", nullptr},
        {L"tool.dll\\", nullptr},
        {L"... \\tool.dll", nullptr},
        {L"to?l.dll", nullptr},
        {L"", nullptr},
    };
    for (const auto &c : cases) {
        std::wstring path;
        EXPECT_EQ(c.path != nullptr, ResolvePluginPath(folder, c.value, path)) << c.value;
        // On refusal the output must stay empty, so a caller that overlooks the result has no path
        // to load.
        EXPECT_EQ(c.path ? c.path : L"", path) << c.value;
    }
    std::wstring path;
    // The folder has 19 characters, so with 250 more the path has 269, over the 260 of MAX_PATH.
    EXPECT_FALSE(ResolvePluginPath(folder, std::wstring(250, L'a'), path)) << "longer than a path may be";

    // A picture is a file, or a library and a resource number joined by a bar. The part before the
    // bar follows the rules for library paths; the part after it must be a number, so "x" and
    // nothing at all are both refused.
    const struct {
        const wchar_t *value;
        const wchar_t *image;
    } images[] = {
        {L"", L""},
        {L"tab.bmp", L"C:\\Quillet\\plugins\\tab.bmp"},
        {L"art.dll|12", L"C:\\Quillet\\plugins\\art.dll|12"},
        {L"art.dll|x", nullptr},
        {L"art.dll|", nullptr},
        {L"C:\\art.dll|12", nullptr},
        {L"..\\art.bmp", nullptr},
    };
    for (const auto &c : images) {
        std::wstring image;
        // An empty value and a refused one both leave the image empty; the result alone tells "no
        // picture given" from "not allowed".
        EXPECT_EQ(c.image != nullptr, ResolvePluginImage(folder, c.value, image)) << c.value;
        EXPECT_EQ(c.image ? c.image : L"", image) << c.value;
    }
}

TEST(PluginChecks, ClassIdentifiersAndLinks)
{
    // The accepted form is the hyphenated one, with or without braces, and it comes out without
    // braces and in capitals. A program identifier, a digit outside hexadecimal, missing hyphens
    // or text after the identifier refuse the value. The clean form matters because
    // PluginControlBody writes it into HTML.
    const struct {
        const wchar_t *value;
        const wchar_t *clean;
    } ids[] = {
        {L"{8856F961-340A-11D0-A96B-00C04FD705A2}", L"8856F961-340A-11D0-A96B-00C04FD705A2"},
        {L"8856f961-340a-11d0-a96b-00c04fd705a2", L"8856F961-340A-11D0-A96B-00C04FD705A2"},
        {L"8856F961-340A-11D0-A96B-00C04FD705A2\" onload=\"alert(1)", nullptr},
        {L"Shell.Explorer", nullptr},
        {L"{8856F961-340A-11D0-A96B-00C04FD705AZ}", nullptr},
        {L"8856F961340A11D0A96B00C04FD705A2", nullptr},
        {L"", nullptr},
    };
    for (const auto &c : ids) {
        std::wstring clean;
        EXPECT_EQ(c.clean != nullptr, CheckPluginClassId(c.value, clean)) << c.value;
        EXPECT_EQ(c.clean ? c.clean : L"", clean) << c.value;
    }
    // Schemes are compared without regard to case. The web schemes need the two slashes and
    // something after them, and mailto needs an address, so a bare "http:" or "mailto:" is refused
    // along with other schemes, shares and local paths.
    const struct {
        const wchar_t *url;
        bool safe;
    } links[] = {
        {L"http://example.org/", true},   {L"HTTPS://example.org", true}, {L"mailto:ann@example.org", true},
        {L"http:", false},                {L"http:example", false},       {L"mailto:", false},
        {L"file:///C:/x.exe", false},     {L"javascript:alert(1)", false}, {L"\\\\server\\share\\x.exe", false},
        {L"C:\\Windows\\x.exe", false},   {L"tqim:sendim?user=a", false},  {L"", false},
    };
    for (const auto &c : links)
        EXPECT_EQ(c.safe, IsShellSafeLink(c.url)) << c.url;
    EXPECT_FALSE(IsShellSafeLink(nullptr));
}

TEST(PluginFields, TheNextAndPreviousTextField)
{
    // one, a button without a name, two, a hidden input, three
    const std::vector<PageField> page = {
        {true, L"one"}, {false, L""}, {true, L"two"}, {false, L"secret"}, {true, L"three"}};
    // The active element is found by its name without regard to case. From "two" at index 2,
    // forward skips the hidden input at 3 and gives 4; backward skips the button at 1 and gives 0.
    const struct {
        const char *what;
        // Without a name the active element cannot be placed in the page, so the search starts
        // from an end: forward gives the first text field, backward the last.
        bool hasName;
        const wchar_t *active;
        bool backward;
        // An index into the page, counting the elements that are not text fields too. For "secret"
        // it is 0, not the 4 that follows index 3: the name of a non-text element is treated as
        // not found.
        int focused;
    } cases[] = {
        {"forward from the second", true, L"two", false, 4},
        {"backward from the second", true, L"TWO", true, 0},
        {"forward from the third wraps to the first", true, L"three", false, 0},
        {"backward from the first wraps to the last", true, L"one", true, 4},
        {"forward from a button without a name", false, L"", false, 0},
        {"backward from a button without a name", false, L"", true, 4},
        {"a hidden input is never a field", true, L"secret", false, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.focused, PickAdjacentField(page, c.hasName, c.active, c.backward)) << c.what;
    EXPECT_EQ(-1, PickAdjacentField({{false, L"a"}}, true, L"a", false)) << "no text field: nothing";
}

// ---- descriptions, menus and the dialog ----------------------------------------------------

class Plugins : public ::testing::Test {
protected:
    // Runs before each test and removes what an interrupted run may have left, since the tests
    // compare whole record lists, whole logs and whole message lists.
    void SetUp() override
    {
        // File names are appended to this directly, here and in the tests, so it has to end in a
        // backslash. ClearDescriptions uses it and so must come later.
        folder = PluginFolder();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        log = std::wstring(temp) + L"testplugin-log.txt";
        // A log that does not exist yet makes this call fail, which is fine: Log() reads a missing
        // file as no lines.
        DeleteFileW(log.c_str());
        // The log's path reaches the test library through the process environment, so it must be
        // set before a description that names the library is loaded.
        SetEnvironmentVariableW(L"TESTPLUGIN_LOG", log.c_str());
        ClearDescriptions();
        // The choice among an action's texts depends on language and region. Tests start from
        // English without a region; one that needs a region sets it itself.
        wcscpy(g_languageCode, L"EN");
        g_regionCode[0] = 0;
        wb::AnswerBoxes(IDOK);
        wb::ClearBoxes();
        ResetClientSeams();
    }
    // Runs even when an ASSERT has left the test early, so records do not reach the next test. The
    // fixture's host window still exists here, so panes are unloaded while their parent is alive.
    void TearDown() override
    {
        UnloadPlugins();
        ClearDescriptions();
        ResetClientSeams();
        // A handler may hold references to the locals of a test body that has already returned, so
        // it must not stay installed.
        wb::SetDialogHandler(nullptr);
    }
    void ClearDescriptions()
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"*.plx").c_str(), &found);
        // No match is the usual case in an empty folder; there is then no search handle to close.
        if (search == INVALID_HANDLE_VALUE)
            return;
        // FindFirstFileW has already delivered the first file, so the deletion comes before the
        // next one is asked for.
        do
            DeleteFileW((folder + found.cFileName).c_str());
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // An existing file of that name is replaced, which lets a test rewrite a description between
    // loads. The stream closes on return, so the file is complete before the loader opens it;
    // binary mode keeps the line ends as written.
    void Write(const wchar_t *name, const std::string &xml)
    {
        std::ofstream out((folder + name).c_str(), std::ios::binary);
        out << xml;
    }
    // Opens the file anew at each call and so gives the calls logged since it was last deleted. A
    // missing file gives no lines, which is how the tests see that no plug-in function ran.
    std::vector<std::string> Log()
    {
        std::vector<std::string> lines;
        std::ifstream in(log.c_str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The pointers are those of the program's own list, in load order; they must not be used after
    // UnloadPlugins.
    std::vector<CPlugin *> Records()
    {
        std::vector<CPlugin *> out;
        for (CPlugin *p = FirstPlugin(); p; p = p->next)
            out.push_back(p);
        return out;
    }
    // Keeps the order in which the boxes came up; with several refused files, the tests match
    // messages to files by that order.
    std::vector<std::wstring> Messages()
    {
        std::vector<std::wstring> out;
        for (const wb::BoxRecord &b : wb::Boxes())
            if (b.messageBox)
                out.push_back(b.text);
        return out;
    }

    std::wstring folder, log;
    // Parent of the tab panes and owner of the dialogs; being a member, it is destroyed after
    // TearDown.
    wb::Host host{300, 200, L"plug-ins"};
};

// An XML declaration is allowed only at the very start of a file, so the descriptions are built by
// putting this in front.
const char kHeader[] = "<?xml version=\"1.0\"?>\n";

TEST_F(Plugins, DescriptionsBecomeRecordsWithTheirPlacesAndTexts)
{
    // Mixed case in the element names and attribute values is deliberate: both must be matched
    // without regard to it. The first plug-in gives eight records (six actions, a tab and a
    // listener; the unknown element gives none) and the second gives one, nine in all.
    Write(L"helper.plx", std::string(kHeader) + R"(<quillet>
 <plugin>
  <action><url>https://example.org/a</url><text>Open site</text></action>
  <name>Helper</name><CREATOR>Ostrel</CREATOR><version>1.2</version>
  <action context="contact"><text>Contact thing</text><dll actionfunction="PluginAction">testplugin.dll</dll></action>
  <action context="Folder" menu="true" pane="TRUE" conversation="true" main="false">
   <text language="fr">Dossier</text><text>Folder thing</text></action>
  <action context="contact" menu="False"><text>First</text><text language="en">English</text><text>Later</text></action>
  <action><text language="FR">Seulement</text></action>
  <action><image>pics/act.bmp</image></action>
  <tab><text language="FR">Onglet</text><url>https://example.org/tab</url><image>tab.bmp</image></tab>
  <listener><dll initfunction="PluginInit" unloadfunction="PluginUnload">testplugin.dll</dll></listener>
  <other/>
 </plugin>
 <plugin><name>Second</name><action><text>Two</text></action></plugin>
</quillet>)");
    // Well-formed, but with another root element: such a file is passed over, with neither a
    // record nor a message.
    Write(L"elsewhere.plx", std::string(kHeader) + "<Ostrel><plugin><name>No</name><action/></plugin></Ostrel>");
    LoadPluginsIn(folder, host.hwnd());
    EXPECT_TRUE(Messages().empty());
    const std::vector<CPlugin *> r = Records();
    ASSERT_EQ(9u, r.size());
    // An action without attributes goes to the main window's menus. Naming a contact or folder
    // context takes it out of those menus unless menu="true" puts it back, as in the third row.
    // For the text, one in the interface's language wins over those without a language, then
    // another language's is taken ("Seulement"), and with no text at all a question mark stands
    // in.
    const struct {
        int kind;
        const wchar_t *text;
        int main, conversation, menus, panes, contact, folder;
    } expected[] = {
        {CPlugin::kAction, L"Open site", 1, 0, 1, 0, 0, 0},
        {CPlugin::kAction, L"Contact thing", 1, 0, 0, 0, 1, 0},
        {CPlugin::kAction, L"Folder thing", 0, 1, 1, 1, 0, 1},
        {CPlugin::kAction, L"English", 1, 0, 0, 0, 1, 0},
        {CPlugin::kAction, L"Seulement", 1, 0, 1, 0, 0, 0},
        {CPlugin::kAction, L"?", 1, 0, 1, 0, 0, 0},
        {CPlugin::kTab, L"", 1, 0, 0, 0, 0, 0},
        {CPlugin::kListener, L"", 1, 0, 0, 0, 0, 0},
        {CPlugin::kAction, L"Two", 1, 0, 1, 0, 0, 0},
    };
    for (size_t i = 0; i < r.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].kind, r[i]->kind);
        EXPECT_EQ(expected[i].text, W(r[i]->text));
        // The places are compared for actions alone; in the tab and listener rows those columns
        // are just filler.
        if (r[i]->kind == CPlugin::kAction) {
            EXPECT_EQ(expected[i].main, r[i]->inMainWindow);
            EXPECT_EQ(expected[i].conversation, r[i]->inConversation);
            EXPECT_EQ(expected[i].menus, r[i]->inMenus);
            EXPECT_EQ(expected[i].panes, r[i]->inPanes);
            EXPECT_EQ(expected[i].contact, r[i]->contactContext);
            EXPECT_EQ(expected[i].folder, r[i]->folderContext);
        }
        // Records 0 to 7 come from the first plug-in element and 8 from the second; both carry the
        // same file name, without its folder.
        EXPECT_EQ(i < 8 ? L"Helper" : L"Second", W(r[i]->name));
        EXPECT_EQ(L"helper.plx", W(r[i]->file));
    }
    EXPECT_EQ(L"Ostrel", W(r[0]->creator)) << "named after the first action, still its plug-in's";
    EXPECT_EQ(L"1.2", W(r[0]->version));
    EXPECT_EQ(folder + L"testplugin.dll", W(r[1]->library));
    EXPECT_EQ(L"PluginAction", W(r[1]->actionFunction));
    // The slash of the description has become a backslash. This test writes no picture files, so
    // loading does not depend on their being there.
    EXPECT_EQ(folder + L"pics\\act.bmp", W(r[5]->image));
    EXPECT_EQ(folder + L"tab.bmp", W(r[6]->image));
    // The pane is created during loading, as a child of the window given to LoadPluginsIn.
    ASSERT_NE(nullptr, r[6]->pane);
    EXPECT_EQ(host.hwnd(), ::GetParent(r[6]->pane->m_hWnd));
    EXPECT_EQ((std::vector<std::string>{"init"}), Log()) << "the listener's init function ran once";

    // A text in the interface's language and region.
    UnloadPlugins();
    // With EN and GB the text marked "engb" wins over the plain one, while "ENUS" and "ENG" do not
    // match at all.
    wcscpy(g_regionCode, L"GB");
    Write(L"helper.plx", std::string(kHeader) + R"(<Quillet><plugin><action><text>Plain</text>
      <text language="ENUS">Color</text><text language="engb">Colour</text><text language="ENG">No</text>
      </action></plugin></Quillet>)");
    LoadPluginsIn(folder, host.hwnd());
    ASSERT_NE(nullptr, FirstPlugin());
    EXPECT_EQ(L"Colour", W(FirstPlugin()->text));
    UnloadPlugins();
    // The log still holds "init" from the first load; "unload" came from the UnloadPlugins before
    // the second. The second description has no listener and adds no line.
    EXPECT_EQ((std::vector<std::string>{"init", "unload"}), Log()) << "the unload function at the end";
    EXPECT_EQ(nullptr, FirstPlugin());
}

TEST_F(Plugins, MenusTakeTheirActionsAndRunThem)
{
    std::string actions = R"(<action><text>Refused</text>
      <dll actionfunction="PluginAction" validatefunction="PluginRefused">testplugin.dll</dll></action>
      <action><text>Site</text><url>http://example.org/site</url></action>
      <action><text>Allowed</text>
      <dll actionfunction="PluginSecondAction" validatefunction="PluginAllowed">testplugin.dll</dll></action>)";
    // Indexes 3 to 10, eight more actions after the three above. With the pane action, which has
    // no context either, twelve qualify for the main window's menus; the contact and folder ones
    // do not.
    for (int i = 3; i < 11; i++)
        actions += "<action><text>Action " + std::to_string(i) + "</text></action>";
    actions += R"(<action context="contact"><text>C1</text></action><action context="folder"><text>F1</text></action>
      <action pane="true"><text>In the pane</text><url>https://example.org/pane</url></action>)";
    Write(L"menus.plx", std::string(kHeader) + "<Quillet><plugin><name>Menus</name>" + actions +
                            "</plugin></Quillet>");
    LoadPluginsIn(folder, host.hwnd());

    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, ID_PROPERTIES, L"Properties");
    CPluginMenu table;
    AddPluginMenuItems(table, menu, ID_PROPERTIES, kMainWindowMenus);
    ASSERT_EQ(10, table.GetCount()) << "ten of the twelve for the main window's menus";
    // The anchor, a separator and ten actions.
    ASSERT_EQ(12, GetMenuItemCount(menu));
    EXPECT_EQ((UINT)MF_SEPARATOR, GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR);
    // The identifiers are consecutive, so an item's command less ID_PLUGIN_ACTION_FIRST is its
    // index in the table, the number Invoke takes.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ((UINT)(ID_PLUGIN_ACTION_FIRST + i), GetMenuItemID(menu, 2 + i));
    AddPluginMenuItems(table, menu, ID_PROPERTIES, kMainWindowMenus);
    EXPECT_EQ(12, GetMenuItemCount(menu)) << "added once";
    table.UpdateEnabled(menu);
    EXPECT_TRUE(GetMenuState(menu, ID_PLUGIN_ACTION_FIRST, MF_BYCOMMAND) & MF_GRAYED);
    // GetMenuState gives all bits set for an item that does not exist, so these two checks would
    // also fail if the item were missing. This action has no validate function and stays enabled.
    EXPECT_FALSE(GetMenuState(menu, ID_PLUGIN_ACTION_FIRST + 1, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(menu, ID_PLUGIN_ACTION_FIRST + 2, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);

    // Static because a lambda turned into a plain function pointer cannot capture; cleared because
    // it keeps its contents if the test is repeated in one run.
    static std::vector<std::wstring> opened;
    opened.clear();
    // Stands in for the shell, so no browser starts; TearDown puts the real call back.
    g_clientSeams.shellExecuteEx = [](SHELLEXECUTEINFOW *info) WINAPI -> BOOL {
        opened.push_back(std::wstring(info->lpVerb ? info->lpVerb : L"") + L" " + info->lpFile);
        return TRUE;
    };
    // The table works without the menu, which is already destroyed. Index 0 runs although its item
    // was greyed: the validate function decides the menu's look, not Invoke. The table has indexes
    // 0 to 9, so 10 and -1 do nothing.
    table.Invoke(0, host.hwnd());
    table.Invoke(1, host.hwnd());
    table.Invoke(2, host.hwnd());
    table.Invoke(10, host.hwnd());
    table.Invoke(-1, host.hwnd());
    EXPECT_EQ((std::vector<std::wstring>{L"open http://example.org/site"}), opened);
    EXPECT_EQ((std::vector<std::string>{"action", "second action"}), Log());

    // The contact list's menu: contacts or folders, at most five each; a
    // menu without its anchor gets nothing.
    EXPECT_EQ(1u, PluginActionsFor(kContactMenu).size());
    EXPECT_EQ(L"F1", W(PluginActionsFor(kFolderMenu).at(0)->text));
    HMENU context = CreatePopupMenu();
    AppendMenuW(context, MF_STRING, 100, L"Send a message");
    CPluginMenu contactTable;
    // An anchor of 0 means the end of the menu.
    AddPluginMenuItems(contactTable, context, 0, kContactMenu);
    EXPECT_EQ(3, GetMenuItemCount(context)) << "the item after a separator, without an anchor";
    DestroyMenu(context);
    HMENU bare = CreatePopupMenu();
    CPluginMenu other;
    AddPluginMenuItems(other, bare, ID_PROPERTIES, kMainWindowMenus);
    EXPECT_EQ(0, GetMenuItemCount(bare));
    DestroyMenu(bare);
    // The pane buttons.
    std::vector<PaneAction> pane = PluginPaneActions(false);
    ASSERT_EQ(1u, pane.size());
    EXPECT_EQ(L"In the pane", W(pane[0].text));
    EXPECT_EQ(L"https://example.org/pane", W(pane[0].url));
    // The argument asks for a conversation's buttons; this action has the default places, the main
    // window and not the conversation.
    EXPECT_TRUE(PluginPaneActions(true).empty());
}

TEST_F(Plugins, TheDialogListsEachPluginOnceAndSortsByAColumn)
{
    // The files are written in the order b, a, c, while the rows are expected in the order of the
    // file names.
    Write(L"b-zeta.plx", std::string(kHeader) + "<Quillet><plugin><name>Zeta</name><creator>Zed</creator>"
                                                "<action/></plugin></Quillet>");
    Write(L"a-alpha.plx", std::string(kHeader) + "<Quillet><plugin><name>alpha</name><creator>Yan</creator>"
                                                 "<action/><action/></plugin></Quillet>");
    // Differs from "Zeta" in case alone, so it joins that row, and the row keeps the creator of
    // the plug-in loaded first.
    Write(L"c-zeta.plx", std::string(kHeader) + "<Quillet><plugin><name>ZETA</name><creator>Other</creator>"
                                                "<listener/></plugin></Quillet>");
    LoadPluginsIn(folder, host.hwnd());
    // One action, two actions and one listener; the three plug-ins behind them make two rows.
    ASSERT_EQ(4u, Records().size());
    std::vector<std::vector<std::wstring>> rows;
    // Called while DoModal is running, so the references it takes are still good; the value it
    // returns is the result DoModal gives below.
    wb::SetDialogHandler([&](HWND dialog) {
        CPluginsDlg *self = nullptr;
        HWND list = GetDlgItem(dialog, IDC_PLUGIN_LIST);
        auto read = [&] {
            std::vector<std::wstring> names;
            for (int i = 0; i < ListView_GetItemCount(list); i++) {
                wchar_t text[64] = L"", creator[64] = L"";
                ListView_GetItemText(list, i, 0, text, 64);
                ListView_GetItemText(list, i, 1, creator, 64);
                names.push_back(std::wstring(text) + L"/" + creator);
            }
            rows.push_back(names);
        };
        (void)self;
        read();
        // The notification a list view sends its parent when a column header is clicked, made by
        // hand; iSubItem 1 is the creator column. SendMessageW returns after the dialog has
        // handled it, so the next read sees the new order.
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = list;
        click.hdr.idFrom = IDC_PLUGIN_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iSubItem = 1;
        SendMessageW(dialog, WM_NOTIFY, IDC_PLUGIN_LIST, (LPARAM)&click);
        read();
        SendMessageW(dialog, WM_NOTIFY, IDC_PLUGIN_LIST, (LPARAM)&click);
        read();
        EXPECT_TRUE(ShotDialog(dialog, "plugins-dialog"));
        return IDOK;
    });
    CPluginsDlg dialog;
    EXPECT_EQ(IDOK, dialog.DoModal(host.hwnd()));
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ((std::vector<std::wstring>{L"alpha/Yan", L"Zeta/Zed"}), rows[0]) << "one row per name, in load order";
    // Yan sorts before Zed, so ascending order equals the load order here; the reversed rows after
    // the second click are what show the list moving.
    EXPECT_EQ((std::vector<std::wstring>{L"alpha/Yan", L"Zeta/Zed"}), rows[1]) << "by creator";
    EXPECT_EQ((std::vector<std::wstring>{L"Zeta/Zed", L"alpha/Yan"}), rows[2]) << "the same column again: reversed";
}

TEST_F(Plugins, AHostileDescriptionIsRefusedWholeAndNothingOfItLoads)
{
    // An acceptable listener placed ahead of the refused element in each case. Were the elements
    // acted on as they are read, its init function would already have run and logged a line.
    const std::string listener =
        R"(<listener><dll initfunction="PluginInit" unloadfunction="PluginUnload">testplugin.dll</dll></listener>)";
    const struct {
        const char *what;
        std::string body;
        // The string resource whose text the message must contain, so a case passes only when
        // refused for the expected reason.
        UINT reason;
    } cases[] = {
        {"a library by absolute path", R"(<listener><dll initfunction="PluginInit">C:\windows\system32\testplugin.dll</dll></listener>)",
         IDS_PLUGIN_OUTSIDE_FOLDER},
        {"a library on a share", R"(<action><dll>\\server\share\testplugin.dll</dll></action>)",
         IDS_PLUGIN_OUTSIDE_FOLDER},
        {"a library above the folder", R"(<action><dll>..\plugins\testplugin.dll</dll></action>)",
         IDS_PLUGIN_OUTSIDE_FOLDER},
        {"a picture above the folder", R"(<tab><image>sub\..\..\secret.bmp</image></tab>)",
         IDS_PLUGIN_OUTSIDE_FOLDER},
        {"a picture in a library elsewhere", R"(<action><image>C:\art.dll|3</image></action>)",
         IDS_PLUGIN_OUTSIDE_FOLDER},
        {"a class identifier that would write the page",
         R"(<tab><guid>8856F961-340A-11D0-A96B-00C04FD705A2" onload="x</guid></tab>)", IDS_PLUGIN_BAD_CLASS_ID},
        {"a program for the shell", R"(<action><url>file:///C:/windows/system32/calc.exe</url></action>)",
         IDS_PLUGIN_BAD_LINK},
        {"a script address", R"(<action><url>javascript:alert(1)</url></action>)", IDS_PLUGIN_BAD_LINK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so each case clears files, log and boxes itself;
        // otherwise the single message and the empty log could not be checked.
        ClearDescriptions();
        DeleteFileW(log.c_str());
        wb::ClearBoxes();
        Write(L"hostile.plx", std::string(kHeader) + "<Quillet><plugin><name>Hostile</name>" + listener + c.body +
                                  "</plugin></Quillet>");
        LoadPluginsIn(folder, host.hwnd());
        EXPECT_EQ(nullptr, FirstPlugin());
        EXPECT_TRUE(Log().empty()) << "no init function ran";
        const std::vector<std::wstring> messages = Messages();
        ASSERT_EQ(1u, messages.size());
        // The message names the file by its full path, so the user can tell which description was
        // refused.
        EXPECT_NE(std::wstring::npos, messages[0].find(folder + L"hostile.plx")) << messages[0];
        EXPECT_NE(std::wstring::npos, messages[0].find(W(LoadResString(c.reason)))) << messages[0];
        UnloadPlugins();
    }

    // A declaration in the prolog is refused before the parser sees it; a
    // file that does not parse says where; the good file beside them loads.
    ClearDescriptions();
    wb::ClearBoxes();
    Write(L"a-dtd.plx", std::string(kHeader) + "<!DOCTYPE Quillet [<!ENTITY x \"y\">]>\n<Quillet><plugin>" +
                            listener + "</plugin></Quillet>");
    // The action and plugin elements are never closed, so the end tag of the root does not match
    // and the parser refuses the file.
    Write(L"b-broken.plx", std::string(kHeader) + "<Quillet>\n<plugin>\n<action>\n</Quillet>");
    Write(L"c-good.plx", std::string(kHeader) + "<Quillet><plugin><name>Good</name>" + listener + "</plugin></Quillet>");
    LoadPluginsIn(folder, host.hwnd());
    // Refusal is per file: two bad ones ahead of it do not stop the third from loading.
    ASSERT_EQ(1u, Records().size());
    EXPECT_EQ(L"Good", W(FirstPlugin()->name));
    const std::vector<std::wstring> messages = Messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_NE(std::wstring::npos, messages[0].find(W(LoadResString(IDS_PLUGIN_DECLARATION)))) << messages[0];
    // Wine's parser gives no line or reason: the message has its place.
    EXPECT_NE(std::wstring::npos, messages[1].find(folder + L"b-broken.plx")) << messages[1];
    // A result of 0 means the message begins with the text; the first 20 characters are compared,
    // which leaves the rest free to vary.
    EXPECT_EQ(0u, messages[1].find(W(LoadResString(IDS_PLUGIN_BAD_FILE)).substr(0, 20))) << messages[1];
}

// ---- the browser panes -----------------------------------------------------------------------

class BrowserPane : public ::testing::Test {
protected:
    FakeBrowser browser;
    // Declared after the browser because it takes its address, and destroyed before it. Nothing
    // uses the factory by name: while it exists, panes get the fake browser instead of the
    // system's.
    FakeBrowserFactory factory{&browser};
    wb::Host host{320, 240, L"pane host"};
};

TEST_F(BrowserPane, StartsOnItsPageAndConnectsToTheBrowsersEvents)
{
    CBrowserCtl pane;
    ASSERT_NE(nullptr, pane.Create(host.hwnd()));
    wchar_t cls[32] = L"";
    GetClassNameW(pane.m_hWnd, cls, 32);
    EXPECT_STREQ(L"TQBrowser", cls);
    EXPECT_EQ(0, GetDlgCtrlID(pane.m_hWnd));
    // Creating the pane is enough to navigate it; no further call is needed for the start page.
    ASSERT_EQ(1u, browser.navigations.size());
    EXPECT_EQ(BrowserStartPage(), browser.navigations[0].url);
    EXPECT_EQ(0u, BrowserStartPage().find(L"res://"));
    EXPECT_EQ(L"/205", BrowserStartPage().substr(BrowserStartPage().size() - 4));
    EXPECT_TRUE(IsEqualIID(DIID_DWebBrowserEvents2, pane.GetEventInterface()));
    // The cookie the fake gives out for the connection; the same number has to come back when the
    // pane disconnects.
    EXPECT_EQ(7u, pane.GetAdviseCookie());
    ASSERT_NE(nullptr, browser.sink.p);
    // Destroys the window but not the C++ object, which can still be asked whether it has let go
    // of the browser.
    pane.DestroyWindow();
    EXPECT_EQ(7u, browser.unadvised) << "disconnected when the window goes";
    EXPECT_EQ(nullptr, pane.GetBrowser());
}

TEST_F(BrowserPane, KeepsItsOwnPagesAndSendsFollowedWebLinksToANewWindow)
{
    CBrowserCtl pane;
    ASSERT_NE(nullptr, pane.Create(host.hwnd()));
    // Drops the start page's navigation, so the counts below begin at zero.
    browser.navigations.clear();
    // The start page loads in the pane.
    EXPECT_FALSE(browser.RaiseBeforeNavigate(BrowserStartPage().c_str(), nullptr));
    // Raised by hand, as the fake loads nothing. Completion clears the pass flag, and from then on
    // a navigation is judged as coming from the page.
    browser.RaiseNavigateComplete();
    EXPECT_FALSE(pane.GetPassFlag());

    NavigateBrowserPane(&pane, L"https://example.org/home");
    // The flag marks a navigation the program itself asked for, until its completion.
    EXPECT_TRUE(pane.GetPassFlag());
    EXPECT_EQ(L"https://example.org/home", W(pane.GetCurrentUrl()));
    NavigateBrowserPane(&pane, L"https://example.org/home");
    ASSERT_EQ(1u, browser.navigations.size()) << "the same address twice: once";
    browser.RaiseNavigateComplete();
    EXPECT_FALSE(pane.GetPassFlag());

    // A link followed from the page: cancelled here, sent to a new window.
    EXPECT_TRUE(browser.RaiseBeforeNavigate(L"https://example.org/next", L"Referer: https://example.org/home"));
    // The Referer header is what tells a followed link from the page's own navigation; compare the
    // call without one further down.
    ASSERT_EQ(2u, browser.navigations.size());
    EXPECT_EQ(L"https://example.org/next", browser.navigations[1].url);
    // Bit 1 is navOpenInNewWindow. When the browser reports this navigation in turn, the same bit
    // keeps the pane from cancelling it again.
    EXPECT_EQ(1, browser.navigations[1].flags & 1);
    EXPECT_EQ(L"Referer: https://example.org/home", browser.navigations[1].headers);
    EXPECT_EQ(L"https://example.org/home", W(pane.GetCurrentUrl())) << "the pane keeps its page";
    // That new navigation, with its flag, goes through.
    EXPECT_FALSE(browser.RaiseBeforeNavigate(L"https://example.org/next", L"Referer: https://example.org/home", 1));
    // Not a web or mail address: cancelled, and no window.
    EXPECT_TRUE(browser.RaiseBeforeNavigate(L"file:///C:/windows/system32/calc.exe", L"Referer: x"));
    EXPECT_EQ(2u, browser.navigations.size());
    // Without a Referer (the page itself navigates): in the pane.
    EXPECT_FALSE(browser.RaiseBeforeNavigate(L"https://example.org/inner", L""));
    // The current address is taken over when the navigation begins, before it completes.
    EXPECT_EQ(L"https://example.org/inner", W(pane.GetCurrentUrl()));
    browser.RaiseNavigateComplete();
    // A new address of the program's still loads in the pane.
    NavigateBrowserPane(&pane, L"https://example.org/other");
    // The home page, the link sent to a new window and this one; raised events are not calls to
    // navigate and do not count.
    EXPECT_EQ(3u, browser.navigations.size());
    EXPECT_EQ(L"https://example.org/other", W(pane.GetCurrentUrl()));
}

TEST_F(BrowserPane, PassesTheMainWindowsKeysAndCommands)
{
    CBrowserCtl pane;
    ASSERT_NE(nullptr, pane.Create(host.hwnd()));
    pane.ExecDelete();
    EXPECT_EQ(std::vector<DWORD>{17}, browser.commands);
    // The innermost first child gets the character.
    wb::Host inner(10, 10, L"inner");
    // Static so that the window procedure below, which cannot capture, can reach it.
    static std::vector<std::pair<WPARAM, LPARAM>> chars;
    chars.clear();
    HWND child = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD, 0, 0, 5, 5, pane.m_hWnd, nullptr, nullptr, nullptr);
    HWND innermost = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD, 0, 0, 5, 5, child, nullptr, nullptr, nullptr);
    // Replaces the control's procedure to record the characters. The plus turns the lambda into a
    // function pointer, which can then be cast to an integer.
    SetWindowLongPtrW(innermost, GWLP_WNDPROC, (LONG_PTR) + [](HWND w, UINT m, WPARAM wp, LPARAM lp) WINAPI -> LRESULT {
        if (m == WM_CHAR)
            chars.push_back({wp, lp});
        return DefWindowProcW(w, m, wp, lp);
    });
    pane.SendChar(13);
    // Lets a posted message be delivered before the list is compared.
    wb::Pump();
    // The 1 in the second value is WM_CHAR's repeat count: one key press.
    EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{13, 1}}), chars);
    // Without a document the body and the fields are left alone.
    SetBrowserPaneBody(&pane, L"<b>x</b>");
    pane.FocusAdjacentField(false);
    EXPECT_TRUE(pane.GetPassFlag());
}

TEST_F(BrowserPane, WithoutItsEventInterfaceThePaneStillNavigates)
{
    // Must be set before Create, which is when the pane looks up the event interface and connects;
    // without it the cookie stays 0.
    browser.classInfo = false;
    CBrowserCtl pane;
    ASSERT_NE(nullptr, pane.Create(host.hwnd()));
    EXPECT_EQ(0u, pane.GetAdviseCookie());
    EXPECT_EQ(nullptr, browser.sink.p);
    NavigateBrowserPane(&pane, L"https://example.org/");
    // The start page and the address given here.
    EXPECT_EQ(2u, browser.navigations.size());
}

TEST_F(Plugins, TabPanesAreFilledOnceWithTheirPageOrTheirControl)
{
    // The Plugins fixture has no browser of its own. As locals these two are gone before TearDown
    // runs, hence the UnloadPlugins at the end of the body, which removes the panes while the fake
    // still exists.
    FakeBrowser browser;
    FakeBrowserFactory factory(&browser);
    Write(L"tabs.plx", std::string(kHeader) + R"(<Quillet><plugin><name>Tabs</name>
      <tab><text>Page</text><url>https://example.org/tab</url></tab>
      <tab><text>Control</text><guid>{8856F961-340A-11D0-A96B-00C04FD705A2}</guid></tab>
      <tab><text>Empty</text></tab></plugin></Quillet>)");
    LoadPluginsIn(folder, host.hwnd());
    ASSERT_EQ(3, CountPluginTabs());
    EXPECT_EQ(3u, browser.navigations.size()) << "each pane starts on the start page";
    CPlugin *page = PluginTabAt(0), *control = PluginTabAt(1), *empty = PluginTabAt(2);
    EXPECT_EQ(L"8856F961-340A-11D0-A96B-00C04FD705A2", W(control->guid));
    // The position among the tabs, not among the records.
    EXPECT_EQ(1, IndexOfPluginTab(control));
    ShowAllHomePages();
    ShowAllHomePages();
    // Three start pages and one address. The second call adds nothing because filled panes are
    // skipped, and the control's pane is filled by writing a body, not by navigating.
    ASSERT_EQ(4u, browser.navigations.size());
    EXPECT_EQ(L"https://example.org/tab", browser.navigations[3].url);
    EXPECT_EQ(1, page->paneFilled);
    EXPECT_EQ(1, control->paneFilled);
    // With neither an address nor a control there is nothing to fill it with, so it stays on the
    // start page.
    EXPECT_EQ(0, empty->paneFilled);
    EXPECT_EQ(L"<OBJECT CLASSID=\"CLSID:8856F961-340A-11D0-A96B-00C04FD705A2\" HEIGHT=\"100%\" WIDTH=\"100%\"></OBJECT>",
              PluginControlBody(control->guid));
    // Shown over the contact list's place while a user is signed in.
    RECT area = {22, 32, 200, 150};
    ShowPluginPane(page, area, true, false);
    RECT r;
    // GetWindowRect gives screen coordinates while the area is in the host's client coordinates;
    // the rectangle is converted as two points before comparing.
    GetWindowRect(page->pane->m_hWnd, &r);
    MapWindowPoints(nullptr, host.hwnd(), (POINT *)&r, 2);
    EXPECT_TRUE(EqualRect(&area, &r));
    // Reads the pane's own style bit; IsWindowVisible would also depend on whether the host window
    // is shown.
    EXPECT_TRUE(GetWindowLongW(page->pane->m_hWnd, GWL_STYLE) & WS_VISIBLE);
    HidePluginPane(page);
    EXPECT_FALSE(GetWindowLongW(page->pane->m_hWnd, GWL_STYLE) & WS_VISIBLE);
    UnloadPlugins();
}

// This Wine's WebBrowser control is made and hosted, and names its events;
// it loads no page (no rendering engine here).
TEST(SystemBrowserPane, IsHostedAndConnected)
{
    // No FakeBrowserFactory here, so the pane creates the system's control.
    wb::Host host(320, 240, L"pane host");
    CBrowserCtl pane;
    ASSERT_NE(nullptr, pane.Create(host.hwnd()));
    ASSERT_NE(nullptr, pane.GetBrowser()) << "the system's browser gives IWebBrowser2";
    EXPECT_TRUE(IsEqualIID(DIID_DWebBrowserEvents2, pane.GetEventInterface()));
    // The system picks the cookie, so the check is just that it is not 0, the value for no
    // connection.
    EXPECT_NE(0u, pane.GetAdviseCookie());
    NavigateBrowserPane(&pane, L"about:blank");
    // Lets the control work through its queued messages before its window is destroyed.
    wb::Pump();
    pane.DestroyWindow();
    EXPECT_EQ(nullptr, pane.GetBrowser());
}

} // namespace
