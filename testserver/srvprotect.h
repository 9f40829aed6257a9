// Protected texts as the clients send them (credentials, passwords, archive
// texts) and as the archive service answers. The server shares the engine's
// cipher and its key setting (TQ_TEXTKEY0..3, defaults built in), so a key
// changed for a test run changes on both sides.
#ifndef TQSRV_SRVPROTECT_H
#define TQSRV_SRVPROTECT_H

#include <string>

namespace tqsrv {

// Reads the key setting; called once at start.
void protectLoadKeys();
// Plain text of a text protected under the key index; false when it does
// not decode.
bool unprotectText(int keyIndex, const std::string &protectedText, std::string &plain);
// Protected form of a text under the key index; false on failure.
bool protectText(int keyIndex, const std::string &plain, std::string &protectedText);

} // namespace tqsrv

#endif
