// tqdemo: two users of the test server signed in through the session broker
// and the provider, both reached through COM as the client reaches them. It
// shows the first user's contact list and a contact's presence, sends a
// message from the second user to the first and a file back, checks the
// file's digest and signs both out, printing each step as a plain line.
//
//   tqdemo READY-FILE SERVER-CERT FILE-TO-SEND DOWNLOAD-FOLDER
//
// READY-FILE is the test server's ready line (its ports), SERVER-CERT the
// PEM certificate the server presents: the demo trusts exactly that one.
// Exit code 0 when every step worked.
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>

#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "imapi.h"
#include "tqatl.h"
#include "core/tqimevents.h"

namespace {

// Milliseconds one WaitFor call may take in all; events it passes over do not restart the count.
const DWORD kWaitMs = 20000;

// Flushed line by line, so that steps already printed are not lost in the buffer when output goes
// to a pipe and the demo stops. Both the main thread and a thread that raises an event can call
// it.
void Say(const char *who, const std::wstring &what)
{
    printf("%-6s %ls\n", who, what.c_str());
    fflush(stdout);
}

// exit() does not unwind the stack: after a failure nobody is signed out and the local COM
// pointers are not released. Callers go on without a check of their own, because control does not
// come back from here.
[[noreturn]] void Fail(const char *who, const std::wstring &what)
{
    Say(who, L"FAILED: " + what);
    exit(1);
}

std::wstring Text(BSTR s)
{
    return s ? std::wstring(s, SysStringLen(s)) : std::wstring();
}

std::wstring Hex(HRESULT hr)
{
    wchar_t buf[16];
    swprintf(buf, 16, L"0x%08lX", (unsigned long)hr);
    return buf;
}

const wchar_t *PresenceName(TQPresenceState s)
{
    switch (s) {
    case TQPrsOffline: return L"Offline";
    case TQPrsBlocked: return L"Blocked";
    case TQPrsBusy: return L"Busy";
    case TQPrsAway: return L"Away";
    case TQPrsIdle: return L"Idle";
    case TQPrsAvailable: return L"Available";
    default: return L"Unknown";
    }
}

// One event as the sink copied it: its dispid and its arguments in the
// order of the method (the first argument first).
struct DemoEvent {
    DISPID id = 0;
    std::vector<CComVariant> args;
};

// A user's sink on the session object. The provider calls it on whatever
// thread raised the event: it answers the two questions at once and queues
// the rest for the main thread.
class DemoSink : public CIMEvents {
public:
    // The wake-up event is auto-reset and starts unsignalled. Several SetEvent calls before a wait
    // count as one, which is why WaitFor goes through the queue instead of taking one event for
    // each signal.
    DemoSink(const char *who, std::string certificate)
        : m_who(who), m_certificate(std::move(certificate)), m_ready(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
    }
    ~DemoSink() override { CloseHandle(m_ready); }

