// What the tests set in the stand-ins of clientenv_standin.cpp.
#ifndef CLIENTENV_STANDIN_H
#define CLIENTENV_STANDIN_H

#include <windows.h>

#include <map>
#include <string>

extern HMODULE g_standinBranding;
extern bool g_standinRightToLeft;
extern int g_standinVersion;
// Texts that LoadResString gives in place of the resource module's.
extern std::map<UINT, std::wstring> g_standinStrings;

#endif
