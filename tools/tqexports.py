#!/usr/bin/env python3
"""Generates code from the table of engine exports (engine/include/tqenv2_exports.txt).

  --header FILE      declarations of every export, included after tqenv2.h
  --stubs FILE       the fake engine's stubs and export descriptors
  --def FILE         the fake engine's .def: every export and the control
                     exports named FakeEngine* in --control HEADER
  --import-def FILE  a .def of the table's exports only, for an import library
  --control-def FILE a .def of the control exports of --control HEADER only
  --missing FILE     with --real-def DEF: the table's exports absent from the
                     engine's .def, and those it spells in another letter case
"""
import argparse
import re
import sys

# role -> C type; KIND-carrying roles are written "role:kind".
TYPES = {
    'h': 'RKMM_HANDLE', 'ref': 'RKMM_HANDLE *', 'new': 'RKMM_HANDLE *',
    'borrow': 'RKMM_HANDLE *', 'rel': 'RKMM_HANDLE *', 'relok': 'RKMM_HANDLE *',
    'swap': 'RKMM_HANDLE *', 'replace': 'RKMM_HANDLE *', 'login': 'RKMM_HANDLE *',
    'harr': 'RKMM_HANDLE *', 'text': 'const void *', 'wtext': 'const TQWCHAR *',
    'buf': 'void *', 'cap': 'uint32_t', 'cap16': 'uint16_t', 'bufn': 'void *',
    'lenio': 'uint32_t *', 'wptr': 'const TQWCHAR **', 'bytelen': 'uint32_t *',
    'bytes': 'uint8_t *', 'u8': 'uint8_t', 'u16': 'uint16_t', 'u32': 'uint32_t',
    'i32': 'int32_t', 'int': 'int', 'u8*': 'uint8_t *', 'u16*': 'uint16_t *',
    'u32*': 'uint32_t *', 'i32*': 'int32_t *', 'int*': 'int *', 'date': 'double',
    'date*': 'double *', 'cb': 'TQ_EVENT_CALLBACK', 'data': 'uintptr_t',
}
KINDED = {'new', 'rel', 'relok', 'swap', 'replace'}
RESULTS = {'int': 'int', 'TQRESULT': 'TQRESULT', 'void': 'void', 'copy': 'RKMM_HANDLE'}
# role -> (fake parameter role, width in bytes, signed)
FAKE_ROLES = {
    'h': ('FP_HANDLE', 0, 0), 'ref': ('FP_REF', 0, 0), 'new': ('FP_NEW', 0, 0),
    'borrow': ('FP_BORROW', 0, 0), 'rel': ('FP_REL', 0, 0), 'relok': ('FP_RELOK', 0, 0),
    'swap': ('FP_SWAP', 0, 0), 'replace': ('FP_REPLACE', 0, 0), 'login': ('FP_LOGIN', 0, 0),
    'harr': ('FP_HARR', 0, 0), 'text': ('FP_TEXT', 0, 0), 'wtext': ('FP_TEXT', 0, 0),
    'buf': ('FP_BUF', 0, 0), 'cap': ('FP_CAP', 4, 0), 'cap16': ('FP_CAP', 2, 0),
    'bufn': ('FP_BUFN', 0, 0), 'lenio': ('FP_LENIO', 4, 0), 'wptr': ('FP_WPTR', 0, 0),
    'bytelen': ('FP_BYTELEN', 4, 0), 'bytes': ('FP_BYTES', 0, 0),
    'u8': ('FP_NUM', 1, 0), 'u16': ('FP_NUM', 2, 0), 'u32': ('FP_NUM', 4, 0),
    'i32': ('FP_NUM', 4, 1), 'int': ('FP_NUM', 4, 1),
    'u8*': ('FP_NUMOUT', 1, 0), 'u16*': ('FP_NUMOUT', 2, 0), 'u32*': ('FP_NUMOUT', 4, 0),
    'i32*': ('FP_NUMOUT', 4, 1), 'int*': ('FP_NUMOUT', 4, 1),
    'date': ('FP_DATE', 8, 0), 'date*': ('FP_DATEOUT', 8, 0),
    'cb': ('FP_CALLBACK', 0, 0), 'data': ('FP_DATA', 0, 0),
}


class Param:
    def __init__(self, role, kind, name):
        self.role, self.kind, self.name = role, kind, name


