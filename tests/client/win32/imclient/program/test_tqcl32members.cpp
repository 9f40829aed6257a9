// Every member of the automation object, called on the running client
// signed in through its dialog.
#include "tqcl32fixture.h"

namespace {

using namespace tqcl32test;

// A class of the registry pointed at a program that ends at once, for the
// members that hand a file or an address to the shell; the old command is
// put back afterwards.
class ShellCommand {
public:
    // RegText reads the command that stands under the class and the destructor puts it back, so an
    // object of this kind has to outlive the rows that may reach the shell. The object keeps the
    // full path down to the command key, because both ends work on that key's default value.
    explicit ShellCommand(const std::wstring &key) : m_key(key + L"\\shell\\open\\command")
    {
        // The old command has to be read before the next call overwrites it; afterwards there
        // would be nothing left to restore.
        m_old = RegText(HKEY_CLASSES_ROOT, m_key);
        const std::wstring quiet = L"\"C:\\windows\\system32\\rundll32.exe\"";
        // A null value name writes the key's default value, and RegSetKeyValueW creates the key if
        // it is missing. The size is in bytes and counts the terminating zero, hence the length
        // plus one, times the size of a wide character.
        RegSetKeyValueW(HKEY_CLASSES_ROOT, m_key.c_str(), nullptr, REG_SZ, quiet.c_str(),
                        static_cast<DWORD>((quiet.size() + 1) * sizeof(wchar_t)));
    }
    ~ShellCommand()
    {
        // The text (none) stands for a class that had no command before. In that case the value is
        // removed instead of being written back, or the marker itself would end up registered as a
        // command.
        if (m_old == L"(none)")
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, m_key.c_str(), nullptr);
        else
            RegSetKeyValueW(HKEY_CLASSES_ROOT, m_key.c_str(), nullptr, REG_SZ, m_old.c_str(),
                            static_cast<DWORD>((m_old.size() + 1) * sizeof(wchar_t)));
    }

private:
    std::wstring m_key, m_old;
};

// One member called with its arguments: the result it must give (kFails:
// any failure code), what must hold afterwards (waited for), and what a
// failed wait reports of the state it found.
const HRESULT kFails = 0x7FFFFFFF;
// Rows are run in the order of their table and may depend on what earlier rows stored. The call
// runs once, but the check in after can be run again and again until it holds, so it must stand
// being repeated.
struct Row {
    std::string member;
    std::function<HRESULT()> call;
    // Compared exactly unless it is kFails. That marker has its top bit clear, so it is itself no
    // failure code and cannot be confused with a real one such as E_FAIL, which a row can still
    // ask for by name.
    HRESULT expected;
    // Null when the result is all that the row checks; Run then goes straight on to the next row.
    std::function<bool()> after;
    // Only called while a failure message is being put together, so it may do slower work such as
    // reading a whole log.
    std::function<std::string()> found = nullptr;
};

// A 24-bit picture of one colour, 24 pixels square.
const COLORREF kPictureColor = RGB(200, 30, 40);
void WritePicture(const std::wstring &path)
{
    // The rows of a bitmap are padded to a multiple of four bytes. 24 pixels of 3 bytes make 72
    // bytes, which is such a multiple already, so the pixels can be written without padding.
    // Another side, say 25 with 75 bytes, would need a filler byte in each row.
    const int side = 24, row = side * 3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = info.biHeight = side;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    // The pixels start right after the two headers, at 14 + 40 = 54 bytes, and take 72 * 24 = 1728
    // bytes, so the file size given here is 1782.
    file.bfSize = file.bfOffBits + row * side;
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(&file), sizeof file);
    out.write(reinterpret_cast<const char *>(&info), sizeof info);
    // A 24-bit bitmap stores blue first, then green, then red, so the bytes are 40, 30, 200. With
    // one colour throughout, it makes no difference that the rows are stored from the bottom up.
    const char pixel[3] = {(char)GetBValue(kPictureColor), (char)GetGValue(kPictureColor), (char)GetRValue(kPictureColor)};
    for (int i = 0; i < side * side; ++i)
        out.write(pixel, 3);
}

// The screen's colour just inside the bottom-right corner of the main
// window's contact list, once it has been painted.
COLORREF CornerOf(HWND main)
{
    // A missing list gives CLR_INVALID, which is also what GetPixel returns when it cannot read a
    // point. Callers that test for a colour being different have to rule this value out
    // themselves.
    HWND list = DescendantOf(main, L"TQContacts");
    if (!list)
        return CLR_INVALID;
    // RDW_UPDATENOW has the window painted before the call returns, so the pixel read below shows
    // the present background and not an earlier one.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    GetWindowRect(list, &r);
    HDC screen = GetDC(nullptr);
    // The pixel comes from the screen and not from the window, so anything lying in front of the
    // list would be read instead; the rows keep the main window topmost for that reason. Six
    // pixels in from the corner is well inside a picture of 24 pixels placed there.
    const COLORREF c = GetPixel(screen, r.right - 6, r.bottom - 6);
    ReleaseDC(nullptr, screen);
    return c;
}

// What Wine's script host prints for a JScript text run against the client
// (its output, or empty when it could not run). The host cannot wait for
// events, so scripts only call.
std::string RunScript(const std::wstring &folder, const char *script)
{
    // The folder must end in a backslash, as the file name is appended directly. GetTempPathW,
    // where the caller's folder comes from, returns its path that way.
    const std::wstring path = folder + L"tqcl32-script.js";
    // The stream is a temporary that is destroyed at the end of this statement, so the script is
    // flushed and closed before the host opens it.
    std::ofstream(path.c_str()) << script;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0))
        return "";
    // Both pipe ends were created inheritable. Only the write end is meant for the child, so
    // inheritance is taken away from the read end before the process starts.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // Errors go into the same pipe as the output, so a script that breaks shows its message in the
    // text the test prints on failure.
    si.hStdOutput = si.hStdError = write;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it is given the string's own buffer and
    // not a constant. The quotes keep a path with spaces together as one argument.
    std::wstring line = L"cscript.exe //nologo \"" + path + L"\"";
    std::string out;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        // The child has its own copy of the write end. If this one stayed open, the pipe would
        // never report its end and the loop below would hang after the script had finished.
        CloseHandle(write);
        write = nullptr;
        char buf[512];
        DWORD got = 0;
        // The loop ends when ReadFile fails, as it does once the last write end is closed, or when
        // it gives no bytes. The buffer is not terminated, so the count has to be passed to
        // append.
        while (ReadFile(read, buf, sizeof buf, &got, nullptr) && got)
            out.append(buf, got);
        // The output has ended by now; this only gives the process itself time to finish before
        // its handles are closed.
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    // The write end is still open here only when the process could not be started; otherwise it
    // was closed and set to null above.
    if (write)
        CloseHandle(write);
    CloseHandle(read);
    DeleteFileW(path.c_str());
    return out;
}

