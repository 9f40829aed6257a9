#!/usr/bin/env python3
"""Generates the client's provider call wrappers and their test doubles.

Reads the provider's interface definitions (IDL files: interfaces, their
members in slot order, enumerations, the event dispinterface) and the table
of call wrappers (client/win32/imclient/core/provcalls.txt).

  --idl FILE         an interface definition file (repeat for several)
  --table FILE       the wrapper table
  --header FILE      the wrappers' declarations
  --source FILE      the bodies of the wrappers not marked custom
  --walk FILE        the test table: one driver per generated wrapper
  --fake FILE        a scripted fake class for every interface, and typed
                     event helpers for the event dispinterface (header)

The table is checked against the definitions: every member a wrapper names
exists, its kind fits the member, its name is Prov + interface + member, and
every member of every interface has a wrapper or is listed as unwrapped.
"""
import argparse
import re
import sys

from tqexports import write  # writes only when the text changed

NUMBERS = {'long', 'LONG', 'int', 'INT'}
KINDS = {'HRESULT', 'value', 'text', 'date', 'interface'}
HOOKS = {'1': '1', '0': '0', 'none': 'provcall::kNoHook'}


def fail(where, message):
    sys.exit('%s: %s' % (where, message))


# ---------------------------------------------------------------------------
# Interface definitions

class Param:
    def __init__(self, attrs, ctype, name):
        self.attrs, self.name = attrs, name
        self.base = ctype.replace('*', '').strip()
        self.stars = ctype.count('*')
        self.out = 'out' in attrs
        self.retval = 'retval' in attrs

    def ctype(self):
        return self.base + (' ' + '*' * self.stars if self.stars else '')

    def decl(self, name=None):
        name = name or self.name
        t = self.ctype()
        return t + name if t.endswith('*') else t + ' ' + name


class Method:
    def __init__(self, iface, name, params, result, dispid=None):
        self.iface, self.name, self.params, self.result, self.dispid = iface, name, params, result, dispid

    def retval(self):
        return self.params[-1] if self.params and self.params[-1].retval else None


class Interface:
    def __init__(self, name, base, methods, dispatch=False):
        self.name, self.base, self.methods, self.dispatch = name, base, methods, dispatch


class Contract:
    def __init__(self):
        self.interfaces = {}
        self.order = []
        self.enums = set()
        self.events = None

    def chain(self, name):
        """The interface and its bases up to IUnknown, most derived first."""
        out = []
        while name in self.interfaces:
            out.append(self.interfaces[name])
            name = self.interfaces[name].base
        return out

    def all_methods(self, name):
        methods = []
        for iface in reversed(self.chain(name)):
            methods += iface.methods
        return methods

    def derived_from(self, name):
        return [n for n in self.order if any(i.name == name for i in self.chain(n))]


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    return re.sub(r'//[^\n]*', ' ', text)


def split_top(text, sep):
    parts, depth, cur = [], 0, ''
    for ch in text:
        if ch in '([':
            depth += 1
        elif ch in ')]':
            depth -= 1
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ''
        else:
            cur += ch
    if cur.strip():
        parts.append(cur)
    return parts


def parse_params(text, where):
    params = []
    for item in split_top(text, ','):
        item = item.strip()
        if not item or item == 'void':
            continue
        m = re.fullmatch(r'(?:\[([^\]]*)\])?\s*([\w\s]+?[\s\*]+)(\w+)', item, re.S)
        if not m:
            fail(where, 'cannot read parameter %r' % item)
        attrs = {a.strip().split('(')[0] for a in (m.group(1) or '').split(',') if a.strip()}
        params.append(Param(attrs, ' '.join(m.group(2).split()), m.group(3)))
    return params


def parse_methods(iface, body, where):
    methods = []
    for stmt in body.split(';'):
        stmt = ' '.join(stmt.split())
        if not stmt or stmt in ('properties:', 'methods:'):
            continue
        stmt = stmt.replace('properties:', '').replace('methods:', '').strip()
        m = re.fullmatch(r'(?:\[id\((\d+)\)\]\s*)?(\w+)\s+(\w+)\s*\((.*)\)', stmt)
        if not m:
            fail(where, 'cannot read member %r of %s' % (stmt, iface))
        dispid = int(m.group(1)) if m.group(1) else None
        methods.append(Method(iface, m.group(3), parse_params(m.group(4), where), m.group(2), dispid))
    return methods


