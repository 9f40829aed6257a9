// The test program's folder stands for the client program's folder: the
// language and branding libraries are looked for there. Helpers to place
// copies of the English library (bin/TQCLEN.DLL) and of the fixture
// libraries under the names a case needs, and to unload what the client
// code loaded.
#ifndef LANGTEST_H
#define LANGTEST_H

#include <windows.h>

#include <string>
#include <vector>

std::wstring TestFolder();
// bin/TQCLEN.DLL, the library the build made.
std::wstring EnglishLibraryPath();
// A fixture library of this test ("brand.dll", "plain.dll").
std::wstring FixturePath(const wchar_t *name);
HMODULE LoadAsData(const std::wstring &path);

// Removes every language and branding library from the test's folder and
// places copies of the English library under the given names.
void PlaceLibraries(const std::vector<std::wstring> &names);
// Places a copy of a file under a name in the test's folder.
void PlaceFile(const std::wstring &from, const wchar_t *name);
// The language library LoadLanguageLibrary made the resource module; null
// while the resource module is the program's own.
HMODULE LanguageLibrary();
// Frees the libraries the client code holds and clears its codes and flags,
// restoring the process's left-to-right layout.
void ResetLanguageState();

#endif
