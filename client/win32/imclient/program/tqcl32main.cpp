// TQCL32.exe: the client program's entry point and main routine. Start-up
// sets up COM, the command line, the language library and the single
// instance, runs a registration job when one is asked for, otherwise
// creates the broker's session object, registers the automation server and
// runs the main window's message loop; shut-down takes everything down in
// the reverse order.
#include <windows.h>
#include <comdef.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "TQClient.h"
#include "appcontroller.h"
#include "clientwiring.h"
#include "automation/apisecurity.h"
#include "automation/clientapi.h"
#include "automation/clientapievents.h"
#include "cmdline.h"
#include "convwnd/convwindows.h"
#include "exemodule.h"
#include "imapi.h"
#include "core/clientwindows.h"
#include "mainwnd/mainwnd.h"
#include "core/msgevents.h"
#include "core/provholder.h"
#include "regrun.h"
#include "signin/signinworker.h"
#include "plugins/plugin.h"
#include "plugins/pluginmenu.h"
#include "singleinst.h"
#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "util/clutilsoundplayer.h"

namespace {

CExeModule g_module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TQClient, CIMClientApi)
END_OBJECT_MAP()

ITQSession *g_session = nullptr;

// How long shut-down waits for a sign-in worker still inside the provider.
const DWORD kSignInWorkerWait = 4 * 250;

// Takes the provider holder down, unless a sign-in or reconnect worker is
// still inside it after the bounded wait: then it is left to the process's
// end, so the worker never uses a holder that is gone.
void ReleaseProviderHolder(CMainWindow &main)
{
    bool workersDone = WaitForSignInWorkers(kSignInWorkerWait);
    workersDone = main.WaitForLoginThread() && workersDone;
    if (workersDone) {
        g_providerHolder->Shutdown();
        delete g_providerHolder;
    }
    g_providerHolder = nullptr;
}

void ShowNoSession()
{
    _bstr_t format = LoadResString(IDS_NO_SESSION), title = LoadAppTitle();
    wchar_t text[256];
    FormatResText(text, 256, format.length() ? (const wchar_t *)format : L"%s", "s",
                  title.length() ? (const wchar_t *)title : L"");
    ShowMessageBox(text, MB_ICONEXCLAMATION);
}

// 1 when the broker's session interface is held, else 0 after telling the
// user.
int CreateSessionObject()
{
    if (g_session) {
        ITQSession *old = g_session;
        g_session = nullptr;
        old->Release();
    }
    IUnknown *unknown = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TQSession, nullptr, CLSCTX_ALL, IID_IUnknown, (void **)&unknown);
    if (SUCCEEDED(hr))
        hr = OleRun(unknown);
    if (SUCCEEDED(hr))
        hr = unknown->QueryInterface(IID_ITQSession, (void **)&g_session);
    if (unknown)
        unknown->Release();
    if (FAILED(hr) || !g_session) {
        g_session = nullptr;
        ShowNoSession();
        return 0;
    }
    return 1;
}

