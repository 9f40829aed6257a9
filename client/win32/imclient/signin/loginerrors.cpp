// The messages of a failed sign-in (see logindlg.h).
#include "logindlg.h"

#include "tqcontract.h"
#include "core/tqmsgbox.h"

// Sorts out the codes, TQErrNone among them, on which the sign-in loop may end without asking the
// user again, and shows a code's message.
bool IsNetworkFailure(int code)
{
    switch (code) {
    case TQErrNone:
    case TQErrServerResponse:
    case TQErrServerBusy:
    case TQErrTCPIP:
    case TQErrConnectionRefused:
    case TQErrUnknownHost:
    case TQErrHostNotReachable:
        return true;
    default:
        return false;
    }
}

void ShowLoginError(int code)
{
    ShowProviderError(code);
}