    // Dispids 15 and 32 need their answer in result before the call returns, so they never reach
    // the queue. The other events are copied, since the caller owns params and may free its
    // contents after the call.
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                      UINT *) override
    {
        if (id == 15 || id == 32) {
            // Question 15 gets 1 whatever its arguments; question 32 gets 1 if the certificate
            // matches, otherwise 0.
            LONG answer = id == 15 ? 1 : Trusted(params) ? 1 : 0;
            if (result) {
                VariantClear(result);
                V_VT(result) = VT_I4;
                V_I4(result) = answer;
            }
            if (id == 32)
                Say(m_who, answer ? L"the server's certificate is the test server's own: accepted"
                                  : L"the server's certificate is not the test server's: refused");
            return S_OK;
        }
        DemoEvent e;
        e.id = id;
        // DISPPARAMS holds the arguments last first, so the loop runs from the highest index down:
        // with three arguments rgvarg[2] becomes args[0] and rgvarg[0] becomes args[2]. The index
        // is tested before it is used, so with no arguments the body does not run.
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
            e.args.emplace_back();
            VariantCopy(&e.args.back(), &params->rgvarg[i]);
        }
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_events.push_back(std::move(e));
        }
        SetEvent(m_ready);
        return S_OK;
    }

    // The next event with this dispid that `accept` takes, dropping the ones
    // before it; fails the demo after the wait.
    template <class Accept> DemoEvent WaitFor(DISPID id, const wchar_t *what, Accept accept)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            {
                // accept runs with the lock held, so it must not wait on this sink itself, and a
                // thread raising an event blocks in Invoke meanwhile.
                std::lock_guard<std::mutex> g(m_lock);
                while (!m_events.empty()) {
                    DemoEvent e = std::move(m_events.front());
                    m_events.pop_front();
                    // An event that does not match is gone for good. Waits on one sink therefore
                    // have to follow the order in which the events arrive.
                    if (e.id == id && accept(e))
                        return e;
                }
            }
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
            // 0x00000100 it gives 0x200, or 512 ms.
            DWORD spent = GetTickCount() - start;
            if (spent >= kWaitMs)
                Fail(m_who, std::wstring(what) + L" did not arrive");
            // Wakes for a queued event, for a window message or at the time limit. The result is
            // not looked at, since each case leads back to the queue and the clock.
            MsgWaitForMultipleObjects(1, &m_ready, FALSE, kWaitMs - spent, QS_ALLINPUT);
            MSG msg;
            // COM delivers calls from other apartments to a single-threaded apartment as window
            // messages, so such calls would stay undelivered without this loop. It empties the
            // message queue, because messages already seen do not wake the next wait.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
    }
    DemoEvent WaitFor(DISPID id, const wchar_t *what)
    {
        return WaitFor(id, what, [](const DemoEvent &) { return true; });
    }

private:
    // The certificate in the question is the one the server was given.
    bool Trusted(DISPPARAMS *params)
    {
        // rgvarg[0] is the last argument of the event. Anything but a non-null object there means
        // no trust.
        if (!params || params->cArgs < 1 || V_VT(&params->rgvarg[0]) != VT_UNKNOWN || !V_UNKNOWN(&params->rgvarg[0]))
            return false;
        CComPtr<ITQSSLCertificate> cert;
        TQSSLCertificate *record = nullptr;
        if (FAILED(V_UNKNOWN(&params->rgvarg[0])
                       ->QueryInterface(IID_ITQSSLCertificate, reinterpret_cast<void **>(&cert))) ||
            FAILED(cert->GetCertificate(&record)) || !record)
            return false;
        // An empty certificate matches nothing, and the sizes are compared first so that memcmp
        // stays within both buffers.
        return !m_certificate.empty() && record->dwCertificateSize == m_certificate.size() &&
               memcmp(record->pbCertificate, m_certificate.data(), m_certificate.size()) == 0;
    }

    const char *m_who;
    std::string m_certificate;
    HANDLE m_ready;
    std::mutex m_lock;
    std::deque<DemoEvent> m_events;
};

// The DER bytes of a PEM certificate file; empty when unreadable.
std::string CertificateDer(const wchar_t *path)
{
    std::ifstream in(path, std::ios::binary);
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DWORD size = 0;
    // With no buffer the call gives only the size needed; the second call below decodes into a
    // buffer of that size. CRYPT_STRING_BASE64HEADER expects the BEGIN and END lines, so bare
    // base64 or a DER file gives an empty result.
    if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, nullptr,
                                             &size, nullptr, nullptr))
        return std::string();
    std::string der(size, '\0');
    if (!CryptStringToBinaryA(pem.c_str(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE *>(&der[0]), &size, nullptr, nullptr))
        return std::string();
    der.resize(size);
    return der;
}

// Null when the index is past the arguments, when the argument is not an object or is null, or
// when the object lacks the interface. The pointer has its own reference, apart from the event's.
template <class I> CComPtr<I> Arg(const DemoEvent &e, size_t index, REFIID iid)
{
    CComPtr<I> out;
    if (index < e.args.size() && V_VT(&e.args[index]) == VT_UNKNOWN && V_UNKNOWN(&e.args[index]))
        V_UNKNOWN(&e.args[index])->QueryInterface(iid, reinterpret_cast<void **>(&out));
    return out;
}

LONG LongArg(const DemoEvent &e, size_t index)
{
    return index < e.args.size() && V_VT(&e.args[index]) == VT_I4 ? V_I4(&e.args[index]) : -1;
}