// The main routine: the main window, the provider holder, the controller
// and the plug-ins, then the message loop. The loop's exit code, or 0 when the
// holder or the window cannot be set up.
int RunClient(const StartOptions &options, const std::wstring &commandLine)
{
    CMainWindow main;
    WireClient();

    g_providerHolder = new ProviderHolder();
    if (!g_providerHolder->Attach(g_session)) {
        g_providerHolder->Shutdown();
        delete g_providerHolder;
        g_providerHolder = nullptr;
        UnwireClient();
        ShowNoSession();
        return 0;
    }
    if (options.urlCommand)
        main.QueueStartupCommand(commandLine.c_str());
    g_noRememberPassword = options.noRemember != 0;
    // The Debug switch: the conversation look-ups are traced to a file.
    g_imWindows.SetTrace(options.debugTrace != 0);
    SetConversationStartOptions(options.lab != 0, options.multi != 0);

    main.Init(options.background, options.multi, options.forceSignInDialog, options.lab, options.embedding,
              (TQPresenceState)options.initialStatus);
    if (!main.CreateMain()) {
        g_providerHolder->Shutdown();
        delete g_providerHolder;
        g_providerHolder = nullptr;
        UnwireClient();
        return 0;
    }

    g_appController = new CAppController();
    g_appController->SetMainWindow(&main);
    LoadPlugins(main.m_hWnd);
    main.GetActionsCtrl().SetPluginActions(PluginPaneActions(false));
    main.RefreshActions();

    HACCEL accelerators = LoadAcceleratorsW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDA_MAIN));
    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The main window's accelerators act in every window of the thread
        // and go to that window's top-level ancestor.
        HWND top = msg.hwnd;
        for (HWND parent = top ? GetParent(top) : nullptr; parent; parent = GetParent(parent))
            top = parent;
        if (!accelerators || !top || !TranslateAcceleratorW(top, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    UnloadPlugins();
    ReleaseProviderHolder(main);
    delete g_appController;
    g_appController = nullptr;
    UnwireClient();
    return msg.message == WM_QUIT ? (int)msg.wParam : 0;
}

#ifdef TQ_TEST_SWITCHES
// The test build's switch "/TestCrash": an access violation at once, for
// the crash reporter's test. The deliverable has no such switch.
int *volatile g_testNowhere;

void RunTestSwitches(const wchar_t *commandLine)
{
    if (commandLine && wcsstr(commandLine, L"/TestCrash"))
        *g_testNowhere = 1;
}
#endif

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show)
{
    StartOptions options = {};
    if (show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE || show == SW_MINIMIZE)
        options.background = 1;
#ifdef TQ_TEST_SWITCHES
    RunTestSwitches(commandLine);
#endif
    _wputenv(L"TZ=");
    SetEnvironmentVariableW(L"TZ", nullptr);

    g_languageCode[0] = 0;
    g_regionCode[0] = 0;
    std::wstring line = commandLine ? commandLine : L"";
    bool hasLine = !line.empty();
    // The platform keeps its own copy of the command line: a password on it
    // is blanked there as well.
    HideCommandLinePassword(GetCommandLineW());

    OleInitialize(nullptr);
    g_module.Init(ObjectMap, instance, &LIBID_OstrelQuilletClientLib);
    g_module.m_mainThreadId = GetCurrentThreadId();

    int normalRun = ParseCommandLine(hasLine ? &line : nullptr, &options);
    if (normalRun)
        InitApiSecurity();
    bool registrationRun = !normalRun;
    bool languageLoaded = false;
    if (!registrationRun || options.registerServer) {
        languageLoaded = LoadLanguageLibrary() != 0;
        if (languageLoaded)
            LoadBrandingLibrary();
    }

    int exitCode = 0;
    bool running = false;
    if (!CheckSingleInstance(options.multi, options.urlCommand, options.background, line.c_str())) {
        bool sessionMade = normalRun && languageLoaded && CreateSessionObject();
        if (options.registerServer && languageLoaded)
            RegisterClient();
        else if (options.unregisterServer)
            UnregisterClient();
        else if (options.clean)
            UnregisterComServer();
        running = sessionMade;
    } else if (registrationRun) {
        exitCode = ReportRegistrationWhileRunning();
    }

    if (running) {
        g_module.StartMonitor();
        g_module.RegisterClassObjects();
        g_module.Lock();
        exitCode = RunClient(options, line);
        StopSoundPlayer();
        g_module.Unlock();
        g_module.RevokeClassObjects();
        Sleep(300);
    }

    DrainQuitMessages();
    g_module.CloseMonitor();
    DrainQuitMessages();
    if (g_session) {
        ITQSession *session = g_session;
        g_session = nullptr;
        session->Release();
    }
    HINSTANCE language = tqatl::ResourceInstance();
    if (language && language != instance) {
        tqatl::SetResourceInstance(instance);
        FreeLibrary(language);
    }
    WipeText(line);
    g_module.Term();
    OleUninitialize();
    CloseSingleInstanceBlock();
    RemoveCurrentLanguage();
    return exitCode;
}