class Tqcl32Members : public Tqcl32SignIn {
protected:
    // Goes through the rows with EXPECT checks and not ASSERT, so a member that fails is reported
    // under its table and name and the rows after it still run.
    void Run(const char *table, const std::vector<Row> &rows)
    {
        for (const Row &r : rows) {
            const HRESULT hr = r.call();
            // For kFails it is enough that the top bit of the result is set. Otherwise the code
            // has to match exactly, which also tells apart two success codes such as S_OK and
            // 1244.
            if (r.expected == kFails) {
                EXPECT_TRUE(FAILED(hr)) << table << "::" << r.member << " gave " << std::hex << hr;
            } else {
                EXPECT_EQ(r.expected, hr) << table << "::" << r.member << (r.found ? "; found " + r.found() : "");
            }
            // The wait takes place even when the result was wrong, so one row can report both a
            // bad result and a state that never came.
            if (r.after) {
                EXPECT_TRUE(Pump(r.after, 10000))
                    << table << "::" << r.member << ": what follows" << (r.found ? "; found " + r.found() : "");
            }
        }
    }
};

// Every member of the automation object and of the objects it hands out,
// called on the running client signed in as alice, with bob and carol
// signed in through the engine: one row per member (a few members twice,
// for their other paths), in the interfaces' order where the state allows.
// Members that post commands whose windows the client does not open yet
// (help, the conversation window's dialogs and the invite wizard) are
// checked for their result only.
TEST_F(Tqcl32Members, EveryMemberAnswersOnTheRealStack)
{
    PROCESS_INFORMATION client = {};
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    // An ASSERT inside the helper leaves only the helper. This wrapper ends the test as well, so
    // the lines below never work with a null api or window.
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api));
    // The main window shows before alice's list has arrived; the rows below
    // add to her folder "Team" and count her folders.
    ASSERT_TRUE(Pump([&] {
        // The folder is fetched anew on each try, and a count of zero keeps the wait going.
        // Success alone would not do, since a root folder may be there while it is still empty.
        CComPtr<ITQCFolder> top;
        long folders = 0;
        return SUCCEEDED(api->GetRootFolder(&top)) && top && SUCCEEDED(top->GetFolderCount(&folders)) && folders > 0;
    })) << "alice's contact list arrived";
    Peer bob, carol;
    // The peers have to be signed in before the tables run, since rows expect bob to be available,
    // send him a message and invite carol.
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));
    {
        BSTR b = nullptr;
        // Starts as invalid so that a call which succeeds without writing a state still fails the
        // check below.
        TQCPresenceState carolState = TQCPrsInvalid;
        EXPECT_EQ(S_OK, api->LookupAvailability(_bstr_t(L"carol"), &carolState, &b));
        SysFreeString(b);
        EXPECT_EQ(TQCPrsAvailable, carolState) << "carol signed in";
    }
    CComPtr<IConnectionPoint> point;
    EventSink sink;
    DWORD cookie = 0;
    // The sink is connected before any row runs, so that later checks can look for events in
    // everything the client has raised since. It lives on this function's stack and is
    // disconnected again near the end.
    ASSERT_EQ(S_OK, Advise(api, &sink, point, cookie));
    // Rows that open a dialog compare this object's count from before the call with the count
    // afterwards, so it has to exist before the first table starts.
    DialogCloser closer(client.dwProcessId);
    ShellCommand mail(L"mailto"), saved(L"tqtestfile");
    // Ties the extension of the file written below to the class whose command was just replaced.
    // The size of the literal includes its terminating zero: 11 characters, 22 bytes.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L".tqtest", nullptr, REG_SZ, L"tqtestfile", sizeof L"tqtestfile");
    SetShowCloseMessage(L"0");

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring exported = std::wstring(temp) + L"tqcl32-contacts.xml";
    const std::wstring transcript = std::wstring(temp) + L"tqcl32-members.txt";
    const std::wstring openable = std::wstring(temp) + L"tqcl32-members.tqtest";
    const std::wstring picture = std::wstring(temp) + L"tqcl32-members.bmp";
    WritePicture(picture);
    std::ofstream(openable.c_str()) << "saved";
    // A file left over from an earlier run would satisfy the Export row, which only looks whether
    // the file exists, so it is removed first.
    DeleteFileW(exported.c_str());

    // Values the rows read and check.
    long n = 0;
    // The helpers below write these variables and the checks read them later, so a check sees what
    // the latest call stored. The rows capture them by reference for that reason.
    std::wstring got;
    TQCPresenceState state = TQCPrsInvalid;
    // A table is built in full before its first row runs, so these pointers are still null while
    // the lambdas are being made. They get their objects when rows such as StartConversation,
    // GetRootFolder and LookupUser run, and moving such a row behind its users would break them.
    CComPtr<ITQCConversation2> conv;
    CComPtr<ITQCFolder> root, folder;
    CComPtr<ITQCContact2> contact;
    CComPtr<ITQCInstantMessage> message;
    // A plain array owned by this test: image3 destroys the previous one before each read, and the
    // last one is destroyed after the ITQClient2 table.
    SAFEARRAY *image = nullptr;
    int dialogs = 0;
    // Wraps a member that returns a string: the text is copied to got and the BSTR freed, whatever
    // the result was. A null BSTR counts as empty text. The reader is captured by value, because
    // the parameter is gone by the time the row runs.
    auto text = [&](std::function<HRESULT(BSTR *)> read) {
        return [&got, read] {
            BSTR b = nullptr;
            HRESULT hr = read(&b);
            got = b ? b : L"";
            SysFreeString(b);
            return hr;
        };
    };
    // Presets n to -1, so a member that reports success without writing a value cannot pass a
    // check for 0 or 1 with a number left by an earlier row.
    auto number = [&](std::function<HRESULT(long *)> read) {
        return [&n, read] {
            n = -1;
            return read(&n);
        };
    };
    // Clearing image before the read makes the later test for a non-null array prove that this
    // very call delivered one.
    auto image3 = [&](std::function<HRESULT(SAFEARRAY **)> read) {
        return [&image, read] {
            SafeArrayDestroy(image);
            image = nullptr;
            return read(&image);
        };
    };
    // The expected value is copied but n is read only when the check runs, after the call has
    // filled it.
    auto is = [&](long value) { return [&n, value] { return n == value; }; };
    // Only the pointer is kept, so the text must outlive the table; the rows pass string literals.
    // The comparison is for the whole text.
    auto says = [&](const wchar_t *value) { return [&got, value] { return got == value; }; };
    // Notes how many dialogs were seen up to now, immediately before the call. If the count is 3
    // here, aDialog waits until it reaches at least 4, so a dialog from an earlier row cannot
    // count for this one.
    auto dialog = [&](std::function<HRESULT()> call) {
        return [&dialogs, &closer, call] {
            dialogs = closer.Seen();
            return call();
        };
    };
    // A dialog came and went, and the main window takes input again (its
    // modal loop has ended: members that act on it refuse while it is off).
    auto aDialog = [&] {
        return [&dialogs, &closer, main] { return closer.Seen() > dialogs && closer.Idle() && IsWindowEnabled(main); };
    };
    // The window and the wanted state are copied into the check, which asks the window for its
    // extended style afresh on each try.
    auto topmost = [&](HWND w, bool on) {
        return [w, on] { return ((GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) == on; };
    };
    // An empty _bstr_t holds no string at all, so none reaches a member as a null BSTR, unlike the
    // others here.
    _bstr_t none, empty(L""), bobId(L"bob"), team(L"Team"), nobody(L"no-such-user");

    // The automation object (ITQClient, then ITQClient2).
    Run("ITQClient", {
        {"StartConversation", [&] { return api->StartConversation(bobId, empty, &conv); }, S_OK,
         [&] { return conv && TopWindowOf(client.dwProcessId, L"Conversation"); }},
        {"GetCurrentConversation", [&] {
             // The pointer belongs to the row and is released when the row ends, so conv keeps the
             // conversation that StartConversation stored.
             CComPtr<ITQCConversation2> current;
             return api->GetCurrentConversation(&current);
         }, S_OK, nullptr},
        {"AddContact", [&] { return api->AddContact(_bstr_t(L"erin"), team); }, S_OK, nullptr},
        {"AddContact with no user id", dialog([&] { return api->AddContact(empty, empty); }), S_OK, aDialog()},
        {"InviteDlg", [&] { return api->InviteDlg(); }, S_OK, nullptr},
        {"Close", [&] { return api->Close(); }, S_OK, [&] { return !IsWindowVisible(main); }},
        {"Open", [&] { return api->Open(); }, S_OK, [&] { return IsWindowVisible(main) != FALSE; }},
        {"OptionsDlg", dialog([&] { return api->OptionsDlg(); }), S_OK, aDialog()},
        {"SearchArchive", dialog([&] { return api->SearchArchive(); }), S_OK, aDialog()},
        {"LookupAvailability", text([&](BSTR *b) { return api->LookupAvailability(bobId, &state, b); }),
         S_OK, [&] { return state == TQCPrsAvailable; }},
        {"LookupAvailability of nobody", text([&](BSTR *b) { return api->LookupAvailability(nobody, &state, b); }),
         kFails, [&] { return state == TQCPrsUnknown; }},
        {"Export to a file", [&] { return api->Export(_bstr_t(exported.c_str())); }, S_OK,
         [&] { return GetFileAttributesW(exported.c_str()) != INVALID_FILE_ATTRIBUTES; }, [&] {
             // Names the two things that can hold an export back, a disabled main window and an
             // open dialog. Idle tells only whether there is a dialog and not how many, hence the
             // text 0+ or 1+.
             return std::string(IsWindowEnabled(main) ? "the main window on, " : "the main window off, ") +
                    std::to_string(closer.Idle() ? 0 : 1) + "+ dialogs open";
         }},
        {"Export with no file", dialog([&] { return api->Export(empty); }), S_OK, aDialog()},
        {"Import from a file", [&] { return api->Import(_bstr_t(exported.c_str())); }, S_OK, nullptr},
        {"Import with no file", dialog([&] { return api->Import(empty); }), S_OK, aDialog()},
        {"IsLoggedIn", number([&](long *v) { return api->IsLoggedIn(v); }), S_OK, is(1)},
        {"SelectContact", [&] { return api->SelectContact(bobId, team); }, S_OK, nullptr},
        {"GetSelectedContactCount", number([&](long *v) { return api->GetSelectedContactCount(v); }), S_OK, is(1)},
        {"GetSelectedContact beyond the selection", [&] {
             // SelectContact left one contact selected, at index 0, so 1 is the first index past
             // the end. The client answers this with OLE_E_ENUM_NOMORE, while GetConversation
             // further down gives E_FAIL for the same mistake.
             CComPtr<ITQCContact2> beyond;
             return api->GetSelectedContact(1, &beyond);
         }, OLE_E_ENUM_NOMORE, nullptr},
        {"GetRootFolder", [&] { return api->GetRootFolder(&root); }, S_OK, [&] { return root != nullptr; }},
        // Alice never saved a state: the four built-in ones, Available first.
        {"GetCustomStatusCount", number([&](long *v) { return api->GetCustomStatusCount(v); }), S_OK, is(4)},
        {"GetCustomStatus", text([&](BSTR *b) { return api->GetCustomStatus(0, &state, b); }), S_OK,
         [&] { return state == TQCPrsAvailable && !got.empty(); }},
        {"GetCustomStatus beyond the last", text([&](BSTR *b) { return api->GetCustomStatus(4, &state, b); }),
         E_INVALIDARG, nullptr},
        {"SelectCustomStatus", [&] { return api->SelectCustomStatus(0); }, S_OK, nullptr},
        {"SetAvailability Away", [&] { return api->SetAvailability(TQCPrsAway, _bstr_t(L"out"), _bstr_t(L"later")); },
         S_OK, nullptr},
        {"SetAvailability Unknown", [&] { return api->SetAvailability(TQCPrsUnknown, empty, empty); }, E_FAIL, nullptr},
        {"SetAvailability Blocked", [&] { return api->SetAvailability((TQCPresenceState)4, empty, empty); }, E_FAIL,
         nullptr},
        {"GetAvailability", text([&](BSTR *b) { return api->GetAvailability(&state, b); }), S_OK,
         [&] { return state == TQCPrsAway && got == L"out"; }},
        {"ComposeEmail", [&] { return api->ComposeEmail(_bstr_t(L"someone@example.com")); }, S_OK, nullptr},
        {"ShowActionsPane", [&] { return api->ShowActionsPane(1); }, S_OK, nullptr},
        {"AlwaysOnTop on", [&] { return api->AlwaysOnTop(1); }, S_OK, topmost(main, true)},
        {"AlwaysOnTop off", [&] { return api->AlwaysOnTop(0); }, S_OK, topmost(main, false)},
        // The contact list, kept in front, shows a picture file in its
        // bottom-right corner, and the built-in picture again without one; a
        // file that does not load shows none.
        {"SetBackgroundImage of a file", [&] {
             // Put in front first, because the check reads the colour from the screen. The window
             // stays topmost through the next two rows, and the last of them takes it back.
             api->AlwaysOnTop(1);
             return api->SetBackgroundImage(_bstr_t(picture.c_str()));
         }, S_OK, [&] { return CornerOf(main) == kPictureColor; }},
        {"SetBackgroundImage built in", [&] { return api->SetBackgroundImage(empty); }, S_OK,
         [&] { return CornerOf(main) != kPictureColor; }},
        {"SetBackgroundImage of a file that does not load",
         [&] { return api->SetBackgroundImage(_bstr_t(L"C:\\no such picture.bmp")); }, S_OK, [&] {
             // The colour is read before the window gives up its place in front. CLR_INVALID
             // differs from the picture's colour too, so without the second test a failed reading
             // would pass as a list without a picture.
             const COLORREF c = CornerOf(main);
             api->AlwaysOnTop(0);
             return c != kPictureColor && c != CLR_INVALID;
         }},
        {"ShowOnlyOnlineContacts", [&] { return api->ShowOnlyOnlineContacts(0); }, S_OK, nullptr},
        {"WindowsColorScheme does nothing", [&] { return api->WindowsColorScheme(1); }, S_OK,
         [&] { return RegText(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", L"Windows Colors") != L"1"; }},
        {"CheckForNewVersion does nothing", [&] { return api->CheckForNewVersion(); }, S_OK, nullptr},
        {"AddFolder", [&] { return api->AddFolder(_bstr_t(L"Later")); }, S_OK,
         [&] { return SUCCEEDED(root->GetFolderCount(&n)) && n == 2; }},
        {"RenameContact", [&] { return api->RenameContact(bobId, team, _bstr_t(L"B")); }, E_NOTIMPL, nullptr},
        {"RemoveContact", [&] { return api->RemoveContact(bobId, team); }, E_NOTIMPL, nullptr},
        {"MoveContact", [&] { return api->MoveContact(bobId, team, _bstr_t(L"Later")); }, E_NOTIMPL, nullptr},
        {"CustomStatusDlg", dialog([&] { return api->CustomStatusDlg(); }), S_OK, aDialog()},
        {"MoveDlg", [&] { return api->MoveDlg(); }, S_OK, nullptr},
        {"PropertiesDlg", [&] { return api->PropertiesDlg(); }, S_OK, nullptr},
        {"OrganizeDlg", [&] { return api->OrganizeDlg(); }, S_OK, nullptr},
        {"ShowHelp", [&] { return api->ShowHelp(); }, S_OK, nullptr},
        {"AboutDlg", dialog([&] { return api->AboutDlg(); }), S_OK, aDialog()},
        {"GetConversationCount", number([&](long *v) { return api->GetConversationCount(v); }), S_OK, is(1)},
        {"GetConversation beyond the last", [&] {
             // Bob's is the one open conversation and has index 0, so index 1 is already past the
             // end.
             CComPtr<ITQCConversation2> beyond;
             return api->GetConversation(1, &beyond);
         }, E_FAIL, nullptr},
        {"ExpandFolder", [&] { return api->ExpandFolder(team, 0); }, E_NOTIMPL, nullptr},
        {"RenameFolder", [&] { return api->RenameFolder(team, _bstr_t(L"T")); }, E_NOTIMPL, nullptr},
        {"RemoveFolder", [&] { return api->RemoveFolder(team); }, E_NOTIMPL, nullptr},
        {"SortContacts", [&] { return api->SortContacts(1); }, S_OK, nullptr},
        {"URLCommand", [&] { return api->URLCommand(_bstr_t(L"tqim:open")); }, S_OK, nullptr},
        {"Notify", [&] { return api->Notify(_bstr_t(L"Quillet"), _bstr_t(L"one")); }, S_OK, nullptr},
        {"SetSetting", [&] { return api->SetSetting(_bstr_t(L"StartMinimized"), _bstr_t(L"0")); }, S_OK, nullptr},
        {"GetSetting", text([&](BSTR *b) { return api->GetSetting(_bstr_t(L"StartMinimized"), b); }), S_OK, says(L"0")},
        {"GetUserDN", text([&](BSTR *b) { return api->GetUserDN(b); }), S_OK, says(L"cn=alice,o=quillet")},
        {"GetUserDisplayName", text([&](BSTR *b) { return api->GetUserDisplayName(b); }), S_OK, says(L"Alice Demo")},
        {"GetSelectedFolder beyond the selection", [&] {
             CComPtr<ITQCFolder> selected;
             return api->GetSelectedFolder(1, &selected);
         }, OLE_E_ENUM_NOMORE, nullptr},
        {"GetLanguage", text([&](BSTR *b) { return api->GetLanguage(b); }), S_OK, says(L"EN")},
        {"Notify2", [&] { return api->Notify2(_bstr_t(L"Quillet"), _bstr_t(L"two"), empty); }, S_OK, nullptr},
        {"GetActiveTab", number([&](long *v) { return api->GetActiveTab(v); }), S_OK, is(0)},
        {"SetActiveTab beyond the panes", [&] { return api->SetActiveTab(5); }, S_OK, nullptr},
        {"GetHWND", number([&](long *v) { return api->GetHWND(v); }), S_OK, is((long)(LONG_PTR)main)},
        {"NotifyWithEvent", [&] { return api->NotifyWithEvent(_bstr_t(L"Quillet"), _bstr_t(L"three"), empty, nullptr); },
         S_OK, nullptr},
        {"SetFrameColor", [&] { return api->SetFrameColor(0); }, S_OK, nullptr},
        {"SetFrameColor default", [&] { return api->SetFrameColor(-1); }, S_OK, nullptr},
        {"GetIPAddress", text([&](BSTR *b) { return api->GetIPAddress(bobId, b); }), S_OK, nullptr},
        {"GetIPAddress with no user id", text([&](BSTR *b) { return api->GetIPAddress(none, b); }), E_INVALIDARG,
         nullptr},
    });

    // A script finds the same client by its ProgID and counts alice's
    // contacts: bob and erin in Team, none in Later.
    const std::string counted = RunScript(temp, R"(
var client = new ActiveXObject("Ostrel.QuilletClient");
var root = client.GetRootFolder();
var n = root.GetContactCount();
for (var i = 0; i < root.GetFolderCount(); i++)
    n += root.GetFolder(i).GetContactCount();
WScript.Echo("signed in: " + client.IsLoggedIn() + ", contacts: " + n);
)");
    // The line is searched for and not compared as a whole, since Echo ends it with a line break.
    EXPECT_NE(std::string::npos, counted.find("signed in: 1, contacts: 2")) << counted;

    // Bob's answer arrives as an event whose ids name the window and the
    // message.
    ASSERT_EQ(S_OK, conv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"hello bob")));
    // Points to an entry inside bob's list of received events and owns nothing; it is used for the
    // reply just below.
    const EventWindow::Received *heard = nullptr;
    ASSERT_TRUE(Pump([&] {
        // The first event of the right kind that carries a message ends the wait. The assignment
        // in the return statement keeps that entry and gives true at the same time.
        for (const EventWindow::Received &r : bob.window.got)
            if (r.message == WM_PROV_MESSAGE && r.record->message)
                return (heard = &r) != nullptr;
        return false;
    })) << "bob got the message";
    CComPtr<ITQSendInstantMessage> reply;
    // The reply is made on the conference that came with alice's message, so it goes back into the
    // same conversation and not into a new one.
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(heard->record->conference, &reply));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(reply, TQFmtPlain, L"hi alice"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(reply));
    ASSERT_TRUE(Pump([&] { return sink.Find(4) >= 0; })) << "MessageReceived";
    // Find gives a negative number when there is no such event, so indexing is only valid after
    // the wait above has succeeded. The first argument is the conversation's id and the second the
    // message's; the next table turns both back into objects.
    const long convId = sink.args[sink.Find(4)][0], msgId = sink.args[sink.Find(4)][1];

    Run("ITQClient2", {
        {"CloseConversationWnds does nothing", [&] { return api->CloseConversationWnds(); }, S_OK,
         [&] { return SUCCEEDED(api->GetConversationCount(&n)) && n == 1; }},
        {"JoinChat", [&] { return api->JoinChat(_bstr_t(L"no such room")); }, S_OK, nullptr},
        {"LookupUser", [&] { return api->LookupUser(bobId, &contact); }, S_OK, [&] { return contact != nullptr; }},
        {"LookupUser of nobody", [&] {
             // A pointer of its own, so that the failed lookup cannot disturb contact, which the
             // ITQCContact2 rows go on using.
             CComPtr<ITQCContact2> missing;
             return api->LookupUser(nobody, &missing);
         }, E_FAIL, nullptr},
        {"MessageFromID", [&] { return api->MessageFromID(msgId, &message); }, S_OK, nullptr},
        {"ConversationFromID", [&] {
             CComPtr<ITQCConversation2> byId;
             return api->ConversationFromID(convId, &byId);
         }, S_OK, nullptr},
        {"GetLastError", number([&](long *v) { return api->GetLastError(v); }), S_OK, nullptr},
        {"GetPresenceImage", image3([&](SAFEARRAY **a) { return api->GetPresenceImage(bobId, a); }), S_OK,
         [&] { return image != nullptr; }},
        {"GetPresenceTextAndImage", image3([&](SAFEARRAY **a) {
             // The text is only freed here; this row is about the image, which image3 stores.
             BSTR b = nullptr;
             HRESULT hr = api->GetPresenceTextAndImage(bobId, &b, a);
             SysFreeString(b);
             return hr;
         }), S_OK, [&] { return image != nullptr; }},
        {"GetPresenceAndImage", image3([&](SAFEARRAY **a) {
             BSTR b = nullptr;
             HRESULT hr = api->GetPresenceAndImage(bobId, &state, &b, a);
             SysFreeString(b);
             return hr;
         }), S_OK, [&] { return state == TQCPrsAvailable && image != nullptr; }},
        // A broadcast window, when one opens, comes back as an object of
        // that kind (and is closed again).
        {"StartBroadcast", [&] {
             CComPtr<ITQCConversation2> cast;
             HRESULT hr = api->StartBroadcast(_bstr_t(L"bob,carol"), _bstr_t(L"hi"), &cast);
             // Preset to 1 so the row also passes when the call succeeds without handing out a
             // window. If one does come back, IsBroadcast overwrites the value, and a 0 for the
             // wrong kind fails the check.
             n = 1;
             if (cast && SUCCEEDED(cast->IsBroadcast(&n)))
                 cast->Close();
             return hr;
         }, S_OK, is(1)},
        {"StartSystemBroadcast", [&] {
             CComPtr<ITQCConversation2> cast;
             HRESULT hr = api->StartSystemBroadcast(_bstr_t(L"hi"), &cast);
             // The same scheme as for StartBroadcast: 1 stands unless a returned window says that
             // it is of another kind.
             n = 1;
             if (cast && SUCCEEDED(cast->IsSystemBroadcast(&n)))
                 cast->Close();
             return hr;
         }, S_OK, is(1)},
        {"ChatRoomsDlg", [&] { return api->ChatRoomsDlg(); }, S_OK, nullptr},
        {"HistoryDlg", [&] { return api->HistoryDlg(bobId); }, S_OK,
         [&] { return TopWindowOf(client.dwProcessId, L"TQHistoryWindow") != nullptr; }},
        {"HistoryDlg of nobody", [&] { return api->HistoryDlg(nobody); }, S_OK, nullptr},
        {"NotifyWithEvent2", [&] { return api->NotifyWithEvent2(_bstr_t(L"Bob"), _bstr_t(L"four"), image, nullptr); },
         S_OK, nullptr},
        {"SetLocation", [&] { return api->SetLocation(_bstr_t(L"Lab")); }, S_OK, nullptr},
        {"GetLocation", text([&](BSTR *b) { return api->GetLocation(b); }), S_OK, nullptr},
    });
    // Done only after the table, because the NotifyWithEvent2 row passes the array from the last
    // image row to the client.
    SafeArrayDestroy(image);

    // The contact (bob as looked up), the folders and the message.
    CComPtr<ITQCContact2> listed;
    // Folder 0 is Team and folder 1 is Later, which the AddFolder row created.
    ASSERT_EQ(S_OK, root->GetFolder(0, &folder));
    // Bob is reached in two ways: listed is his entry in alice's folder, while contact came from
    // LookupUser. The rows for the display name and the parent folder use listed, as those belong
    // to the place in the list.
    ASSERT_EQ(S_OK, folder->GetContact(0, &listed));
    Run("ITQCContact2", {
        {"GetAvailability", text([&](BSTR *b) { return contact->GetAvailability(&state, b); }), S_OK,
         [&] { return state == TQCPrsAvailable; }},
        {"GetDisplayName", text([&](BSTR *b) { return listed->GetDisplayName(b); }), S_OK, says(L"Bob")},
        {"GetUserID", text([&](BSTR *b) { return contact->GetUserID(b); }), S_OK, says(L"bob")},
        {"GetUserDN", text([&](BSTR *b) { return contact->GetUserDN(b); }), S_OK, says(L"cn=bob,o=quillet")},
        {"GetFirstName", text([&](BSTR *b) { return contact->GetFirstName(b); }), S_OK, nullptr},
        {"GetLastName", text([&](BSTR *b) { return contact->GetLastName(b); }), S_OK, nullptr},
        {"GetFullName", text([&](BSTR *b) { return contact->GetFullName(b); }), S_OK, nullptr},
        {"GetTitle", text([&](BSTR *b) { return contact->GetTitle(b); }), S_OK, nullptr},
        {"GetDepartment", text([&](BSTR *b) { return contact->GetDepartment(b); }), S_OK, nullptr},
        {"GetEMailAddress", text([&](BSTR *b) { return contact->GetEMailAddress(b); }), S_OK, nullptr},
        {"GetAdditionalPropertyCount", number([&](long *v) { return contact->GetAdditionalPropertyCount(v); }), S_OK,
         [&] { return n >= 0; }},
        // The provider's own result: bob has no further properties.
        {"GetAdditionalProperty", [&] {
             // Index 0 is asked for although there is no such property: the call is expected to
             // succeed and leave the name empty. Both strings are freed, and freeing a null BSTR
             // does nothing.
             BSTR name = nullptr, value = nullptr;
             HRESULT hr = contact->GetAdditionalProperty(0, &name, &value);
             got = name ? name : L"";
             SysFreeString(name);
             SysFreeString(value);
             return hr;
         }, S_OK, says(L"")},
        {"GetParentFolder", [&] {
             // The row returns the result of GetParentFolder alone. A missing parent or a failing
             // GetName leaves the text empty, and the comparison with Team then reports it.
             CComPtr<ITQCFolder> parent;
             HRESULT hr = listed->GetParentFolder(&parent);
             BSTR b = nullptr;
             if (parent)
                 parent->GetName(&b);
             got = b ? b : L"";
             SysFreeString(b);
             return hr;
         }, S_OK, says(L"Team")},
        {"GetIPAddress", text([&](BSTR *b) { return contact->GetIPAddress(b); }), S_OK, nullptr},
        {"Subscribe", [&] { return contact->Subscribe(); }, S_OK, nullptr},
        {"Unsubscribe", [&] { return contact->Unsubscribe(); }, S_OK, nullptr},
        {"GetLocation", text([&](BSTR *b) { return contact->GetLocation(b); }), S_OK, nullptr},
        {"IsMobile", number([&](long *v) { return contact->IsMobile(v); }), S_OK, is(0)},
    });
    Run("ITQCFolder", {
        {"GetName", text([&](BSTR *b) { return folder->GetName(b); }), S_OK, says(L"Team")},
        {"GetFolderCount", number([&](long *v) { return folder->GetFolderCount(v); }), S_OK, is(0)},
        {"GetFolder", [&] {
             CComPtr<ITQCFolder> sub;
             return root->GetFolder(1, &sub);
         }, S_OK, nullptr},
        {"GetContactCount", number([&](long *v) { return folder->GetContactCount(v); }), S_OK, is(2)},
        {"GetContact -1", [&] {
             CComPtr<ITQCContact2> c;
             return folder->GetContact(-1, &c);
         }, E_INVALIDARG, nullptr},
        {"GetExpanded", number([&](long *v) { return folder->GetExpanded(v); }), S_OK, is(1)},
        {"GetIsRoot", number([&](long *v) { return folder->GetIsRoot(v); }), S_OK, is(0)},
    });
    Run("ITQCInstantMessage", {
        {"GetText", text([&](BSTR *b) { return message->GetText(TQCFmtPlain, b); }), S_OK,
         [&] { return got.find(L"hi alice") == 0; }},
        {"GetConversation of a message by id", [&] {
             // E_FAIL is the expected answer for a message fetched by its id, even though
             // ConversationFromID finds the conversation by its own id.
             CComPtr<ITQCConversation2> c;
             return message->GetConversation(&c);
         }, E_FAIL, nullptr},
        {"GetDateTime", [&] {
             // A DATE counts days from the end of 1899, so any present time is well above zero and
             // 0 means that nothing was written. The outcome is turned into 1 or 0 so that the
             // common check on n can be used.
             DATE when = 0;
             HRESULT hr = message->GetDateTime(&when);
             n = when > 0 ? 1 : 0;
             return hr;
         }, S_OK, is(1)},
        {"GetSenderID", text([&](BSTR *b) { return message->GetSenderID(b); }), S_OK, says(L"cn=bob,o=quillet")},
    });

    // The conversation with bob: its window's panes, flags and texts.
    HWND window = TopWindowOf(client.dwProcessId, L"Conversation");
    // Without this window the child lookups below would start from the desktop, as FindWindowExW
    // takes a null parent to mean just that.
    ASSERT_NE(nullptr, window);
    HWND compose = FindWindowExW(window, nullptr, L"TQCompose", nullptr);
    HWND viewer = FindWindowExW(window, nullptr, L"TQConvViewer", nullptr);
    ASSERT_TRUE(compose && viewer);
    // The text of this control is what the rows read as the shown conversation, both for the
    // message sent and for the timestamps.
    HWND shown = GetDlgItem(viewer, 1335);
    // Carried through the three timestamp rows: plain is the text before the stamps go on, stamped
    // the text with them. Turning them on twice must leave stamped as it is, and turning them off
    // must bring plain back exactly.
    std::wstring plain, stamped;
    Run("ITQCConversation2", {
        {"SendInstantMessage", [&] { return conv->SendInstantMessage(TQCFmtRTF, _bstr_t(L"once more")); }, S_OK,
         [&] { return WindowText(shown).find(L"once more") != std::wstring::npos; }},
        {"IsInvitation", number([&](long *v) { return conv->IsInvitation(v); }), S_OK, is(0)},
        {"Join", [&] { return conv->Join(); }, E_FAIL, nullptr},
        {"Reject", [&] { return conv->Reject(); }, E_FAIL, nullptr},
        {"GetName", text([&](BSTR *b) { return conv->GetName(b); }), S_OK, nullptr},
        {"IsLogged", number([&](long *v) { return conv->IsLogged(v); }), S_OK, is(0)},
        {"GetParticipantCount", number([&](long *v) { return conv->GetParticipantCount(v); }), S_OK, is(2)},
        {"GetParticipant", [&] {
             CComPtr<ITQCContact2> c;
             return conv->GetParticipant(0, &c);
         }, S_OK, nullptr},
        {"Invite nobody", [&] { return conv->Invite(nobody); }, E_INVALIDARG, nullptr},
        {"Invite carol", [&] { return conv->Invite(_bstr_t(L"carol")); }, S_OK,
         [&] { return control.Send("log").find("\"command\":\"sendinvite\"") != std::string::npos; }},
        {"Invite carol: she is invited, bob hears of it", [] { return S_OK; }, S_OK, [&] {
             // This local function hides the string got of the test. It looks through all events a
             // peer has received so far, so it does not matter which of the two peers hears first.
             auto got = [](Peer &p, UINT message) {
                 for (const EventWindow::Received &r : p.window.got)
                     if (r.message == message)
                         return true;
                 return false;
             };
             return got(carol, WM_PROV_INVITATION) && got(bob, WM_PROV_INVITATIONNOTIFY);
         }},
        {"Invite bob, who takes part already", dialog([&] { return conv->Invite(bobId); }), S_OK, [&] {
             // Carol's invitation is the one entry the log may hold. The second search starts one
             // character after the first hit, so finding nothing there means that no invitation
             // went out for bob; a new dialog must have been seen as well.
             const std::string log = control.Send("log");
             const size_t first = log.find("\"command\":\"sendinvite\"");
             return closer.Seen() > dialogs && first != std::string::npos &&
                    log.find("\"command\":\"sendinvite\"", first + 1) == std::string::npos;
         }, [&] {
             // Counts the entries by moving on one character after each hit, so a failed wait
             // shows whether the invitation was missing or sent more than once.
             const std::string log = control.Send("log");
             int invites = 0;
             for (size_t at = log.find("\"command\":\"sendinvite\""); at != std::string::npos;
                  at = log.find("\"command\":\"sendinvite\"", at + 1))
                 ++invites;
             return std::to_string(invites) + " invitations sent, " + std::to_string(closer.Seen() - dialogs) +
                    " dialogs since the call";
         }},
        {"Invite with the dialog", [&] { return conv->Invite(empty); }, S_OK, nullptr},
        // Shown as text in Notepad, which is closed again.
        {"OpenSavedConversation of a file", [&] { return conv->OpenSavedConversation(_bstr_t(openable.c_str())); }, S_OK,
         [&] {
             // Goes through the top-level windows of the class, each search starting after the
             // previous hit, and picks the one whose title holds the file's name. Other Notepad
             // windows are left alone.
             for (HWND w = FindWindowExW(nullptr, nullptr, L"Notepad", nullptr); w;
                  w = FindWindowExW(nullptr, w, L"Notepad", nullptr))
                 if (WindowText(w).find(L"tqcl32-members") != std::wstring::npos)
                     return PostMessageW(w, WM_CLOSE, 0, 0) != FALSE;
             // The window may not be up yet; false lets the wait try again.
             return false;
         }},
        {"OpenSavedConversation with the dialog", [&] { return conv->OpenSavedConversation(empty); }, S_OK, nullptr},
        {"SaveConversation to a file", [&] { return conv->SaveConversation(_bstr_t(transcript.c_str())); }, S_OK,
         [&] { return GetFileAttributesW(transcript.c_str()) != INVALID_FILE_ATTRIBUTES; }},
        {"SaveConversation with the dialog", [&] { return conv->SaveConversation(empty); }, S_OK, nullptr},
        {"PrintConversation", [&] { return conv->PrintConversation(); }, S_OK, nullptr},
        {"ShowControlPanel on", [&] { return conv->ShowControlPanel(1); }, S_OK,
         [&] { return Shown(window, L"TQParticipants"); }},
        {"ShowControlPanel off", [&] { return conv->ShowControlPanel(0); }, S_OK,
         [&] { return !Shown(window, L"TQParticipants"); }},
        {"ShowToolbar off", [&] { return conv->ShowToolbar(0); }, S_OK,
         [&] { return !Shown(compose, REBARCLASSNAMEW); }},
        {"ShowToolbar on", [&] { return conv->ShowToolbar(1); }, S_OK, [&] { return Shown(compose, REBARCLASSNAMEW); }},
        {"ShowTimestamp on", [&] {
             // Taken immediately before the switch, so that the only difference to the later text
             // should be the stamps.
             plain = WindowText(shown);
             return conv->ShowTimestamp(1);
         }, S_OK, [&] {
             // Read again on each try, so when the wait succeeds this holds the very text that
             // passed, which the next row compares with.
             stamped = WindowText(shown);
             return stamped.size() > plain.size() && stamped.find(L")") != std::wstring::npos;
         }},
        {"ShowTimestamp on again changes nothing", [&] { return conv->ShowTimestamp(1); }, S_OK,
         [&] { return WindowText(shown) == stamped; }},
        {"ShowTimestamp off", [&] { return conv->ShowTimestamp(0); }, S_OK,
         [&] { return WindowText(shown) == plain; }},
        {"FontDlg", [&] { return conv->FontDlg(); }, S_OK, nullptr},
        {"AlwaysOnTop on", [&] { return conv->AlwaysOnTop(1); }, S_OK, topmost(window, true)},
        {"AlwaysOnTop off", [&] { return conv->AlwaysOnTop(0); }, S_OK, topmost(window, false)},
        {"InviteDlg", [&] { return conv->InviteDlg(); }, S_OK, nullptr},
        {"SetComposeText", [&] { return conv->SetComposeText(TQCFmtPlain, _bstr_t(L"draft")); }, S_OK, nullptr},
        {"GetComposeText", text([&](BSTR *b) { return conv->GetComposeText(TQCFmtRTF, b); }), S_OK, says(L"draft")},
        {"IsChat", number([&](long *v) { return conv->IsChat(v); }), S_OK, is(0)},
        {"IsBroadcast", number([&](long *v) { return conv->IsBroadcast(v); }), S_OK, is(0)},
        {"IsSystemBroadcast", number([&](long *v) { return conv->IsSystemBroadcast(v); }), S_OK, is(0)},
        {"GetText", text([&](BSTR *b) { return conv->GetText(TQCFmtPlain, b); }), S_OK,
         [&] { return got.find(L"hi alice") != std::wstring::npos; }},
        {"Close", [&] { return conv->Close(); }, S_OK, [&] { return sink.Find(8) >= 0; }},
    });
    DeleteFileW(exported.c_str());
    DeleteFileW(transcript.c_str());
    DeleteFileW(openable.c_str());
    DeleteFileW(picture.c_str());
    // Removes the extension only. The commands of the two classes are put back by the ShellCommand
    // objects when the test function ends.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".tqtest");

    // Signed out, the members that sign in first start the sign-in and say
    // 1244; the exit command ends the client.
    Run("ITQClient signed out", {
        {"LogOut", [&] { return api->LogOut(); }, S_OK,
         [&] { return SUCCEEDED(api->IsLoggedIn(&n)) && n == 0; }},
        {"OptionsDlg", [&] { return api->OptionsDlg(); }, 1244, nullptr},
        {"LookupAvailability", [&] {
             // As an HRESULT, 1244 is a positive number and so counts as success: SUCCEEDED would
             // be true and kFails would not match it. The row therefore has to name the exact
             // value.
             BSTR b = nullptr;
             return api->LookupAvailability(bobId, &state, &b);
         }, 1244, nullptr},
        {"LogInDefault", [&] { return api->LogInDefault(); }, S_OK,
         [&] { return DialogOf(client.dwProcessId, IDC_USERID) != nullptr; }},
        {"Exit", [&] { return api->Exit(); }, S_OK, [&] { return sink.Find(3) >= 0; }},
    });
    SetShowCloseMessage(L"1");
    // The client may have ended after Exit already, and the connection
    // with it: then the client must be gone.
    const HRESULT unadvised = point->Unadvise(cookie);
    if (unadvised != S_OK) {
        // ExitCode gives -1 for a client that is still running. A failed Unadvise is accepted only
        // when the process has really ended.
        EXPECT_NE(-1, ExitCode(client)) << "Unadvise gave " << std::hex << unadvised << " while the client runs";
    }
    // The pointers into the client are dropped by hand here, instead of at the end of the
    // function, so that the test holds none of them when the exit code is checked below.
    contact.Release();
    listed.Release();
    folder.Release();
    root.Release();
    message.Release();
    conv.Release();
    point.Release();
    api.Release();
    bob.SignOut();
    carol.SignOut();
    // Zero shows that the client ended through its normal exit and did not crash while the objects
    // were being released.
    EXPECT_EQ(0, ExitCode(client));
}

} // namespace
