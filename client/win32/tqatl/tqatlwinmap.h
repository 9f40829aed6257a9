// Message maps. A class lists the messages it handles between
// BEGIN_MSG_MAP and END_MSG_MAP; the list becomes its ProcessWindowMessage,
// which answers TRUE when an entry took the message (lResult then holds the
// result). Entries are tried in order. A handler that sets bHandled to FALSE
// passes the message on to the entries after it and, when none takes it, to
// the window's default processing.
//
// Handlers:
//   MESSAGE_HANDLER         LRESULT f(UINT msg, WPARAM, LPARAM, BOOL &bHandled)
//   COMMAND_*_HANDLER       LRESULT f(WORD code, WORD id, HWND control, BOOL &bHandled)
//   NOTIFY_*_HANDLER        LRESULT f(int id, LPNMHDR header, BOOL &bHandled)
//
// ALT_MSG_MAP(n) starts the alternate map n, used by contained windows whose
// messages this class handles; CHAIN_MSG_MAP passes the message to a base
// class's map 0 (CHAIN_MSG_MAP_MEMBER to a member's).
#ifndef TQATLWINMAP_H
#define TQATLWINMAP_H

#include <windows.h>
#include <commctrl.h>

class CMessageMap {
public:
    // TRUE means the message was taken and lResult is its result. On FALSE, lResult may still hold
    // a value written by a handler that declined, so callers must go by the return value.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                                      DWORD dwMsgMapID) = 0;
};

