// The test server's control answers, one line each, read from a socket in
// large pieces: a receive a byte costs a system call a byte, seconds for a
// long request log under Wine. Bytes read beyond a line's end wait for the
// next line, or for whoever reads the socket next (takeAhead).
#ifndef TQTESTLINE_H
#define TQTESTLINE_H

#include <string.h>

#include <string>

class TqTestLines {
public:
    // One line without its "\n"; false when `receive(buffer, size)`, which
    // returns the count read, gives 0 or less first.
    template <typename Receive> bool readLine(Receive receive, std::string &line)
    {
        line.clear();
        for (;;) {
            size_t end = pending_.find('\n', ahead_);
            if (end != std::string::npos) {
                line.append(pending_, ahead_, end - ahead_);
                ahead_ = end + 1;
                return true;
            }
            line.append(pending_, ahead_, std::string::npos);
            clear();
            char piece[65536];
            int n = receive(piece, (int)sizeof piece);
            if (n <= 0) return false;
            pending_.assign(piece, (size_t)n);
        }
    }
    // Up to `size` bytes read beyond the last line; 0 when none wait.
    size_t takeAhead(void *buffer, size_t size)
    {
        size_t n = pending_.size() - ahead_;
        if (n > size) n = size;
        memcpy(buffer, pending_.data() + ahead_, n);
        ahead_ += n;
        return n;
    }
    void clear()
    {
        pending_.clear();
        ahead_ = 0;
    }

private:
    std::string pending_; // bytes read, unused from ahead_ on
    size_t ahead_ = 0;
};

#endif
