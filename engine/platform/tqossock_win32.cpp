// Windows Sockets 2.2 services of the OS layer.
#include "platform/tqossock.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

int tqOsSockStartup(int major, int minor)
{
    WSADATA data;
    return WSAStartup(MAKEWORD(major, minor), &data);
}

void tqOsSockCleanup(void) { WSACleanup(); }
int tqOsSockError(void) { return WSAGetLastError(); }

TQOS_SOCKET tqOsSockOpen(int ipv6, int datagram)
{
    SOCKET s = socket(ipv6 ? AF_INET6 : AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM,
                      datagram ? IPPROTO_UDP : IPPROTO_TCP);
    if (s == INVALID_SOCKET) return TQOS_NO_SOCKET;
    SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
    return (TQOS_SOCKET)s;
}

int tqOsSockClose(TQOS_SOCKET s) { return closesocket((SOCKET)s) == 0 ? 0 : WSAGetLastError(); }
int tqOsSockShutdown(TQOS_SOCKET s) { return shutdown((SOCKET)s, SD_BOTH) == 0 ? 0 : WSAGetLastError(); }

int tqOsSockSetNonBlocking(TQOS_SOCKET s, int on)
{
    u_long v = on ? 1 : 0;
    return ioctlsocket((SOCKET)s, FIONBIO, &v) == 0 ? 0 : WSAGetLastError();
}

int tqOsSockConnect(TQOS_SOCKET s, const TQOS_SOCKADDR *addr)
{
    if (connect((SOCKET)s, (const sockaddr *)addr->data, addr->length) == 0) return 0;
    return WSAGetLastError();
}

int tqOsSockPendingError(TQOS_SOCKET s, int *err)
{
    int v = 0;
    int len = sizeof v;
    if (getsockopt((SOCKET)s, SOL_SOCKET, SO_ERROR, (char *)&v, &len) != 0) return WSAGetLastError();
    *err = v;
    return 0;
}

int tqOsSockWait(TQOS_SOCKET s, int forRead, uint32_t ms)
{
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET((SOCKET)s, &ready);
    FD_SET((SOCKET)s, &failed);
    timeval tv;
    tv.tv_sec = (long)(ms / 1000);
    tv.tv_usec = (long)((ms % 1000) * 1000);
    int r = select(0, forRead ? &ready : nullptr, forRead ? nullptr : &ready, &failed,
                   ms == TQOS_SOCK_FOREVER ? nullptr : &tv);
    if (r == SOCKET_ERROR) return -1;
    if (r == 0) return 0;
    if (FD_ISSET((SOCKET)s, &failed)) return 2;
    return 1;
}

intptr_t tqOsSockSend(TQOS_SOCKET s, const void *data, size_t count)
{
    int n = send((SOCKET)s, (const char *)data, count > 0x7FFFFFFF ? 0x7FFFFFFF : (int)count, 0);
    return n == SOCKET_ERROR ? -1 : (intptr_t)n;
}

intptr_t tqOsSockRecv(TQOS_SOCKET s, void *buffer, size_t size)
{
    int n = recv((SOCKET)s, (char *)buffer, size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size, 0);
    return n == SOCKET_ERROR ? -1 : (intptr_t)n;
}

int tqOsSockLocalAddr(TQOS_SOCKET s, TQOS_SOCKADDR *out)
{
    sockaddr_storage ss;
    int len = sizeof ss;
    if (getsockname((SOCKET)s, (sockaddr *)&ss, &len) != 0) return WSAGetLastError();
    if (len > (int)sizeof out->data) len = sizeof out->data;
    memset(out, 0, sizeof *out);
    memcpy(out->data, &ss, len);
    out->length = len;
    out->ipv6 = ss.ss_family != AF_INET;
    return 0;
}


int tqOsSockAddrText(const TQOS_SOCKADDR *addr, char *text, size_t size)
{
    return getnameinfo((const sockaddr *)addr->data, addr->length, text, (DWORD)size, nullptr, 0, NI_NUMERICHOST);
}