class Export:
    def __init__(self, name, result, params, line):
        self.name, self.result, self.params, self.line = name, result, params, line

    def c_decl(self):
        args = ', '.join(decl(TYPES[p.role], p.name) for p in self.params) or 'void'
        return '%s TQAPI %s(%s)' % (RESULTS[self.result], self.name, args)


def decl(ctype, name):
    return ctype + name if ctype.endswith('*') else ctype + ' ' + name


def fail(path, line, message):
    sys.exit('%s:%d: %s' % (path, line, message))


def read_table(path):
    exports, seen = [], set()
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            cells = [c.strip() for c in line.split('|')]
            if len(cells) != 3:
                fail(path, number, 'expected "export | result | parameters"')
            name, result, plist = cells
            if not re.fullmatch(r'[A-Za-z_]\w*', name):
                fail(path, number, 'bad export name %r' % name)
            if name.lower() in seen:
                fail(path, number, 'export %s listed twice' % name)
            seen.add(name.lower())
            if result not in RESULTS:
                fail(path, number, 'unknown result %r' % result)
            params = []
            for item in filter(None, (p.strip() for p in plist.split(','))):
                words = item.split()
                if len(words) != 2:
                    fail(path, number, 'parameter %r is not "role name"' % item)
                role, _, kind = words[0].partition(':')
                if role not in TYPES:
                    fail(path, number, 'unknown role %r' % role)
                if (role in KINDED) != bool(kind):
                    fail(path, number, 'role %r %s a kind' % (role, 'needs' if role in KINDED else 'takes no'))
                if any(p.name == words[1] for p in params):
                    fail(path, number, 'parameter name %r used twice' % words[1])
                params.append(Param(role, kind, words[1]))
            for i, p in enumerate(params):
                follows = {'buf': ('cap', 'cap16'), 'bufn': ('lenio',)}.get(p.role)
                if follows and (i + 1 == len(params) or params[i + 1].role not in follows):
                    fail(path, number, '%s needs %s after it' % (p.role, ' or '.join(follows)))
                if p.role == 'bytelen' and (i + 1 == len(params) or params[i + 1].role != 'bytes'):
                    fail(path, number, 'bytelen needs bytes after it')
            if result == 'copy' and (not params or params[0].role != 'h'):
                fail(path, number, 'copy needs a handle as first parameter')
            exports.append(Export(name, result, params, number))
    kinds_released = {p.kind for e in exports for p in e.params if p.role in ('rel', 'relok')}
    for e in exports:
        for p in e.params:
            if p.kind and p.kind not in kinds_released:
                fail(path, e.line, 'no export releases kind %r' % p.kind)
    return exports


def write(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)


BANNER = '/* Generated by tools/tqexports.py from tqenv2_exports.txt: do not edit. */\n'


def gen_header(exports):
    out = [BANNER, '#ifndef TQENV2_EXPORTS_H\n#define TQENV2_EXPORTS_H\n\n#include "tqenv2.h"\n\n',
           '#ifdef __cplusplus\nextern "C" {\n#endif\n\n']
    out += ['%s;\n' % e.c_decl() for e in exports]
    out.append('\n#ifdef __cplusplus\n}\n#endif\n\n#endif /* TQENV2_EXPORTS_H */\n')
    return ''.join(out)


