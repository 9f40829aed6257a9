// The indentation of the client's saved XML files, over the DOM's 8-bit
// text: plain text handling with no Windows calls, so that it also builds
// natively for fuzzing.
#ifndef XMLINDENT_H
#define XMLINDENT_H

#include <stddef.h>

#include <string>

// One row of an indentation table: tags whose name starts with `word`
// (compared without regard to case) stand at `depth`.
struct XmlTagDepth {
    const char *word;
    int depth;
};

// Each tag that starts a line (at the start, right after another tag, or
// after a line break that the DOM wrote, CR LF or a lone LF) gets a line of
// its own, indented by the depth of the first row of `table` that its name
// starts with; a name in no row keeps the depth of the tag before it. Text
// content stays beside its tags; quoted attribute values, comments, CDATA
// sections and processing instructions are copied as they are. `input` is
// NUL-terminated; `output` receives the new text, as long as it needs.
void IndentXmlText(const char *input, const XmlTagDepth *table, size_t rows, std::string &output);

#endif
