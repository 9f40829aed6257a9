// CCmdManager: runs one "tqim:" command by calling the controller. The main
// window builds one per command text, from the command line, a second
// instance or the automation interface.
//
// Commands come from any web page, so five that act for the user (sendFile
// with a file, import with a file, addContact with a user, joinChat, exit)
// first say what they will do and act only on the user's yes (No is the
// default button, and the values show every character that would not show
// as itself spelled out, so they cannot forge the question); for sendFile
// and import they refuse device paths ("\\.\", "\\?\", CON, NUL, COM1 ...),
// and a value too long to be shown whole is refused. The message of
// startIm, broadcast and systembroadcast only waits in the new window's
// compose area, for the user to send or not. Commands through the
// automation interface come from a program the user runs and act at once.
//
// Error codes and the strings shown for them: 1 not "tqim:" (260), 2 no
// command word (262), 3 unknown word (261), 4 bad or unexpected parameters
// (259), 6 a required parameter is missing (258, with the word).
#ifndef CMDMANAGER_H
#define CMDMANAGER_H

#include <windows.h>

#include <functional>
#include <string>

#include "cmdparser.h"

class AppControllerCommands;

enum UrlCommandSource {
    UrlFromOutside,    // the command line, a second instance
    UrlFromAutomation, // ITQClient::URLCommand
};

class CCmdManager {
public:
    CCmdManager(AppControllerCommands *controller, UrlCommandSource source);
    virtual ~CCmdManager();
    CCmdManager(const CCmdManager &) = delete;
    CCmdManager &operator=(const CCmdManager &) = delete;

    // Runs the command and shows the message of its error, if any; always 1.
    int ProcessCommand(const wchar_t *text);
    // Checks the scheme and reads the command word (the cursor stays at the
    // word): 0, or error 1 or 2.
    int RunCommand(const wchar_t *text, std::wstring *word);
    // The string of an error code; 0 for codes without one.
    static UINT ErrorStringId(int code);

    // One handler per command word, each reading what follows the word; 0
    // or an error code.
    int OnStartIm();
    int OnBroadcast();
    int OnSystemBroadcast();
    int OnAddContact();
    int OnImport();
    int OnInvite();
    int OnSendFile();
    int OnLogin();
    int OnExit();
    int OnClose();
    int OnOpen();
    int OnPreferences();
    int OnFindUser();
    int OnSearchLogs();
    int OnLaunchTQ();
    int OnCloseAllConversations();
    int OnJoinChat();

private:
    bool Confirm(UINT format, const std::wstring &first, const std::wstring *second = nullptr);
    bool AsksFirst() const { return m_source == UrlFromOutside; }
    // Runs the action when nothing follows the word; else error 4.
    int NoParameters(const std::function<void()> &action);

    CCmdParser m_parser;
    AppControllerCommands *m_controller;
    UrlCommandSource m_source;
};

#endif