def read_idl(contract, path):
    text = strip_comments(open(path, encoding='utf-8').read())
    for m in re.finditer(r'typedef\s+(?:\[[^\]]*\]\s*)?enum\s+(\w+)', text):
        contract.enums.add(m.group(1))
    for m in re.finditer(r'\[([^\]]*)\]\s*interface\s+(\w+)\s*:\s*(\w+)\s*\{(.*?)\}', text, re.S):
        attrs, name, base, body = m.groups()
        if 'object' not in attrs:
            continue
        if name in contract.interfaces:
            fail(path, 'interface %s defined twice' % name)
        contract.interfaces[name] = Interface(name, base, parse_methods(name, body, path), 'dual' in attrs)
        contract.order.append(name)
    for m in re.finditer(r'dispinterface\s+(\w+)\s*\{(.*?)\}', text, re.S):
        contract.events = Interface(m.group(1), None, parse_methods(m.group(1), m.group(2), path))


def category(p, contract):
    """What a parameter is, for the code that passes or fakes it."""
    ifaces = contract.interfaces
    if p.stars == 0:
        if p.base == 'BSTR':
            return 'text'
        if p.base in NUMBERS or p.base in contract.enums:
            return 'num'
        if p.base == 'DATE':
            return 'date'
    elif p.stars == 1:
        if p.base in ifaces and not p.out:
            return 'object'
        if p.base == 'BSTR' and p.out:
            return 'text_out'
        if (p.base in NUMBERS or p.base in contract.enums) and p.out:
            return 'num_out'
        if p.base == 'DATE' and p.out:
            return 'date_out'
        if p.base == 'TQLoginStruct':
            return 'login_out' if p.out else 'login'
        if p.base == 'TQSSLCertificate' and not p.out:
            return 'cert'
    elif p.stars == 2:
        if p.base in ifaces:
            return 'object_out' if p.out else 'array'
        if p.base == 'TQSSLCertificate' and p.out:
            return 'cert_out'
    fail(p.name, 'no category for parameter type %s' % p.ctype())


# ---------------------------------------------------------------------------
# The wrapper table

class Wrapper:
    def __init__(self, name, recv, method, kind, failure, hook, rule, line):
        self.name, self.recv, self.method = name, recv, method
        self.kind, self.failure, self.hook, self.rule, self.line = kind, failure, hook, rule, line
        self.custom = rule.get('custom') is not None
        self.start = failure.split()[1] if failure.startswith('start ') else None

    def params(self):
        """The member's parameters that are the wrapper's arguments."""
        ps = self.method.params
        if self.method.retval() and self.kind != 'HRESULT':
            ps = ps[:-1]
        return ps


def read_table(path, contract):
    wrappers, unwrapped, seen = [], set(), set()
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            where = '%s:%d' % (path, number)
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            if line.startswith('- '):
                iface, _, member = line[2:].strip().partition('::')
                if not any(m.name == member for m in contract.interfaces.get(iface, Interface('', '', [])).methods):
                    fail(where, 'no member %s::%s' % (iface, member))
                unwrapped.add((iface, member))
                continue
            cells = [c.strip() for c in line.split('|')]
            if len(cells) != 6:
                fail(where, 'expected "wrapper | member | returns | after failure | hook | rule"')
            name, member, kind, failure, hook, rule = cells
            if name in seen:
                fail(where, 'wrapper %s listed twice' % name)
            seen.add(name)
            iface, _, mname = member.partition('::')
            decl = contract.interfaces.get(iface)
            method = decl and next((m for m in decl.methods if m.name == mname), None)
            if not method:
                fail(where, 'no member %s' % member)
            # The receiver is the interface, or one derived from it, whose
            # name the wrapper's name carries.
            recv = [n for n in contract.derived_from(iface) if name == 'Prov' + n[3:] + mname]
            if not recv:
                fail(where, '%s is not Prov + interface + %s' % (name, mname))
            if kind not in KINDS:
                fail(where, 'unknown kind %r' % kind)
            if hook not in HOOKS:
                fail(where, 'unknown hook flag %r' % hook)
            rules = {}
            words = rule.split()
            while words:
                word = words.pop(0)
                if word in ('custom', 'zero-outs'):
                    rules[word] = []
                elif word == 'outs-on-success':
                    rules[word], words = words, []
                elif word == 'prefix':
                    if len(words) < 2:
                        fail(where, 'prefix needs an argument name and a text')
                    rules[word], words = words[:2], words[2:]
                else:
                    fail(where, 'unknown rule %r' % word)
            w = Wrapper(name, recv[0], method, kind, failure, hook, rules, number)
            check_wrapper(w, contract, where)
            wrappers.append(w)
    for iface in contract.order:
        for m in contract.interfaces[iface].methods:
            if (iface, m.name) not in unwrapped and not any(w.method is m for w in wrappers):
                fail(path, 'no wrapper for %s::%s and not listed as unwrapped' % (iface, m.name))
    return wrappers


