// The fake engine's state: scripts, call log, handle ledger and callbacks,
// behind one lock. The generated stubs (fakeengine_stubs.cpp) call fakeCall.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fakeengine.h"
#include "fakeengine_internal.h"

namespace {

using WString = std::basic_string<TQWCHAR>;

// Returned by the control functions for a name, index or argument that does not fit; fakeCall does
// not set it itself.
const int kErrArg = 0xD101;
const int kErrTooSmall = 0xD11D;

// One scripted out value. scriptOut checks the type against the parameter's role, so fakeCall
// reads the field its role implies without looking at the type again.
struct Out {
    enum Type { NUMBER, DATE, HANDLE, TEXT, BYTES, HANDLES } type;
    explicit Out(Type t = NUMBER) : type(t) {}
    int64_t number = 0;
    double date = 0;
    RKMM_HANDLE handle = 0;
    WString text;
    std::vector<uint8_t> bytes;
    std::vector<RKMM_HANDLE> handles;
};

// A scripted sequence: each call takes the first entry, the last one stays
// until a new entry is scripted.
template <class T> struct Sequence {
    std::deque<T> items;
    // True once the one remaining entry has been handed out: it is then a leftover that the next
    // push may drop, not an entry still waiting.
    bool lastTaken = false;
    void push(T item)
    {
        // With A and B pushed and only A taken, B still waits, so pushing C gives B, C. Had B been
        // taken too, pushing C would clear it and the next call would get C.
        if (lastTaken)
            items.clear();
        lastTaken = false;
        items.push_back(std::move(item));
    }
    bool take(T &out)
    {
        if (items.empty())
            return false;
        // Copied, not moved, because the last entry has to be given again by later calls.
        out = items.front();
        if (items.size() > 1)
            items.pop_front();
        else
            lastTaken = true;
        return true;
    }
};

struct Event {
    std::string loginExport;
    uint32_t code;
};

struct Script {
    Sequence<int64_t> results;
    // Keyed by parameter index. Each out has its own sequence, which moves on with each call of
    // the export, even one that cannot write the value, such as a length query.
    std::map<uint32_t, Sequence<Out>> outs;
    std::vector<Event> events; // raised during the next call
};

struct TextArg {
    bool isNull;
    WString text;
};

struct Call {
    const FakeExport *exp;
    uint32_t thread;
    std::vector<uint64_t> args;
    std::map<uint32_t, TextArg> texts;
    std::map<uint32_t, std::vector<RKMM_HANDLE>> arrays; // with the terminating 0
    // Null array parameters have no entry in arrays; this set tells them from parameters that are
    // no array.
    std::set<uint32_t> nullArrays;
};

struct Held {
    std::string kind;
    // The entry is erased when this falls to 0, so a count of 0 marks an entry that ledgerAdd has
    // just created.
    uint32_t refs = 0;
};

struct Callback {
    TQ_EVENT_CALLBACK fn = nullptr;
    uintptr_t data = 0;
};

struct State {
    // Not recursive. The helpers that take a State expect it to be held, and it must be free while
    // a callback runs.
    std::mutex mutex;
    std::map<std::string, const FakeExport *> byName;
    std::map<std::string, Script> scripts;
    std::vector<Call> log;
    std::map<RKMM_HANDLE, Held> held;
    // Handles whose last reference was given back. They tell a second release from a handle that
    // was never known.
    std::set<RKMM_HANDLE> released;
    std::vector<std::string> faults;
    std::map<std::string, Callback> callbacks;
    std::vector<int> answers; // of the events raised during calls
    std::map<std::pair<std::string, uint32_t>, WString> pointed; // texts given by pointer
    // Not set back by FakeEngineReset, so a stale handle from an earlier test does not match a new
    // one. Fresh handles run 0x10000, 0x10010, 0x10020.
    RKMM_HANDLE next = 0x10000;
};

State &state()
{
    static State s;
    return s;
}

// The caller holds the lock, since the first lookup fills byName. A null name and an unknown one
// both give null.
const FakeExport *findExport(State &s, const char *name)
{
    if (s.byName.empty())
        for (unsigned i = 0; i < fakeExportCount; ++i)
            s.byName[fakeExports[i]->name] = fakeExports[i];
    if (!name)
        return nullptr;
    auto it = s.byName.find(name);
    return it == s.byName.end() ? nullptr : it->second;
}

RKMM_HANDLE freshHandle(State &s)
{
    RKMM_HANDLE h = s.next;
    s.next += 0x10;
    return h;
}

// The formats take the export, the handle and up to two more strings in that order; printf ignores
// arguments left over. Text past 255 characters is cut.
void fault(State &s, const char *format, const char *by, RKMM_HANDLE h, const char *a = "",
           const char *b = "")
{
    char text[256];
    snprintf(text, sizeof text, format, by, (unsigned long long)h, a, b);
    s.faults.push_back(text);
}

// On a kind mismatch the reference is still counted, under the kind the handle had first, so its
// release has to name that kind.
void ledgerAdd(State &s, const char *kind, RKMM_HANDLE h, const char *by)
{
    Held &e = s.held[h];
    if (e.refs == 0)
        e.kind = kind;
    else if (e.kind != kind)
        fault(s, "%s: 0x%llx given as %s while it is a %s handle", by, h, kind, e.kind.c_str());
    e.refs++;
    // A scripted handle may be given again after its last release; from then on it is live and
    // must not be reported as stale.
    s.released.erase(h);
}

// A faulty release changes no count: a contact passed to a folder release stays open as a contact.
void ledgerRelease(State &s, const char *kind, RKMM_HANDLE h, const char *by)
{
    auto it = s.held.find(h);
    if (it == s.held.end()) {
        if (s.released.count(h))
            fault(s, "%s: 0x%llx released again", by, h);
        else
            fault(s, "%s: 0x%llx was never given", by, h);
        return;
    }
    if (it->second.kind != kind) {
        fault(s, "%s: 0x%llx is a %s handle, not a %s", by, h, it->second.kind.c_str(), kind);
        return;
    }
    if (--it->second.refs == 0) {
        s.held.erase(it);
        s.released.insert(h);
    }
}

// Keeps the low bytes of v: 0x12345 at width 2 is written as 0x2345. Any width other than 1 or 2
// writes 4 bytes.
void writeNumber(void *p, int width, int64_t v)
{
    if (width == 1) {
        uint8_t x = (uint8_t)v;
        memcpy(p, &x, 1);
    } else if (width == 2) {
        uint16_t x = (uint16_t)v;
        memcpy(p, &x, 2);
    } else {
        uint32_t x = (uint32_t)v;
        memcpy(p, &x, 4);
    }
}

// Copies at most `cap` units; the terminator only when it fits.
void writeText(TQWCHAR *buf, uint32_t cap, const WString &text)
{
    // For "cn=ann" (6 units) a capacity of 8 copies 6 and terminates, while 6 copies the whole
    // text and 3 copies "cn=", both without a terminator.
    size_t n = text.size() < cap ? text.size() : cap;
    memcpy(buf, text.data(), n * sizeof(TQWCHAR));
    if (n < cap)
        buf[n] = 0;
}

uint32_t capAt(const FakeExport *exp, const uint64_t *args, unsigned i)
{
    return exp->params[i].width == 2 ? (uint16_t)args[i] : (uint32_t)args[i];
}

// Roles without a row here cannot be scripted. FP_REPLACE is one: its new handle comes from the
// call's first argument.
bool acceptsOut(FakeRole role, Out::Type type)
{
    switch (type) {
    case Out::NUMBER: return role == FP_NUMOUT;
    case Out::DATE: return role == FP_DATEOUT;
    case Out::HANDLE: return role == FP_NEW || role == FP_BORROW || role == FP_LOGIN || role == FP_SWAP;
    case Out::TEXT: return role == FP_BUF || role == FP_BUFN || role == FP_WPTR;
    case Out::BYTES: return role == FP_BYTES;
    case Out::HANDLES: return role == FP_HARR;
    }
    return false;
}

int scriptOut(const char *name, uint32_t arg, Out out)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const FakeExport *exp = findExport(s, name);
    // Checked before scripts is indexed, so a refused call leaves no empty entry and a null name
    // does not become a key.
    if (!exp || arg >= exp->paramCount || !acceptsOut(exp->params[arg].role, out.type))
        return kErrArg;
    s.scripts[name].outs[arg].push(std::move(out));
    return 0;
}

} // namespace