def gen_stubs(exports):
    out = [BANNER, '#include <string.h>\n\n#include "fakeengine_internal.h"\n#include "tqenv2_exports.h"\n\n']
    table = []
    for e in exports:
        ident = 'kExport_' + e.name
        if e.params:
            rows = []
            for p in e.params:
                frole, width, signed = FAKE_ROLES[p.role]
                kind = '"%s"' % p.kind if p.kind else 'nullptr'
                rows.append('{%s, %d, %d, %s}' % (frole, width, signed, kind))
            out.append('static const FakeParam kParams_%s[] = {%s};\n' % (e.name, ', '.join(rows)))
            params = 'kParams_' + e.name
        else:
            params = 'nullptr'
        fresult = {'int': 'FR_INT', 'TQRESULT': 'FR_RESULT16', 'void': 'FR_VOID', 'copy': 'FR_COPY'}[e.result]
        out.append('static const FakeExport %s = {"%s", %s, %d, %s};\n' % (ident, e.name, fresult, len(e.params), params))
        table.append('&' + ident)
        names = ['a%d' % i for i in range(len(e.params))]
        args = ', '.join(decl(TYPES[p.role], n) for p, n in zip(e.params, names)) or 'void'
        out.append('extern "C" %s TQAPI %s(%s)\n{\n' % (RESULTS[e.result], e.name, args))
        if e.params:
            out.append('    uint64_t v[%d];\n' % len(e.params))
            for i, p in enumerate(e.params):
                if p.role == 'date':
                    out.append('    memcpy(&v[%d], &a%d, sizeof(double));\n' % (i, i))
                elif TYPES[p.role].endswith('*') or p.role == 'cb':
                    out.append('    v[%d] = (uint64_t)(uintptr_t)a%d;\n' % (i, i))
                else:
                    out.append('    v[%d] = (uint64_t)a%d;\n' % (i, i))
            call = 'fakeCall(&%s, v)' % ident
        else:
            call = 'fakeCall(&%s, nullptr)' % ident
        if e.result == 'void':
            out.append('    %s;\n}\n\n' % call)
        else:
            out.append('    return (%s)%s;\n}\n\n' % (RESULTS[e.result], call))
    out.append('const FakeExport *const fakeExports[] = {\n    %s};\n' % ',\n    '.join(table))
    out.append('const unsigned fakeExportCount = %d;\n' % len(exports))
    return ''.join(out)


def control_names(path):
    with open(path, encoding='utf-8') as f:
        return re.findall(r'\bTQAPI\s+(FakeEngine\w+)\s*\(', f.read())


def gen_def(names, library='tqenv2.dll'):
    return 'LIBRARY %s\nEXPORTS\n%s' % (library, ''.join('  %s\n' % n for n in names))


def def_names(path):
    names = []
    with open(path, encoding='utf-8') as f:
        body = False
        for raw in f:
            line = raw.split(';')[0].strip()
            if not line:
                continue
            if line.upper().startswith('EXPORTS'):
                body = True
                continue
            if body and not line.upper().startswith('LIBRARY'):
                names.append(line.split()[0].split('=')[0].split('@')[0])
    return names


def gen_missing(exports, real):
    exact = set(real)
    folded = {n.lower(): n for n in real}
    missing = [e.name for e in exports if e.name not in exact and e.name.lower() not in folded]
    case = ['%s (the engine exports %s)' % (e.name, folded[e.name.lower()])
            for e in exports if e.name not in exact and e.name.lower() in folded]
    out = [BANNER.replace('/*', '//').replace(' */', ''), '// Table exports the engine\'s .def does not name yet.\n',
           'static const char *const kMissingExports[] = {\n']
    out += ['    "%s",\n' % n for n in missing] or ['    nullptr,\n']
    out.append('};\nstatic const unsigned kMissingExportCount = %d;\n' % len(missing))
    out.append('// Table exports the engine\'s .def spells in another letter case.\n')
    out.append('static const char *const kCaseMismatches[] = {\n')
    out += ['    "%s",\n' % n for n in case] or ['    nullptr,\n']
    out.append('};\nstatic const unsigned kCaseMismatchCount = %d;\n' % len(case))
    return ''.join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('table')
    ap.add_argument('--header')
    ap.add_argument('--stubs')
    ap.add_argument('--def', dest='deffile')
    ap.add_argument('--control')
    ap.add_argument('--import-def')
    ap.add_argument('--control-def')
    ap.add_argument('--missing')
    ap.add_argument('--real-def')
    a = ap.parse_args()
    exports = read_table(a.table)
    if a.header:
        write(a.header, gen_header(exports))
    if a.stubs:
        write(a.stubs, gen_stubs(exports))
    if a.deffile:
        if not a.control:
            ap.error('--def needs --control')
        write(a.deffile, gen_def([e.name for e in exports] + control_names(a.control)))
    if a.control_def:
        if not a.control:
            ap.error('--control-def needs --control')
        write(a.control_def, gen_def(control_names(a.control)))
    if a.import_def:
        write(a.import_def, gen_def([e.name for e in exports]))
    if a.missing:
        if not a.real_def:
            ap.error('--missing needs --real-def')
        write(a.missing, gen_missing(exports, def_names(a.real_def)))


if __name__ == '__main__':
    main()
