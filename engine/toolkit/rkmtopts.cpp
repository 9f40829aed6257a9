// Memory test options: the text of TQ_MEMTST_REL or TQ_MEMTST, split into
// tokens at commas, semicolons, spaces and tabs; later tokens win.
#include <stdlib.h>

#include "rkmt.h"

namespace {
bool startsWith(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// Reads "first:last:step" after "leak="; missing parts keep their defaults.
void parseLeak(const char *s, RKMT_OPTIONS *opt)
{
    // In the order of the text, so the loop index picks the field.
    uint32_t *parts[3] = {&opt->leakFirst, &opt->leakLast, &opt->leakStep};
    for (int i = 0; i < 3 && *s; i++) {
        char *end = nullptr;
        unsigned long v = strtoul(s, &end, 0);
        // An empty part leaves end at s and keeps its default: "::10" sets only the step. Base 0
        // also accepts 0x for hexadecimal and a leading 0 for octal.
        if (end != s) *parts[i] = (uint32_t)v;
        s = end;
        if (*s != ':') break;
        s++;
    }
}

void applyToken(const char *t, RKMT_OPTIONS *opt)
{
    // Words must match exactly and in lower case, which rkmtParseOptions ensures.
    if (!strcmp(t, "on")) opt->on = 1;
    else if (!strcmp(t, "off")) opt->on = 0;
    else if (!strcmp(t, "stack")) opt->stack = 1;
    else if (!strcmp(t, "nostack")) opt->stack = 0;
    else if (!strcmp(t, "shuffle")) opt->shuffle = 1;
    else if (!strcmp(t, "noshuffle")) opt->shuffle = 0;
    else if (!strcmp(t, "checksum")) opt->checksum = 1;
    else if (!strcmp(t, "nochecksum")) opt->checksum = 0;
    else if (!strcmp(t, "zero")) opt->zero = 1;
    else if (!strcmp(t, "nozero")) opt->zero = 0;
    else if (!strcmp(t, "consolidate")) opt->consolidate = 1;
    else if (!strcmp(t, "noconsolidate")) opt->consolidate = 0;
    else if (!strcmp(t, "msdevfmt")) opt->msdevfmt = 1;
    else if (!strcmp(t, "log")) opt->log = 1;
    else if (!strcmp(t, "nolog")) opt->log = 0;
    else if (!strcmp(t, "all")) opt->on = opt->stack = opt->shuffle = opt->checksum = 1;
    else if (!strcmp(t, "none")) opt->on = opt->stack = opt->shuffle = opt->checksum = 0;
    else if (!strcmp(t, "light") || !strcmp(t, "crash")) {
        // Switches the other checks off only for the moment: "light,log" ends with log on,
        // "log,light" with it off.
        opt->on = opt->light = 1;
        opt->stack = opt->shuffle = opt->checksum = opt->consolidate = opt->log = 0;
    } else if (!strcmp(t, "leak") || startsWith(t, "leak=")) {
        opt->leak = 1;
        // Each leak token starts from the defaults again, discarding an earlier range.
        opt->leakFirst = 0;
        opt->leakLast = 0xFFFFFFFFu;
        opt->leakStep = 1000;
        if (t[4] == '=') parseLeak(t + 5, opt);
        // The step is a divisor in rkmtFullFree, so 0 must not remain.
        if (opt->leakStep == 0) opt->leakStep = 1;
    } else if (startsWith(t, "sort=")) {
        const char *v = t + 5;
        if (!strcmp(v, "rank")) opt->sort = RKMT_SORT_RANK;
        else if (startsWith(v, "asc") || startsWith(v, "des")) opt->sort = RKMT_SORT_SITE;
        else if (startsWith(v, "all")) opt->sort = RKMT_SORT_ALLOC;
    }
    // "faalloc", "64" and anything else: no effect.
}
} // namespace

void rkmtParseOptions(const char *text, RKMT_OPTIONS *opt)
{
    // Text beyond 119 characters is ignored, which can cut the last token short. Null text changes
    // nothing.
    char buf[120];
    size_t n = 0;
    for (; text && text[n] && n < sizeof buf - 1; n++) {
        char c = text[n];
        buf[n] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    buf[n] = 0;
    char *p = buf;
    // The test of *p before each strchr is needed, because strchr also finds the terminating zero.
    while (*p) {
        while (*p && strchr(",; \t", *p)) p++;
        char *start = p;
        while (*p && !strchr(",; \t", *p)) p++;
        if (*p) *p++ = 0;
        // Empty when the text ends in separators.
        if (*start) applyToken(start, opt);
    }
}