// Opens the function, the switch and map 0, which END_MSG_MAP closes, so the two must be used as a
// pair. Members declared after the map stay public until another access specifier. The void casts
// keep maps that ignore some parameters free of unused warnings.
#define BEGIN_MSG_MAP(theClass)                                                                              \
public:                                                                                                      \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,          \
                              DWORD dwMsgMapID = 0)                                                          \
    {                                                                                                        \
        BOOL bHandled = TRUE;                                                                                \
        (void)hWnd;                                                                                          \
        (void)uMsg;                                                                                          \
        (void)wParam;                                                                                        \
        (void)lParam;                                                                                        \
        (void)lResult;                                                                                       \
        (void)bHandled;                                                                                      \
        switch (dwMsgMapID) {                                                                                \
        case 0:

// The leading break ends the map before it, so entries of one map never fall through into the
// next. The id becomes a case label: it must be a constant, differ from the other ids in the class
// and not be 0, which BEGIN_MSG_MAP already uses.
#define ALT_MSG_MAP(msgMapID)                                                                                \
    break;                                                                                                   \
    case msgMapID:

// Common body of the handler entries. bHandled is set back to TRUE before each call, so a handler
// that leaves it alone takes the message even if an earlier one declined. With two entries for
// WM_SIZE where the first sets FALSE, the second runs next and its result overwrites the first
// one's in lResult.
#define TQ_MSG_ENTRY_(cond, call)                                                                            \
    if (cond) {                                                                                              \
        bHandled = TRUE;                                                                                     \
        lResult = call;                                                                                      \
        if (bHandled)                                                                                        \
            return TRUE;                                                                                     \
    }

#define MESSAGE_HANDLER(msg, func) TQ_MSG_ENTRY_(uMsg == (UINT)(msg), func(uMsg, wParam, lParam, bHandled))

// Both ends belong to the range, so WM_KEYFIRST to WM_KEYLAST includes those two messages
// themselves.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                       \
    TQ_MSG_ENTRY_(uMsg >= (UINT)(msgFirst) && uMsg <= (UINT)(msgLast), func(uMsg, wParam, lParam, bHandled))

// Splits WM_COMMAND: the high word of wParam is the code, the low word the id. For a menu or
// accelerator command lParam is 0, so the handler gets a null control.
#define TQ_COMMAND_CALL_(func) func(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled)

// A menu choice arrives with code 0, which is also BN_CLICKED, so an entry for a button's click
// also takes a menu item with the same id. Ids are compared as 16 bits, since that is all
// WM_COMMAND carries.
#define COMMAND_HANDLER(id, code, func)                                                                      \
    TQ_MSG_ENTRY_(uMsg == WM_COMMAND && LOWORD(wParam) == (WORD)(id) && HIWORD(wParam) == (WORD)(code),      \
                  TQ_COMMAND_CALL_(func))

// Matches every notification code: an edit control's EN_SETFOCUS and EN_CHANGE both arrive here,
// and the handler must tell them apart by its code argument.
#define COMMAND_ID_HANDLER(id, func)                                                                         \
    TQ_MSG_ENTRY_(uMsg == WM_COMMAND && LOWORD(wParam) == (WORD)(id), TQ_COMMAND_CALL_(func))

// Matches whatever control sent the code, and with code 0 menu commands as well.
#define COMMAND_CODE_HANDLER(code, func)                                                                     \
    TQ_MSG_ENTRY_(uMsg == WM_COMMAND && HIWORD(wParam) == (WORD)(code), TQ_COMMAND_CALL_(func))

// Inclusive at both ends: 100 to 103 takes four ids, with any code. The comparison is unsigned, so
// an id of -1 counts as 65535.
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                         \
    TQ_MSG_ENTRY_(uMsg == WM_COMMAND && LOWORD(wParam) >= (WORD)(idFirst) && LOWORD(wParam) <= (WORD)(idLast), \
                  TQ_COMMAND_CALL_(func))

#define TQ_NOTIFY_CALL_(func) func((int)wParam, (LPNMHDR)lParam, bHandled)

// The message is tested first because lParam points to an NMHDR only for WM_NOTIFY; the order of
// the conditions keeps other messages from being read through it. Common control codes are
// negative numbers held in an unsigned field, hence the cast to UINT. The match uses idFrom from
// the header, while the handler's id argument comes from wParam.
#define NOTIFY_HANDLER(id, cd, func)                                                                         \
    TQ_MSG_ENTRY_(uMsg == WM_NOTIFY && ((LPNMHDR)lParam)->idFrom == (UINT_PTR)(id) &&                        \
                      ((LPNMHDR)lParam)->code == (UINT)(cd),                                                 \
                  TQ_NOTIFY_CALL_(func))

// Takes all codes from one control; the handler reads header->code to choose.
#define NOTIFY_ID_HANDLER(id, func)                                                                          \
    TQ_MSG_ENTRY_(uMsg == WM_NOTIFY && ((LPNMHDR)lParam)->idFrom == (UINT_PTR)(id), TQ_NOTIFY_CALL_(func))

// Takes the code from any control, which suits senders whose id is not known beforehand, such as
// tooltips.
#define NOTIFY_CODE_HANDLER(cd, func)                                                                        \
    TQ_MSG_ENTRY_(uMsg == WM_NOTIFY && ((LPNMHDR)lParam)->code == (UINT)(cd), TQ_NOTIFY_CALL_(func))

// The class-qualified name makes this a non-virtual call, so the base's own map runs instead of
// this override calling itself again. When the base answers FALSE, the entries after this one are
// still tried, so its position decides who sees a message first.
#define CHAIN_MSG_MAP(theChainClass)                                                                         \
    {                                                                                                        \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0))                     \
            return TRUE;                                                                                     \
    }

#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                           \
    {                                                                                                        \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))              \
            return TRUE;                                                                                     \
    }

// Calls through an object, so a virtual override in the member's actual class is the one that
// runs. The parentheses allow an expression such as *m_ptr, which must not be null. The member
// receives this window's hWnd, not one of its own.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                                 \
    {                                                                                                        \
        if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0))                   \
            return TRUE;                                                                                     \
    }

// Unknown map ids and messages that every entry declined both end at the FALSE return. The two
// closing braces match the switch and the function opened by BEGIN_MSG_MAP.
#define END_MSG_MAP()                                                                                        \
    break;                                                                                                   \
    default:                                                                                                 \
        break;                                                                                               \
        }                                                                                                    \
        return FALSE;                                                                                        \
        }

#endif