// One signed-in user: the session object, its sink and the provider.
struct DemoUser {
    const char *who;
    // Declared before the COM pointers and so destroyed after them: the sink is still there while
    // the session goes.
    DemoSink sink;
    CComPtr<ITQSession> session;
    CComPtr<ITQIMProvider> provider;
    CComPtr<ITQUser> user;
    DWORD cookie = 0;

    DemoUser(const char *name, const std::string &cert) : who(name), sink(name, cert) {}

    // The session by its ProgID, this user's sink on it, and the provider.
    void Connect()
    {
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(L"Ostrel.QuilletAPI", &clsid);
        if (SUCCEEDED(hr))
            hr = session.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
        if (FAILED(hr))
            Fail(who, L"cannot create the session object Ostrel.QuilletAPI: " + Hex(hr));
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        hr = session->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
        if (SUCCEEDED(hr))
            hr = container->FindConnectionPoint(DIID__ITQIMProviderEvents, &point);
        // The sink is connected before anyone signs in, so it is in place to answer questions
        // raised during a sign-in.
        if (SUCCEEDED(hr))
            hr = point->Advise(static_cast<IDispatch *>(&sink), &cookie);
        if (FAILED(hr))
            Fail(who, L"cannot connect to the session's events: " + Hex(hr));
        if (FAILED(hr = session->GetIMProvider(&provider)))
            Fail(who, L"the broker has no instant-messaging provider: " + Hex(hr));
        provider->SetClientName(CComBSTR(L"QuilletDemo"));
    }

    void SignIn(const wchar_t *id, const wchar_t *password, int port)
    {
        Say(who, std::wstring(L"signs in as ") + id + L" to localhost:" + std::to_wstring(port) + L" over TLS");
        TQLoginStruct login = {};
        login.strServerAddress = SysAllocString(L"localhost");
        login.lServerPort = port;
        login.strUserID = SysAllocString(id);
        login.strUserDN = SysAllocString(L"");
        HRESULT hr = provider->Login(&login, CComBSTR(password), &user);
        if (FAILED(hr)) {
            TQErrorCode error = TQErrNone;
            provider->GetLastError(&error);
            Fail(who, L"sign-in failed: " + Hex(hr) + L", provider error " + std::to_wstring((int)error) +
                          (hr == E_NOTIMPL ? L" (this provider cannot sign in yet)" : L""));
        }
        CComBSTR name;
        user->GetDisplayName(&name);
        Say(who, L"signed in as " + Text(name));
    }

    void SignOut()
    {
        if (user) {
            HRESULT hr = user->Logout();
            Say(who, SUCCEEDED(hr) ? L"signed out" : L"sign-out failed: " + Hex(hr));
            user.Release();
        }
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        // The connection has to be undone while the session pointer is still held, since the
        // connection point is reached through it. The tests run left to right, so a user who never
        // connected does not touch the null session.
        if (cookie && SUCCEEDED(session->QueryInterface(IID_IConnectionPointContainer,
                                                        reinterpret_cast<void **>(&container))) &&
            SUCCEEDED(container->FindConnectionPoint(DIID__ITQIMProviderEvents, &point)))
            point->Unadvise(cookie);
        provider.Release();
        session.Release();
    }
};

// Adds to the caller's totals, which must start at zero, and walks the tree depth first. The
// folder passed in is not counted itself: a root with two folders, one holding a third, gives 3.
void CountContacts(ITQFolder *folder, long &contacts, long &folders)
{
    long n = 0;
    if (SUCCEEDED(folder->GetContactCount(&n)))
        contacts += n;
    n = 0;
    folder->GetFolderCount(&n);
    for (long i = 0; i < n; ++i) {
        CComPtr<ITQFolder> sub;
        if (SUCCEEDED(folder->GetFolder(i, &sub)) && sub) {
            ++folders;
            CountContacts(sub, contacts, folders);
        }
    }
}

