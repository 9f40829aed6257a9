// The web sign-in page: when the server asks for more authentication
// factors, the identity provider's sign-in page runs in a window of its own
// and hands back an access token, which the sign-in dialog passes to the
// provider for the next try.
//
// The page is asked for a token with the client's registered redirect
// address. The identity provider ends the sign-in by sending the browser to
// that address with "access_token=..." in the fragment; the address
// resolves nowhere, so the browser reports a navigation error for it, and
// the token is taken from that error, only when it comes from the page
// itself (not a frame of it) and names exactly the redirect address.
#ifndef WEBLOGIN_H
#define WEBLOGIN_H

#include <windows.h>
#include <comdef.h>

// The redirect address the identity provider knows for this client.
extern const wchar_t kWebLoginRedirect[];

// The sign-in address: the endpoint with the query asking for a token for
// the client id, the signed user id (parameters) and the redirect address,
// each percent-encoded. False, with the address empty, when the endpoint is
// not an https address or carries a fragment.
bool BuildWebLoginAddress(const wchar_t *endpoint, const wchar_t *clientId, const wchar_t *parameters,
                          _bstr_t &address);
// The access token of an address the page was sent to: true when the
// address is the redirect address with an "access_token" parameter in its
// fragment (letter case not minded), whose value, up to the next "&", goes
// to token (and may be empty).
bool TakeAccessToken(const wchar_t *address, _bstr_t &token);
// UTF-8 bytes, every one but letters, digits and "-._~" as %XX.
_bstr_t PercentEncode(const wchar_t *text);

// Shows the sign-in page for the signed user id (parameters), the
// authentication endpoint and the client id, and waits for it, keeping the
// thread's other windows served. S_OK when the page ended by itself (the
// token may still be empty: only S_OK with a token signs in). E_FAIL when
// it was closed, cancelled with Escape or ended by a quit message (which is
// posted again for the thread's outer loop), or could not be shown.
HRESULT GetWebLoginToken(const _bstr_t &parameters, const _bstr_t &endpoint, const _bstr_t &clientId,
                         _bstr_t &token);

#endif