// Under the lock it logs the arguments, takes the scripted result, walks the parameters from left
// to right writing outs and updating the ledger, counts a copied handle and collects the events.
// The callbacks run after that, without the lock.
int64_t fakeCall(const FakeExport *exp, const uint64_t *args)
{
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const unsigned n = exp->paramCount;
    Call call{exp, (uint32_t)GetCurrentThreadId(), std::vector<uint64_t>(args, args + n), {}, {}, {}};
    for (unsigned i = 0; i < n; ++i)
        if (exp->params[i].role == FP_TEXT) {
            auto text = (const TQWCHAR *)(uintptr_t)args[i];
            call.texts[i] = text ? TextArg{false, WString(text)} : TextArg{true, WString()};
        } else if (exp->params[i].role == FP_HARR) {
            auto array = (const RKMM_HANDLE *)(uintptr_t)args[i];
            if (!array)
                call.nullArrays.insert(i);
            // Reads up to the first 0 and stores that too, so the caller's array must be
            // terminated: {a, b, 0} is logged as 3 entries.
            for (size_t k = 0; array; ++k) {
                call.arrays[i].push_back(array[k]);
                if (!array[k])
                    break;
            }
        }
    // Logged before any out is written, so the log shows what the caller passed in. Calls made
    // from a callback get later indexes.
    s.log.push_back(std::move(call));

    Script &script = s.scripts[exp->name];
    int64_t result = 0;
    const bool scripted = script.results.take(result);
    if (!scripted && exp->result == FR_COPY)
        result = (int64_t)args[0];
    // Success is a non-zero result for a copy and 0 for the others; a void export counts as
    // successful. The value is fixed here: a byte buffer that is too small changes result below,
    // but not ok.
    const bool ok = exp->result == FR_VOID || (exp->result == FR_COPY ? result != 0 : result == 0);

    for (unsigned i = 0; i < n; ++i) {
        const FakeParam &p = exp->params[i];
        const uintptr_t arg = (uintptr_t)args[i];
        Out out;
        auto outs = script.outs.find(i);
        const bool has = outs != script.outs.end() && outs->second.take(out);
        switch (p.role) {
        case FP_HANDLE:
            // Reports just handles known to be released. Borrowed handles and numbers a test made
            // up pass without a fault.
            if (arg && s.released.count(arg) && !s.held.count(arg))
                fault(s, "%s: 0x%llx passed in after its release", exp->name, arg);
            break;
        case FP_NEW:
        case FP_BORROW:
        case FP_LOGIN: {
            auto h = (RKMM_HANDLE *)arg;
            if (!h)
                break;
            bool isNew = p.role != FP_BORROW;
            // A scripted handle is written even when the call fails. A fresh one needs success
            // and, for a login, a caller's handle of 0.
            if (has)
                *h = out.handle;
            else if (ok && (p.role != FP_LOGIN || *h == 0))
                *h = freshHandle(s);
            else
                break;
            if (isNew && *h)
                ledgerAdd(s, p.role == FP_LOGIN ? "user" : p.kind, *h, exp->name);
            break;
        }
        case FP_REL:
        case FP_RELOK: {
            auto h = (RKMM_HANDLE *)arg;
            if (!h || !*h || (p.role == FP_RELOK && !ok))
                break;
            // The caller's variable is cleared after a faulty release as well, so releasing
            // through the same variable again does nothing.
            ledgerRelease(s, p.kind, *h, exp->name);
            *h = 0;
            break;
        }
        case FP_SWAP:
        case FP_REPLACE: {
            auto h = (RKMM_HANDLE *)arg;
            if (!h || !ok || (p.role == FP_SWAP && !has))
                break;
            RKMM_HANDLE given = p.role == FP_SWAP ? out.handle : (RKMM_HANDLE)args[0];
            // Releasing first lets a handle be swapped for itself: one reference drops to 0, then
            // ledgerAdd restores it to 1 and removes the released mark.
            if (*h)
                ledgerRelease(s, p.kind, *h, exp->name);
            *h = given;
            if (given)
                ledgerAdd(s, p.kind, given, exp->name);
            break;
        }
        case FP_BUF: {
            auto buf = (TQWCHAR *)arg;
            uint32_t cap = capAt(exp, args, i + 1);
            if (!buf || cap == 0)
                break;
            if (has)
                writeText(buf, cap, out.text);
            else if (ok)
                buf[0] = 0;
            break;
        }
        case FP_BUFN: {
            auto buf = (TQWCHAR *)arg;
            auto len = (uint32_t *)(uintptr_t)args[i + 1];
            if (!len)
                break;
            if (has) {
                // *len is read as the capacity before it is overwritten with the needed length, 6
                // for "hello". A null buffer just asks for that length.
                if (buf)
                    writeText(buf, *len, out.text);
                *len = (uint32_t)out.text.size() + 1;
            } else if (ok) {
                if (buf && *len)
                    buf[0] = 0;
                *len = 1;
            }
            break;
        }
        case FP_WPTR: {
            auto ptr = (const TQWCHAR **)arg;
            if (!ptr)
                break;
            if (has) {
                // The text must outlive the call, so it is kept per export and parameter. The next
                // text given there overwrites it, and the earlier pointer must not be used any
                // more.
                WString &kept = s.pointed[{exp->name, i}];
                kept = out.text;
                *ptr = kept.c_str();
            } else if (ok) {
                static const TQWCHAR empty[1] = {0};
                *ptr = empty;
            }
            break;
        }
        case FP_BYTES: {
            auto bytes = (uint8_t *)arg;
            auto len = (uint32_t *)(uintptr_t)args[i - 1];
            if (!len)
                break;
            if (has) {
                uint32_t size = (uint32_t)out.bytes.size();
                // 5 bytes against a length of 4 copy nothing and fail with kErrTooSmall, unless
                // the test scripted the result. The length becomes 5 either way.
                if (bytes && *len >= size)
                    memcpy(bytes, out.bytes.data(), size);
                else if (bytes && !scripted)
                    result = kErrTooSmall;
                *len = size;
            } else if (ok && !bytes) {
                *len = 0;
            }
            break;
        }
        case FP_HARR: {
            auto array = (RKMM_HANDLE *)arg;
            // A failed call leaves the array as it was, although the list has already been taken
            // from its sequence.
            if (!array || !has || !ok)
                break;
            const char *kind = p.kind && *p.kind ? p.kind : "contact";
            // Ends at the scripted list's end or the array's 0, whichever comes first, so nothing
            // is written past the terminator.
            for (size_t k = 0; k < out.handles.size() && array[k]; ++k) {
                const RKMM_HANDLE given = out.handles[k];
                if (!given || given == array[k])
                    continue;
                ledgerRelease(s, kind, array[k], exp->name);
                array[k] = given;
                ledgerAdd(s, kind, given, exp->name);
            }
            break;
        }
        case FP_NUMOUT:
            if (arg && (has || ok))
                writeNumber((void *)arg, p.width, has ? out.number : 0);
            break;
        case FP_DATEOUT:
            if (arg && (has || ok))
                *(double *)arg = has ? out.date : 0.0;
            break;
        case FP_CALLBACK:
            // Stored before the events are collected, so a login's own events reach the callback
            // it registers. A null callback replaces an earlier one too.
            s.callbacks[exp->name] = Callback{(TQ_EVENT_CALLBACK)arg, (uintptr_t)args[i + 1]};
            break;
        default:
            break;
        }
    }

    // The copy adds a reference of the handle's own kind. A handle without a live reference gets a
    // fault and no ledger entry.
    if (exp->result == FR_COPY && result != 0) {
        auto it = s.held.find((RKMM_HANDLE)result);
        if (it != s.held.end())
            it->second.refs++;
        else
            fault(s, "%s: 0x%llx is not held", exp->name, (RKMM_HANDLE)result);
    }

    // Scripted events go to their login's callback on this thread, unlocked:
    // the callback calls the fake in turn.
    std::vector<std::pair<Callback, RKMM_HANDLE>> raise;
    // Runs parallel to raise: entry i of both belongs to the same event.
    std::vector<uint32_t> codes;
    for (const Event &e : script.events) {
        auto it = s.callbacks.find(e.loginExport);
        if (it == s.callbacks.end() || !it->second.fn) {
            s.faults.push_back(std::string(exp->name) + ": no " + e.loginExport +
                               " callback for a scripted event");
            continue;
        }
        // The callback is copied because an earlier callback may reset the fake or log in again.
        // The event handle has no ledger entry, so it does not show as a leak.
        raise.push_back({it->second, freshHandle(s)});
        codes.push_back(e.code);
    }
    // Cleared before the lock is dropped; a callback that calls this same export would otherwise
    // raise the events again.
    script.events.clear();
    lock.unlock();
    for (size_t i = 0; i < raise.size(); ++i) {
        int answer = raise[i].first.fn(raise[i].second, codes[i], raise[i].first.data);
        lock.lock();
        s.answers.push_back(answer);
        lock.unlock();
    }
    return result;
}