// Returns 1 only when three ports were read. "ready plain=5000 tls=5001 control=5002" sets tls to
// 5001; the other two are read just to check the line. A file that does not open counts as no
// match.
int Ports(const wchar_t *readyFile, int &tls)
{
    FILE *f = _wfopen(readyFile, L"r");
    int plain = 0, control = 0;
    int got = f ? fscanf(f, "ready plain=%d tls=%d control=%d", &plain, &tls, &control) : 0;
    if (f)
        fclose(f);
    return got == 3;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: tqdemo READY-FILE SERVER-CERT FILE-TO-SEND DOWNLOAD-FOLDER\n");
        return 2;
    }
    // Message texts are converted in a hidden rich-edit window: without a
    // display Wine makes no window at all, and every message would fail.
    if (HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr))
        DestroyWindow(probe);
    else
        Fail("demo", L"no window can be made: Wine has no display (set DISPLAY, or run under xvfb-run, and stop "
                     L"a Wine server that started without one: wineserver -k)");
    int port = 0;
    if (!Ports(argv[1], port))
        Fail("demo", std::wstring(L"no ready line in ") + argv[1]);
    const std::string cert = CertificateDer(argv[2]);
    if (cert.empty())
        Fail("demo", std::wstring(L"cannot read the server certificate ") + argv[2]);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // The inner block destroys both users and the other local COM holders before
        // CoUninitialize. Events still held here release their objects at its end too.
        DemoUser alice("alice", cert), bob("bob", cert);
        alice.Connect();
        bob.Connect();
        alice.SignIn(L"alice", L"alice-demo", port);

        // The first user's contact list and one contact's presence.
        CComPtr<ITQFolder> root;
        if (FAILED(alice.user->GetRootFolder(&root)) || !root)
            Fail("alice", L"no contact list");
        long contacts = 0, folders = 0;
        CountContacts(root, contacts, folders);
        Say("alice", std::to_wstring(contacts) + L" contacts in " + std::to_wstring(folders) + L" folders");
        CComPtr<ITQContact> bobContact;
        if (FAILED(alice.user->FindContactByUserID(CComBSTR(L"bob"), &bobContact)) || !bobContact)
            Fail("alice", L"bob is not in the contact list");
        CComBSTR bobName;
        TQPresenceState state = TQPrsUnknown;
        bobContact->GetDisplayName(&bobName);
        bobContact->GetAvailability(&state);
        Say("alice", L"contact " + Text(bobName) + L" is " + PresenceName(state));

        // Bob signs in only after Alice has read his presence, so that the change reaches her sink
        // as an event.
        bob.SignIn(L"bob", L"bob-demo", port);
        // Presence events about other contacts are dropped; the first one about bob is taken
        // whatever state it brings.
        DemoEvent presence = alice.sink.WaitFor(3, L"bob's presence", [](const DemoEvent &e) {
            CComPtr<ITQContact> c = Arg<ITQContact>(e, 1, IID_ITQContact);
            CComBSTR id;
            return c && SUCCEEDED(c->GetDisplayUserID(&id)) && Text(id) == L"bob";
        });
        CComPtr<ITQContact> changed = Arg<ITQContact>(presence, 1, IID_ITQContact);
        changed->GetAvailability(&state);
        Say("alice", L"sees " + Text(bobName) + L" become " + PresenceName(state));

        // A message from the second user to the first.
        const wchar_t hello[] = L"Hello Alice, Bob here.";
        CComPtr<ITQConference> bobConf;
        CComPtr<ITQSendInstantMessage> out;
        // at counts the step reached, and each step runs only if the one before succeeded. If
        // CreateMessage fails with E_FAIL, the code reads "3 80004005".
        int at = 1;
        HRESULT step = bob.user->CreateConference(&bobConf);
        if (SUCCEEDED(step)) at = 2, step = bobConf->AddParticipant(CComBSTR(L"alice"));
        if (SUCCEEDED(step)) at = 3, step = bobConf->CreateMessage(&out);
        if (SUCCEEDED(step)) at = 4, step = out->SetText(TQFmtPlain, CComBSTR(hello));
        if (FAILED(step)) {
            wchar_t code[16];
            swprintf(code, 16, L"%d %08lX", at, static_cast<unsigned long>(step));
            Fail("bob", std::wstring(L"cannot write a message to alice (") + code + L")");
        }
        Say("bob", std::wstring(L"sends \"") + hello + L"\"");
        if (FAILED(out->Send()))
            Fail("bob", L"the message was not sent");
        DemoEvent received = alice.sink.WaitFor(2, L"bob's message");
        CComPtr<ITQReceiveInstantMessage> message =
            Arg<ITQReceiveInstantMessage>(received, 2, IID_ITQReceiveInstantMessage);
        // Alice's own side of the conversation, taken from the event; the file goes back through
        // it.
        CComPtr<ITQConference> aliceConf = Arg<ITQConference>(received, 1, IID_ITQConference);
        CComBSTR text, sender;
        if (!message || !aliceConf || FAILED(message->GetText(TQFmtPlain, &text)))
            Fail("alice", L"the message event carries no message");
        message->GetSenderName(&sender);
        Say("alice", L"received from " + Text(sender) + L": " + Text(text));

        // A small file back, in the same conversation.
        CComPtr<ITQFileTransfer> upload;
        if (FAILED(aliceConf->CreateFileObject(&upload)) || FAILED(upload->SetName(CComBSTR(argv[3]))))
            Fail("alice", L"cannot offer the file");
        Say("alice", std::wstring(L"sends the file ") + argv[3]);
        if (FAILED(upload->Send()))
            Fail("alice", L"the file was not sent");
        DemoEvent offered = bob.sink.WaitFor(11, L"alice's file");
        CComPtr<ITQFileTransfer> file = Arg<ITQFileTransfer>(offered, 2, IID_ITQFileTransfer);
        if (!file)
            Fail("bob", L"the file event carries no file");
        CComBSTR fileName, hash, from;
        long size = 0;
        file->GetName(&fileName);
        file->GetSize(&size);
        file->GetFileHash(&hash);
        file->GetSenderName(&from);
        Say("bob", L"is offered " + Text(fileName) + L" (" + std::to_wstring(size) + L" bytes) by " + Text(from));
        // The server hands the file out once its upload has ended.
        DemoEvent uploaded = alice.sink.WaitFor(33, L"the upload's end", [](const DemoEvent &e) {
            return LongArg(e, 2) == TQProgressUploaded || LongArg(e, 2) == TQProgressFailed;
        });
        if (LongArg(uploaded, 2) == TQProgressFailed)
            Fail("alice", L"the upload failed");
        Say("alice", L"the file is uploaded");
        std::wstring target = std::wstring(argv[4]) + L"\\" + Text(fileName);
        // GetFile starts the download; its end comes as a progress event on bob's sink. Each user
        // has a separate queue, so Alice's upload events cannot be taken for his.
        if (HRESULT hr = file->GetFile(CComBSTR(target.c_str())); FAILED(hr)) {
            wchar_t code[12];
            swprintf(code, 12, L"%08lX", static_cast<unsigned long>(hr));
            Fail("bob", std::wstring(L"the download did not start (") + code + L")");
        }
        DemoEvent done = bob.sink.WaitFor(33, L"the download's end", [](const DemoEvent &e) {
            return LongArg(e, 2) == TQProgressDownloaded || LongArg(e, 2) == TQProgressFailed;
        });
        if (LongArg(done, 2) == TQProgressFailed)
            Fail("bob", L"the download failed");
        // Starts at zero, so both a failed call and a mismatch end the demo. hash came with the
        // offer, and the file compared is the one written to target.
        long match = 0;
        if (FAILED(bob.user->DoesHashMatch(CComBSTR(target.c_str()), hash, &match)) || !match)
            Fail("bob", L"the downloaded file's SHA-512 digest does not match the sender's");
        Say("bob", L"downloaded it to " + target + L"; its SHA-512 digest matches the sender's");

        // Left to the end of the block, these pointers would outlast SignOut, which releases the
        // provider and the session. They are released by hand to go first.
        file.Release();
        upload.Release();
        aliceConf.Release();
        message.Release();
        out.Release();
        bobConf.Release();
        changed.Release();
        bobContact.Release();
        root.Release();
        bob.SignOut();
        alice.SignOut();
    }
    CoUninitialize();
    return 0;
}
