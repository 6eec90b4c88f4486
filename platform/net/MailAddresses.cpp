/*
 * Reduces a typed address list to blank-separated pieces and hands them out one by one. The first
 * function cuts the text at the earliest special character again and again until none is left; the
 * second takes the front address off the result, so callers repeat it until it returns an empty
 * string.
 */
#include "platform/net/MailAddresses.h"

namespace net {

namespace {
// A missing at sign gives npos, which is never below a real position.
bool HasAt(const std::string& s, size_t end) { return s.find('@') < end; }
}  // namespace

void ExtractMailAddresses(std::string& list) {
    std::string s = list;
    std::string out;
    for (;;) {
        const size_t p = s.find_first_of(" \"(<,;");
        if (p == std::string::npos) break;
        const char c = s[p];
        if (c == ' ' || c == ',' || c == ';') {
            if (HasAt(s, p)) out.append(s, 0, p);
            out += ' ';
            s.erase(0, p + 1);
        } else if (c == '"') {
            // Text directly before the quote goes too, and an unclosed quote drops the rest.
            const size_t close = s.find('"', p + 1);
            if (close == std::string::npos)
                s.clear();
            else
                s.erase(0, close + 1);
        } else if (c == '(') {
            if (HasAt(s, p)) out.append(s, 0, p);
            s.erase(0, p + 1);
            for (;;) {
                // A bracket inside quotes does not close the comment, so quoted parts are skipped
                // whole.
                const size_t q = s.find_first_of("\")");
                if (q == std::string::npos) {
                    s.clear();
                    break;
                }
                if (s[q] == ')') {
                    s.erase(0, q + 1);
                    break;
                }
                const size_t close = s.find('"', q + 1);
                if (close == std::string::npos) {
                    s.clear();
                    break;
                }
                s.erase(0, close + 1);
            }
        } else {  // '<'
            if (HasAt(s, p)) out.append(s, 0, p);
            s.erase(0, p + 1);
            const size_t close = s.find('>');
            if (close == std::string::npos) {
                s.clear();
            } else {
                // The blank keeps the address apart from what was kept before: <a@b>,c@d becomes "
                // a@b c@d".
                out += ' ';
                out.append(s, 0, close);
                s.erase(0, close + 1);
            }
        }
    }
    if (s.find('@') != std::string::npos) out += s;
    list = out;
}

std::string NextMailAddress(std::string& list) {
    const size_t begin = list.find_first_not_of(' ');
    if (begin == std::string::npos) {
        list.clear();
        return {};
    }
    const size_t end = list.find(' ', begin);
    std::string address = list.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    // The blank after the address stays and is skipped by the next call.
    list.erase(0, end == std::string::npos ? list.size() : end);
    return address;
}

}  // namespace net