def check_wrapper(w, contract, where):
    rv = w.method.retval()
    if w.kind != 'HRESULT':
        if not rv:
            fail(where, '%s returns %s but %s has no [retval]' % (w.name, w.kind, w.method.name))
        want = {'value': 'num_out', 'text': 'text_out', 'date': 'date_out', 'interface': 'object_out'}[w.kind]
        if category(rv, contract) != want:
            fail(where, '%s returns %s but the [retval] is %s' % (w.name, w.kind, rv.ctype()))
    allowed = {'HRESULT': r'HRESULT|0|E_FAIL', 'value': r'-?\d+|start -?\d+', 'text': r'empty',
               'date': r'0', 'interface': r'null'}[w.kind]
    if not re.fullmatch(allowed, w.failure):
        fail(where, 'after failure %r does not fit kind %s' % (w.failure, w.kind))
    names = {p.name: p for p in w.params()}
    for n in w.rule.get('outs-on-success', []):
        if n not in names or category(names[n], contract) != 'num_out':
            fail(where, 'outs-on-success: %s is no number out-argument' % n)
    if 'prefix' in w.rule and (w.rule['prefix'][0] not in names or
                               category(names[w.rule['prefix'][0]], contract) != 'text'):
        fail(where, 'prefix: %s is no text argument' % w.rule['prefix'][0])
    if 'zero-outs' in w.rule and not any(category(p, contract) == 'num_out' for p in w.params()):
        fail(where, 'zero-outs: no number out-argument')


# ---------------------------------------------------------------------------
# The wrappers

BANNER = '// Generated by tools/tqprovcalls.py from %s: do not edit.\n'


def result_type(w):
    rv = w.method.retval()
    return {'HRESULT': lambda: 'HRESULT', 'value': lambda: rv.base, 'text': lambda: '_bstr_t',
            'date': lambda: 'DATE', 'interface': lambda: 'CComPtr<%s>' % rv.base}[w.kind]()


def arg_decl(p, contract):
    return ('_bstr_t ' + p.name) if category(p, contract) == 'text' else p.decl()


def signature(w, contract):
    args = ['%s *obj' % w.recv] + [arg_decl(p, contract) for p in w.params()]
    return '%s %s(%s)' % (result_type(w), w.name, ', '.join(args))


def gen_header(table, contract, wrappers):
    out = [BANNER % table,
           '// The provider call wrappers: one function per member of the provider\'s\n'
           '// interfaces, as the table gives them. See provcalls.txt for the rule.\n',
           '#ifndef PROVCALLS_H\n#define PROVCALLS_H\n\n#include <comdef.h>\n\n'
           '#include "imapi.h"\n#include "tqatlptr.h"\n\n']
    last = None
    for w in wrappers:
        if w.recv != last:
            out.append('\n// %s\n' % w.recv)
            last = w.recv
        out.append(signature(w, contract) + ';\n')
    out.append('\n#endif\n')
    return ''.join(out)