// Texts given by pointer are freed here too, so such pointers must not be read after a reset.
void TQAPI FakeEngineReset(void)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.scripts.clear();
    s.log.clear();
    s.held.clear();
    s.released.clear();
    s.faults.clear();
    s.callbacks.clear();
    s.answers.clear();
    s.pointed.clear();
}

int TQAPI FakeEngineScriptResult(const char *exportName, int64_t result)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!findExport(s, exportName))
        return kErrArg;
    s.scripts[exportName].results.push(result);
    return 0;
}

int TQAPI FakeEngineScriptOutNumber(const char *exportName, uint32_t arg, int64_t value)
{
    Out out(Out::NUMBER);
    out.number = value;
    return scriptOut(exportName, arg, std::move(out));
}

int TQAPI FakeEngineScriptOutDate(const char *exportName, uint32_t arg, double date)
{
    Out out(Out::DATE);
    out.date = date;
    return scriptOut(exportName, arg, std::move(out));
}

int TQAPI FakeEngineScriptOutHandle(const char *exportName, uint32_t arg, RKMM_HANDLE handle)
{
    Out out(Out::HANDLE);
    out.handle = handle;
    return scriptOut(exportName, arg, std::move(out));
}

int TQAPI FakeEngineScriptOutText(const char *exportName, uint32_t arg, const TQWCHAR *text)
{
    Out out(Out::TEXT);
    if (text)
        out.text = text;
    return scriptOut(exportName, arg, std::move(out));
}

