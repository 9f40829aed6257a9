/*
 * Loads a debug-help library at run time and binds its functions by name. The constructor tries up
 * to two file names and keeps the library only when the required functions are all there; Start
 * then sets the options and starts the symbol handler, and the destructor undoes both in reverse
 * order. m_usable and m_started carry the state between these steps. The pointers from Fn() hold
 * only while the loader lives.
 */
#include "debughelp.h"

#include "util/syslib.h"

namespace {

template <class Fn> bool Bind(HMODULE library, const char *name, Fn &fn)
{
    fn = BindFunction<Fn>(library, name);
    return fn != nullptr;
}

// Symbol options: deferred loading (0x4) and source lines (0x10); with the
// line lookup also nearest matches (0x20).
const DWORD kSymbolOptions = 0x14;
const DWORD kLineOptions = 0x30;

} // namespace

DebugHelpLoader::DebugHelpLoader(HANDLE process, const wchar_t *first, const wchar_t *second)
    : m_process(process), m_library(nullptr), m_fn(), m_usable(false), m_started(false)
{
    m_library = LoadSystemLibrary(first);
    // The second name is tried only when the first does not load, not when the first loads but
    // lacks a function.
    if (!m_library && second)
        m_library = LoadSystemLibrary(second);
    if (!m_library)
        return;
    m_usable = BindRequired();
    if (m_usable)
        Bind(m_library, "SymGetLineFromAddr64", m_fn.symGetLineFromAddr);
    Bind(m_library, "MiniDumpWriteDump", m_fn.miniDumpWriteDump);
    if (!m_usable) {
        FreeLibrary(m_library);
        m_library = nullptr;
        // The pointers lead into the library just freed. Clearing them also makes CanWriteDump
        // answer false.
        m_fn = DebugHelpFunctions();
    }
}

bool DebugHelpLoader::BindRequired()
{
    // Each looked up only when all before it were found.
    return Bind(m_library, "SymInitialize", m_fn.symInitialize) && Bind(m_library, "SymCleanup", m_fn.symCleanup) &&
           Bind(m_library, "SymSetSearchPath", m_fn.symSetSearchPath) &&
           Bind(m_library, "SymGetOptions", m_fn.symGetOptions) &&
           Bind(m_library, "SymSetOptions", m_fn.symSetOptions) && Bind(m_library, "StackWalk64", m_fn.stackWalk) &&
           Bind(m_library, "SymFunctionTableAccess64", m_fn.symFunctionTableAccess) &&
           Bind(m_library, "SymGetModuleBase64", m_fn.symGetModuleBase) &&
           Bind(m_library, "SymGetSymFromAddr64", m_fn.symGetSymFromAddr) &&
           Bind(m_library, "SymGetModuleInfo64", m_fn.symGetModuleInfo) &&
           Bind(m_library, "SymEnumerateModules64", m_fn.symEnumerateModules) &&
           Bind(m_library, "GetTimestampForLoadedLibrary", m_fn.getTimestampForLoadedLibrary);
}

DebugHelpLoader::~DebugHelpLoader()
{
    // The handler must end before FreeLibrary, since symCleanup is code inside that library.
    if (m_started)
        m_fn.symCleanup(m_process);
    if (m_library)
        FreeLibrary(m_library);
}

bool DebugHelpLoader::Start()
{
    if (m_started || !m_usable)
        return m_started;
    // Options already set are kept: from 0 the result is 0x14, or 0x34 with line lookup. They go
    // in before symInitialize, which takes in the process's modules at once and must find deferred
    // loading already on.
    DWORD options = m_fn.symGetOptions() | kSymbolOptions;
    if (m_fn.symGetLineFromAddr)
        options |= kLineOptions;
    m_fn.symSetOptions(options);
    m_started = m_fn.symInitialize(m_process, nullptr, TRUE) != FALSE;
    return m_started;
}