int tqOsSockAddrName(const TQOS_SOCKADDR *addr, char *name, size_t size)
{
    return getnameinfo((const sockaddr *)addr->data, addr->length, name, (DWORD)size, nullptr, 0, NI_NAMEREQD);
}

int tqOsSockHostName(char *name, size_t size)
{
    if (gethostname(name, (int)size) != 0) return WSAGetLastError();
    name[size - 1] = 0;
    return 0;
}

int tqOsSockBindProbe(const TQOS_SOCKADDR *addr)
{
    TQOS_SOCKADDR a = *addr;
    if (a.ipv6) ((sockaddr_in6 *)a.data)->sin6_port = 0;
    else ((sockaddr_in *)a.data)->sin_port = 0;
    TQOS_SOCKET s = tqOsSockOpen(a.ipv6, 0);
    if (s == TQOS_NO_SOCKET) return WSAGetLastError();
    int r = bind((SOCKET)s, (const sockaddr *)a.data, a.length) == 0 ? 0 : WSAGetLastError();
    closesocket((SOCKET)s);
    return r;
}

uint16_t tqOsSockAddrPort(const TQOS_SOCKADDR *addr)
{
    if (addr->ipv6) return ntohs(((const sockaddr_in6 *)addr->data)->sin6_port);
    return ntohs(((const sockaddr_in *)addr->data)->sin_port);
}

TQOS_SOCKET tqOsSockListen(const TQOS_SOCKADDR *addr, int backlog)
{
    TQOS_SOCKET s = tqOsSockOpen(addr->ipv6, 0);
    if (s == TQOS_NO_SOCKET) return s;
    if (bind((SOCKET)s, (const sockaddr *)addr->data, addr->length) != 0 || listen((SOCKET)s, backlog) != 0) {
        closesocket((SOCKET)s);
        return TQOS_NO_SOCKET;
    }
    return s;
}

TQOS_SOCKET tqOsSockAccept(TQOS_SOCKET listener)
{
    SOCKET s = accept((SOCKET)listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) return TQOS_NO_SOCKET;
    SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
    return (TQOS_SOCKET)s;
}

// A file whose access list grants the current user alone.
int tqOsFileAppendPrivate(const char *path, const void *data, size_t count)
{
    int wlen = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (wlen <= 0) return 1;
    wchar_t *wpath = (wchar_t *)HeapAlloc(GetProcessHeap(), 0, wlen * sizeof(wchar_t));
    if (!wpath) return 1;
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wpath, wlen);

    int result = 1;
    HANDLE token = nullptr;
    BYTE userBuf[256];
    BYTE aclBuf[512];
    SECURITY_DESCRIPTOR sd;
    SECURITY_ATTRIBUTES sa = {sizeof sa, &sd, FALSE};
    DWORD got = 0;
    TOKEN_USER *user = (TOKEN_USER *)userBuf;
    PACL acl = (PACL)aclBuf;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) goto done;
    if (!GetTokenInformation(token, TokenUser, userBuf, sizeof userBuf, &got)) goto done;
    if (!InitializeAcl(acl, sizeof aclBuf, ACL_REVISION)) goto done;
    if (!AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                             user->User.Sid))
        goto done;
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION)) goto done;
    if (!SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE)) goto done;
    if (!SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) goto done;
    file = CreateFileW(wpath, FILE_APPEND_DATA, FILE_SHARE_READ, &sa, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) goto done;
    {
        const char *p = (const char *)data;
        result = 0;
        while (count) {
            DWORD n = 0;
            if (!WriteFile(file, p, count > 0x10000000 ? 0x10000000 : (DWORD)count, &n, nullptr) || !n) {
                result = 1;
                break;
            }
            p += n;
            count -= n;
        }
    }
done:
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (token) CloseHandle(token);
    HeapFree(GetProcessHeap(), 0, wpath);
    return result;
}