int TQAPI FakeEngineScriptOutBytes(const char *exportName, uint32_t arg, const uint8_t *bytes,
                                   uint32_t count)
{
    if (!bytes && count)
        return kErrArg;
    Out out(Out::BYTES);
    out.bytes.assign(bytes, bytes + count);
    return scriptOut(exportName, arg, std::move(out));
}

int TQAPI FakeEngineScriptOutHandles(const char *exportName, uint32_t arg, const RKMM_HANDLE *handles,
                                     uint32_t count)
{
    if (!handles && count)
        return kErrArg;
    Out out(Out::HANDLES);
    out.handles.assign(handles, handles + count);
    return scriptOut(exportName, arg, std::move(out));
}

int TQAPI FakeEngineScriptEvent(const char *exportName, const char *loginExport, uint32_t code)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The login export is not checked against the table; one without a callback becomes a ledger
    // fault when the event is due.
    if (!findExport(s, exportName) || !loginExport)
        return kErrArg;
    s.scripts[exportName].events.push_back(Event{loginExport, code});
    return 0;
}

int TQAPI FakeEngineEventAnswer(uint32_t nth, int *answer)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Numbered across exports in the order the callbacks returned. Answers to FakeEngineRaiseEvent
    // are not among them.
    if (nth >= s.answers.size() || !answer)
        return kErrArg;
    *answer = s.answers[nth];
    return 0;
}

