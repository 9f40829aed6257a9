// The libraries of plug-in records (see plugin.h).
#include "plugin.h"

#include <string>

namespace {

// Plug-in functions take no arguments; with none, the callee and the
// caller agree on the stack whichever of them cleans it.
typedef int(__cdecl *PluginFunction)(void);

PluginFunction FindFunction(CPlugin *plugin, const _bstr_t &name)
{
    if (!plugin || !plugin->module || !name.length())
        return nullptr;
    int n = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return nullptr;
    std::string ansi(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, name, -1, &ansi[0], n, nullptr, nullptr);
    return reinterpret_cast<PluginFunction>(reinterpret_cast<void *>(GetProcAddress(plugin->module, ansi.c_str())));
}

} // namespace

void LoadPluginLibrary(CPlugin *plugin)
{
    if (!plugin || !plugin->library.length())
        return;
    plugin->module = LoadLibraryW(plugin->library);
    if (plugin->module)
        CallPluginFunction(plugin, plugin->initFunction);
}

void CallPluginFunction(CPlugin *plugin, const _bstr_t &function)
{
    if (PluginFunction f = FindFunction(plugin, function))
        f();
}

int CallPluginValidate(CPlugin *plugin)
{
    PluginFunction f = plugin ? FindFunction(plugin, plugin->validateFunction) : nullptr;
    return f ? f() : 1;
}

void UnloadPluginLibrary(CPlugin *plugin)
{
    if (!plugin || !plugin->module)
        return;
    CallPluginFunction(plugin, plugin->unloadFunction);
    FreeLibrary(plugin->module);
    plugin->module = nullptr;
}
