// The names of a partner's history files on disk: files kept under older
// name forms are renamed to the current form, and one other file of the
// same partner is merged into the current file and put away in the
// folder's "archive" subfolder, each time the partner's history is opened.
#ifndef HISTORYNAMES_H
#define HISTORYNAMES_H

#include <string>

// The hash of an identifier in history file names: over its UTF-16 code
// units, h = h * 65599 + unit in 32 bits, written as the decimal text of its
// low 31 bits (as the engine names the files; for ASCII identifiers the same
// as over their ANSI bytes).
std::wstring HistoryNameHash(const wchar_t *text);
// A copy in lower case, as identifiers go into history file names.
std::wstring HistoryLowerCase(const wchar_t *text);

// Runs the three steps for "Conv_" and then "Broadcasts_" files in
// `folder` (with or without its final "\"), for the partner's file-name
// part `name` and identifier `rawId` (as the participant list holds it):
//   1. when `nameIsExact` (the name is the partner's authorization id in
//      lower case as it stands, letters and digits only, so no other id
//      gives it), prefix + name +
//      hash(name) + ".hst" becomes prefix + name + "_" + hash(rawId) +
//      ".hst"; a name in which characters were replaced may be another
//      partner's, and such a file is left alone;
//   2. when rawId has upper-case letters, prefix + name + "_" + hash(rawId)
//      + ".hst" becomes the current name, prefix + name + "_" +
//      hash(lower-case rawId) + ".hst";
//   3. a missing current file takes the first other file of the partner;
//      otherwise one other file's sessions go before the current file's,
//      and that file moves into "archive\".
// Another file of the partner is prefix + name + "_" + a hash of this
// identifier + ".hst": of its raw or lower-case form, over its UTF-16 units
// or its ANSI bytes. A file with any other hash belongs to another partner
// (ids such as "j.smith" and "j-smith" give the same name) and is never
// touched. Renames never replace a file; failures leave the files as they
// are.
void MaintainHistoryFileNames(const wchar_t *folder, const wchar_t *name, const wchar_t *rawId, bool nameIsExact);

#endif