RKMM_HANDLE TQAPI FakeEngineNewHandle(const char *kind)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!kind)
        return 0;
    RKMM_HANDLE h = freshHandle(s);
    ledgerAdd(s, kind, h, "FakeEngineNewHandle");
    return h;
}

uint32_t TQAPI FakeEngineCallCount(const char *exportName)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    uint32_t count = 0;
    for (const Call &c : s.log)
        count += !exportName || strcmp(c.exp->name, exportName) == 0;
    return count;
}

int TQAPI FakeEngineFindCall(const char *exportName, uint32_t nth)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // nth counts down at each match: with nth 1 the first match lowers it to 0 and the second
    // returns its index.
    for (size_t i = 0; i < s.log.size(); ++i)
        if (!exportName || strcmp(s.log[i].exp->name, exportName) == 0)
            if (nth-- == 0)
                return (int)i;
    return -1;
}

int TQAPI FakeEngineGetCall(uint32_t index, char *exportName, uint32_t nameSize,
                            uint32_t *threadId, uint64_t *args, uint32_t maxArgs,
                            uint32_t *argCount)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (index >= s.log.size())
        return kErrArg;
    const Call &c = s.log[index];
    if (exportName && nameSize) {
        snprintf(exportName, nameSize, "%s", c.exp->name);
    }
    if (threadId)
        *threadId = c.thread;
    // *argCount still gets the full number when maxArgs is smaller; slots that are not filled keep
    // their values.
    for (uint32_t i = 0; args && i < maxArgs && i < c.args.size(); ++i)
        args[i] = c.args[i];
    if (argCount)
        *argCount = (uint32_t)c.args.size();
    return 0;
}