def gen_body(w, contract):
    lines, args = [], []
    hook = HOOKS[w.hook]
    oos = set(w.rule.get('outs-on-success', []))
    for p in w.params():
        cat = category(p, contract)
        if 'zero-outs' in w.rule and cat == 'num_out':
            lines.append('    if (%s)\n        *%s = 0;' % (p.name, p.name))
        if p.name in oos:
            lines.append('    %s %s_ = 0;' % (p.base, p.name))
            args.append('&%s_' % p.name)
        elif 'prefix' in w.rule and w.rule['prefix'][0] == p.name:
            lines.append('    _bstr_t %s_ = _bstr_t(L"%s") + %s;' % (p.name, w.rule['prefix'][1], p.name))
            args.append('static_cast<BSTR>(%s_)' % p.name)
        elif cat == 'text':
            args.append('static_cast<BSTR>(%s)' % p.name)
        else:
            args.append(p.name)
    rv = w.method.retval()
    if w.kind != 'HRESULT':
        init = {'value': w.start if w.start is not None else '0', 'date': '0', 'text': 'nullptr',
                'interface': 'nullptr'}[w.kind]
        base = rv.base
        if w.kind == 'value' and base in contract.enums:
            init = 'static_cast<%s>(%s)' % (base, init)
        local = base + ' *' if w.kind == 'interface' else base
        lines.append('    %s = %s;' % (Param(set(), local, 'out').decl('out'), init))
        args.append('&out')
    lines.append('    HRESULT hr = obj->%s(%s);' % (w.method.name, ', '.join(args)))
    for n in sorted(oos):
        lines.append('    if (SUCCEEDED(hr) && %s)\n        *%s = %s_;' % (n, n, n))
    if w.kind == 'HRESULT':
        if w.failure == 'HRESULT':
            lines.append('    return provcall::Result(hr, %s);' % hook)
        else:
            lines.append('    return provcall::Result(hr, %s, %s);' % (hook, w.failure))
    elif w.kind in ('value', 'date'):
        if w.start is not None:
            failed = 'out'
        elif w.kind == 'value':
            failed = 'static_cast<%s>(%s)' % (rv.base, w.failure)
        else:
            failed = '0.0'
        lines.append('    return provcall::Value(hr, out, %s, %s);' % (failed, hook))
    elif w.kind == 'text':
        lines.append('    return provcall::Text(hr, out, %s);' % hook)
    else:
        lines.append('    return provcall::Interface(hr, out, %s);' % hook)
    return '%s\n{\n%s\n}\n' % (signature(w, contract), '\n'.join(lines))


def gen_source(table, contract, wrappers):
    out = [BANNER % table, '#include "provcalls.h"\n\n#include "core/provcallsupport.h"\n\n']
    out += [gen_body(w, contract) + '\n' for w in wrappers if not w.custom]
    return ''.join(out)


# ---------------------------------------------------------------------------
# The test table: for each generated wrapper, its rule as data and a driver
# that calls it with the arguments of a provcall walk (see the test).

