// The test server's control channel for the client's live tests: one
// command line out, one JSON line back.
#ifndef SRVCONTROL_H
#define SRVCONTROL_H

#include <winsock2.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tqtestline.h"

// Drives the test server over a loopback TCP socket and turns its JSON answers into values that
// tests can compare. Connect must succeed before a command is sent; Send writes one line and waits
// for one back, and NewestSession and Folders build on it. They pick the answers apart by text
// search and regular expressions, so they rely on flat objects without spaces around the colons.
class TestServerControl {
public:
    bool Connect(int port)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<u_short>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // In milliseconds: a silent server makes recv fail after ten seconds instead of blocking
        // the test for good.
        DWORD timeout = 10000;
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
        return connect(m_socket, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    ~TestServerControl()
    {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
    }
    std::string Send(const std::string &command)
    {
        std::string line = command + "\n", answer;
        send(m_socket, line.data(), static_cast<int>(line.size()), 0);
        m_lines.readLine([this](char *buffer, int size) { return recv(m_socket, buffer, size, 0); }, answer);
        return answer;
    }
    // The newest open session: the latest sign-in's.
    int NewestSession()
    {
        const std::string s = Send("sessions");
        int newest = 0;
        for (size_t at = s.find("\"id\":"); at != std::string::npos; at = s.find("\"id\":", at + 1)) {
            // The nearest braces bound one session's object, so a neighbour's closed flag is not
            // read: {"id":3,"closed":true},{"id":2,"closed":false} gives 2. With no open session
            // the result stays 0.
            const size_t begin = s.rfind('{', at), end = s.find('}', at);
            if (s.substr(begin, end - begin).find("\"closed\":false") != std::string::npos)
                newest = std::max(newest, atoi(s.c_str() + at + 5));
        }
        return newest;
    }

    // The server's view of a user's list: one line per folder, its name and
    // then its contacts' names, in name order.
    std::vector<std::string> Folders(const std::string &user)
    {
        const std::string answer = Send("contactlist " + user);
        std::map<std::string, std::string> folders;                // id -> name
        std::vector<std::pair<std::string, std::string>> contacts; // folder id, name
        // Only innermost objects match, and only members with string values are taken; numbers and
        // booleans are passed over.
        const std::regex object("\\{([^{}]*)\\}"), member("\"(\\w+)\":\"([^\"]*)\"");
        const std::sregex_iterator end;
        for (std::sregex_iterator o(answer.begin(), answer.end(), object); o != end; ++o) {
            const std::string body = (*o)[1];
            std::map<std::string, std::string> m;
            for (std::sregex_iterator f(body.begin(), body.end(), member); f != end; ++f)
                m[(*f)[1]] = (*f)[2];
            if (m["kind"] == "folder")
                folders[m["id"]] = m["name"];
            else if (m["kind"] == "contact")
                contacts.push_back({m["parent"], m["name"]});
        }
        std::vector<std::string> out;
        // Joined once the whole answer is read, so a contact may come before its folder. Folders
        // are keyed by id, so two of the same name keep separate lines. Team with Bob and Carol
        // gives "Team: Bob Carol", an empty Team gives "Team:".
        for (const auto &folder : folders) {
            std::string line = folder.second + ":";
            for (const auto &contact : contacts)
                if (contact.first == folder.first)
                    line += " " + contact.second;
            out.push_back(line);
        }
        // Only the lines are sorted; contacts within a line keep the answer's order.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    TqTestLines m_lines;
};

#endif