int TQAPI FakeEngineGetCallText(uint32_t index, uint32_t arg, TQWCHAR *buffer, uint32_t size)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (index >= s.log.size())
        return kErrArg;
    auto it = s.log[index].texts.find(arg);
    if (it == s.log[index].texts.end())
        return kErrArg;
    if (it->second.isNull)
        return 1;
    // The terminator needs a unit as well: a text of 11 units needs a size of 12.
    if (!buffer || size <= it->second.text.size())
        return kErrTooSmall;
    writeText(buffer, size, it->second.text);
    return 0;
}

int TQAPI FakeEngineGetCallHandles(uint32_t index, uint32_t arg, RKMM_HANDLE *buffer, uint32_t size,
                                   uint32_t *count)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (index >= s.log.size())
        return kErrArg;
    const Call &c = s.log[index];
    if (c.nullArrays.count(arg)) {
        if (count)
            *count = 0;
        return 1;
    }
    auto it = c.arrays.find(arg);
    if (it == c.arrays.end())
        return kErrArg;
    // A short buffer gets the first entries and the result is still 0; comparing *count with size
    // shows the cut.
    for (uint32_t k = 0; buffer && k < size && k < it->second.size(); ++k)
        buffer[k] = it->second[k];
    if (count)
        *count = (uint32_t)it->second.size();
    return 0;
}

uint32_t TQAPI FakeEngineLedgerOpen(const char *kind)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Sums references, not handles: one contact held twice counts as 2.
    uint32_t open = 0;
    for (const auto &e : s.held)
        if (!kind || e.second.kind == kind)
            open += e.second.refs;
    return open;
}

uint32_t TQAPI FakeEngineLedgerFaults(char *text, uint32_t size)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string all;
    for (const std::string &f : s.faults)
        all += f + "\n";
    if (text && size)
        snprintf(text, size, "%s", all.c_str());
    return (uint32_t)s.faults.size();
}

int TQAPI FakeEngineRaiseEvent(const char *loginExport, RKMM_HANDLE event, uint32_t code,
                               int *answer)
{
    // Copied out so that the callback runs after the lock is released; its own calls into the fake
    // take that lock again.
    Callback cb;
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = loginExport ? s.callbacks.find(loginExport) : s.callbacks.end();
        if (it == s.callbacks.end() || !it->second.fn)
            return kErrArg;
        cb = it->second;
        if (!event)
            event = freshHandle(s);
    }
    int a = cb.fn(event, code, cb.data);
    if (answer)
        *answer = a;
    return 0;
}