def gen_walk(table, contract, wrappers):
    out = [BANNER % table, 'static const walk::Entry kWalkEntries[] = {\n']
    for w in wrappers:
        if w.custom:
            continue
        lines = ['        %s *obj = w.Receiver<%s>();' % (w.recv, w.recv)]
        args = []
        for i, p in enumerate(w.params()):
            cat = category(p, contract)
            v = 'a%d' % i
            if cat == 'text':
                lines.append('        _bstr_t %s = w.Text(%d);' % (v, i))
            elif cat == 'num':
                lines.append('        %s %s = static_cast<%s>(w.Num(%d));' % (p.base, v, p.base, i))
            elif cat == 'date':
                lines.append('        DATE %s = w.Date(%d);' % (v, i))
            elif cat == 'object':
                lines.append('        %s *%s = w.Object<%s>(%d);' % (p.base, v, p.base, i))
            elif cat == 'array':
                lines.append('        %s **%s = w.Array<%s>(%d);' % (p.base, v, p.base, i))
            elif cat == 'login':
                lines.append('        TQLoginStruct *%s = w.Login(%d);' % (v, i))
            elif cat == 'cert':
                lines.append('        TQSSLCertificate *%s = w.Cert(%d);' % (v, i))
            elif cat == 'num_out':
                lines.append('        %s %s = static_cast<%s>(w.OutStart(%d));' % (p.base, v, p.base, i))
                v = '&' + v
            elif cat == 'date_out':
                lines.append('        DATE %s = w.OutStart(%d);' % (v, i))
                v = '&' + v
            elif cat == 'text_out':
                lines.append('        BSTR %s = nullptr;' % v)
                v = '&' + v
            elif cat in ('object_out', 'cert_out'):
                lines.append('        %s *%s = nullptr;' % (p.base, v))
                v = '&' + v
            elif cat == 'login_out':
                lines.append('        TQLoginStruct %s = {};' % v)
                v = '&' + v
            args.append(v)
        lines.append('        auto r = %s(%s);' % (w.name, ', '.join(['obj'] + args)))
        for i, p in enumerate(w.params()):
            cat = category(p, contract)
            if cat == 'num_out':
                lines.append('        w.GotNum(%d, static_cast<long>(a%d));' % (i, i))
            elif cat == 'date_out':
                lines.append('        w.GotDate(%d, a%d);' % (i, i))
            elif cat == 'text_out':
                lines.append('        w.GotText(%d, a%d);' % (i, i))
            elif cat in ('object_out', 'cert_out'):
                lines.append('        w.GotPointer(%d, a%d);' % (i, i))
            elif cat == 'login_out':
                lines.append('        w.GotLogin(%d, a%d);' % (i, i))
        lines.append('        w.Result(r);')
        cats = ', '.join('"%s"' % category(p, contract) for p in w.method.params)
        rules = []
        if 'zero-outs' in w.rule:
            rules.append('walk::kZeroOuts')
        if 'outs-on-success' in w.rule:
            rules.append('walk::kOutsOnSuccess')
        prefix = w.rule['prefix'][1] if 'prefix' in w.rule else ''
        prefix_at = next((i for i, p in enumerate(w.method.params) if p.name == w.rule['prefix'][0]), -1) \
            if 'prefix' in w.rule else -1
        failure = w.failure.split()[-1]
        out.append('{"%s", "%s", "%s", "%s", "%s", %s, %s, "%s", %s, %s, L"%s", %d, {%s},\n'
                   '    [](walk::Walk &w) {\n%s\n    }},\n' % (
                       w.name, w.recv, w.method.iface, w.method.name, w.kind,
                       {'1': '1', '0': '0', 'none': '-1'}[w.hook],
                       'true' if w.start is not None else 'false', failure,
                       'true' if w.method.retval() and w.kind != 'HRESULT' else 'false',
                       ' | '.join(rules) or '0', prefix, prefix_at, cats, '\n'.join(lines)))
    out.append('};\n\n// The whole family: wrappers, those written by hand, and how many call the\n'
               '// hook with flag 1, with flag 0, and not at all.\n')
    out.append('static const int kFamilySize = %d, kFamilyCustom = %d;\n' % (
        len(wrappers), sum(w.custom for w in wrappers)))
    out.append('static const int kFamilyFlag1 = %d, kFamilyFlag0 = %d, kFamilyNoHook = %d;\n' % tuple(
        sum(w.hook == h for w in wrappers) for h in ('1', '0', 'none')))
    return ''.join(out)


# ---------------------------------------------------------------------------
# The fake provider: one scripted class per interface

def fake_call(m, contract):
    lines = ['        FakeCall c(*this, "%s", "%s");' % (m.iface, m.name)]
    for p in m.params:
        cat = category(p, contract)
        fn = {'text': 'InText', 'num': 'InNum', 'date': 'InDate', 'object': 'InObject', 'array': 'InArray',
              'login': 'InLogin', 'cert': 'InPointer', 'text_out': 'OutText', 'num_out': 'OutNum',
              'date_out': 'OutDate', 'object_out': 'OutObject', 'login_out': 'OutLogin',
              'cert_out': 'OutPointer'}[cat]
        arg = p.name
        if cat == 'num':
            arg = 'static_cast<long>(%s)' % p.name
        elif cat == 'array':
            arg = 'reinterpret_cast<IUnknown **>(%s)' % p.name
        lines.append('        c.%s(%s);' % (fn, arg))
    lines.append('        return c.Finish();')
    args = ', '.join(p.decl() for p in m.params)
    return '    STDMETHOD(%s)(%s) override\n    {\n%s\n    }\n' % (m.name, args, '\n'.join(lines))


