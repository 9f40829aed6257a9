// Files and folders of the client: the application-data folder, paths
// beside the program, extensions, numbered names for downloads and the
// save-as dialog for text files. Texts are `_bstr_t` holders; a null holder
// reads as the empty text.
#ifndef CLUTILFILES_H
#define CLUTILFILES_H

#include <windows.h>
#include <comdef.h>

#include <stddef.h>

#include <string>

// The user's local application-data folder with "\Ostrel\Quillet", made
// when missing. False (and `path` unchanged) when the shell names no folder
// or a folder cannot be made.
bool GetAppDataFolder(_bstr_t &path);
// The folder part of `path` (at most 259 characters are looked at) without
// its last backslash; empty when the path has none.
void GetPathFolder(_bstr_t &folder, const wchar_t *path);
// Whether the file exists (a folder does not count).
bool FileExists(const wchar_t *path);
// The full path of the program's file.
std::wstring ProgramPath();
// The program's folder, a backslash and the name part of `fileName` (the
// text after its last backslash; a backslash in the first position does not
// count).
void MakeProgramFilePath(const wchar_t *fileName, _bstr_t &path);
// Within the last path component, replaces the text after the last "." by
// `extension`, or appends "." and `extension`. False, with the buffer
// unchanged, when the result would not fit `size` characters.
bool SetPathExtension(wchar_t *path, size_t size, const wchar_t *extension);
// The extension of `path` with its leading "." into `extension` (cut to
// `size` characters with the terminator); false for a null path or buffer.
bool GetPathExtension(const wchar_t *path, wchar_t *extension, size_t size);
// Every character that is not a letter or digit becomes "_".
void SanitizeFileName(_bstr_t &text);
// Replaces `path` by its first numbered variant that does not exist:
// report.txt becomes report(1).txt, report(2).txt and so on. The path itself
// is not tested.
void MakeUniqueFileName(_bstr_t &path);
// `path` itself when n < 1, else its numbered variant n, when that file
// exists; else the empty text.
_bstr_t NextNumberedFileName(const wchar_t *path, int n);
// The path of an earlier download of an offered file in `folder`: the name
// and then its numbered variants, up to the first that does not exist,
// whose size is `sizeText` (decimal) and whose content the provider
// confirms against `hashText`. Empty when there is none.
_bstr_t FindDownloadedFile(const wchar_t *name, const wchar_t *sizeText, const wchar_t *hashText,
                           const wchar_t *folder);
// The save-file dialog for a text file; true with the chosen path, false
// when the user cancels.
bool PromptSaveAsText(HWND owner, _bstr_t &path);

#endif