def gen_fake(idls, contract):
    out = [BANNER % ', '.join(idls),
           '// Scripted fakes of the provider\'s interfaces (see fakeobject.h).\n'
           '#ifndef FAKEPROVIDER_GEN_H\n#define FAKEPROVIDER_GEN_H\n\n#include "fakeobject.h"\n\n']
    for name in contract.order:
        chain = contract.chain(name)
        iids = ', '.join('&__uuidof(%s)' % i.name for i in chain)
        if chain[-1].base == 'IDispatch':
            iids += ', &IID_IDispatch'
        out.append('class Fake%s : public %s, public FakeObject {\npublic:\n' % (name, name))
        out.append('    Fake%s(FakeScript &script, const std::wstring &tag) : FakeObject(script, tag, "%s") {}\n'
                   % (name, name))
        out.append('    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override\n    {\n'
                   '        return FakeQuery(static_cast<%s *>(this), iid, ppv, {%s});\n    }\n' % (name, iids))
        out.append('    STDMETHOD_(ULONG, AddRef)() override { return FakeAddRef(); }\n'
                   '    STDMETHOD_(ULONG, Release)() override { return FakeRelease(); }\n')
        if chain[-1].base == 'IDispatch':
            out.append('    STDMETHOD(GetTypeInfoCount)(UINT *n) override\n    {\n        *n = 0;\n'
                       '        return S_OK;\n    }\n'
                       '    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }\n'
                       '    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override'
                       ' { return E_NOTIMPL; }\n'
                       '    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,'
                       ' UINT *) override\n    {\n        return E_NOTIMPL;\n    }\n')
        for m in contract.all_methods(name):
            out.append(fake_call(m, contract))
        out.append('};\ntemplate <> struct FakeClassOf<%s> {\n    typedef Fake%s type;\n};\n\n' % (name, name))
    if contract.events:
        ev = contract.events
        out.append('// The events of %s, fired to every advised sink in\n'
                   '// slot order on the calling thread; each answers the result\'s 32-bit\n'
                   '// value (0 when the sinks leave it empty).\n' % ev.name)
        out.append('class FakeEventSource {\npublic:\n    virtual ~FakeEventSource() {}\n'
                   '    // Arguments in their declared order.\n'
                   '    virtual long FireEvent(DISPID id, const std::vector<_variant_t> &args) = 0;\n\n')
        for m in ev.methods:
            args, vals = [], []
            for p in m.params:
                args.append(p.decl())
                cat = category(p, contract)
                if cat == 'object':
                    vals.append('FakeEventObject(%s)' % p.name)
                elif cat == 'num':
                    vals.append('_variant_t(static_cast<long>(%s))' % p.name)
                elif cat == 'date':
                    vals.append('_variant_t(static_cast<double>(%s))' % p.name)
                elif cat == 'text':
                    vals.append('_variant_t(%s)' % p.name)
                else:
                    fail(ev.name, 'event argument %s of %s cannot be fired' % (p.name, m.name))
            out.append('    long Fire%s(%s) { return FireEvent(%d, {%s}); }\n' % (
                m.name, ', '.join(args), m.dispid, ', '.join(vals)))
        out.append('};\n\n')
    out.append('#endif\n')
    return ''.join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--idl', action='append', required=True)
    ap.add_argument('--table')
    ap.add_argument('--header')
    ap.add_argument('--source')
    ap.add_argument('--walk')
    ap.add_argument('--fake')
    a = ap.parse_args()
    contract = Contract()
    for idl in a.idl:
        read_idl(contract, idl)
    if a.header or a.source or a.walk:
        if not a.table:
            ap.error('--header, --source and --walk need --table')
        wrappers = read_table(a.table, contract)
        name = 'provcalls.txt'
        if a.header:
            write(a.header, gen_header(name, contract, wrappers))
        if a.source:
            write(a.source, gen_source(name, contract, wrappers))
        if a.walk:
            write(a.walk, gen_walk(name, contract, wrappers))
    if a.fake:
        write(a.fake, gen_fake(['tqcontract.idl', 'imapi.idl'], contract))


if __name__ == '__main__':
    main()
