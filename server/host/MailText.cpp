/*
 * Turns a raw mail into the plain text its sender typed. ExtractMailText splits off the header
 * block with ReadHeaders and gives the rest to BodyOf, which either decodes it by its transfer
 * encoding or, for a multipart body, walks the parts and calls itself on each until one qualifies.
 * Header names are stored in lower case, so lookups must use lower case too. No state is kept
 * between calls.
 */
#include "server/host/MailText.h"

#include <cctype>
#include <map>

#include "platform/net/Base64.h"

namespace KORBAST_HOST {

namespace {

using Headers = std::map<std::string, std::string>;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads a header block from `at`; false when the text does not begin with
// one. `at` ends just behind the empty line that closes it (or at the end).
bool ReadHeaders(const std::string& text, size_t& at, Headers& headers) {
    // The header most recently read, so that an indented line can be joined to it.
    std::string last;
    bool any = false;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t next = end < text.size() ? end + 1 : end;
        if (line.empty()) {
            // An empty first line gives false, since no header was seen before it. On any false
            // result the headers and position may be half filled, and callers must drop them.
            at = next;
            return any;
        }
        if ((line[0] == ' ' || line[0] == '\t') && !last.empty()) {
            headers[last] += " " + line.substr(line.find_first_not_of(" \t"));
        } else {
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) return false;
            // A name may hold only visible ASCII, so an ordinary sentence with a space before its
            // colon is not taken for a header.
            for (size_t i = 0; i < colon; ++i)
                if (line[i] <= ' ' || line[i] > '~') return false;
            last = Lower(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            const size_t first = value.find_first_not_of(" \t");
            // A repeated header replaces the earlier value.
            headers[last] = first == std::string::npos ? "" : value.substr(first);
            any = true;
        }
        at = next;
    }
    return any;
}

// A parameter of a header value ("boundary" of a Content-Type), quotes removed.
std::string Parameter(const std::string& value, const std::string& name) {
    // The search runs on the lowered copy but the result is cut from the original, because a
    // boundary is case sensitive. Lowering keeps the length, so offsets fit both. The name passed
    // in must be lower case.
    const std::string lower = Lower(value);
    size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        // The name must start a word and be followed by an equals sign; otherwise the search goes
        // on behind it, so "xboundary=a" does not match.
        const bool starts = at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' || lower[at - 1] == '\t';
        size_t eq = at + name.size();
        while (eq < lower.size() && (lower[eq] == ' ' || lower[eq] == '\t')) ++eq;
        if (starts && eq < lower.size() && lower[eq] == '=') {
            size_t v = eq + 1;
            while (v < value.size() && (value[v] == ' ' || value[v] == '\t')) ++v;
            if (v < value.size() && value[v] == '"') {
                const size_t close = value.find('"', v + 1);
                return value.substr(v + 1, close == std::string::npos ? std::string::npos : close - v - 1);
            }
            const size_t stop = value.find_first_of("; \t", v);
            return value.substr(v, stop == std::string::npos ? std::string::npos : stop - v);
        }
        at += name.size();
    }
    return "";
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string DecodeQuotedPrintable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        // A soft line break joins the lines.
        if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
            // Skips CR LF or a single line end; the loop's own step then passes the last skipped
            // character.
            i += text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n' ? 2 : 1;
            continue;
        }
        // Both digits must be there before they are read. "=41" gives 4 * 16 + 1 = 65, the letter
        // A; a broken escape such as "=4" at the end keeps its equals sign and the rest is copied
        // as it stands.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0) {
            out += '=';
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string Decode(const Headers& headers, const std::string& body) {
    const auto it = headers.find("content-transfer-encoding");
    const std::string encoding = it == headers.end() ? "" : Lower(it->second);
    // A search rather than a comparison, so extra text around the encoding's name does no harm.
    // Other encodings leave the body unchanged.
    if (encoding.find("base64") != std::string::npos) return net::DecodeBase64String(body);
    if (encoding.find("quoted-printable") != std::string::npos) return DecodeQuotedPrintable(body);
    return body;
}

std::string BodyOf(const Headers& headers, const std::string& body, int depth) {
    const auto type = headers.find("content-type");
    const std::string boundary = type == headers.end() ? "" : Parameter(type->second, "boundary");
    // Depths 0 to 4 are split and anything nested deeper is decoded as one body, which bounds the
    // recursion.
    if (depth > 4 || boundary.empty() || Lower(type->second).rfind("multipart/", 0) != 0) return Decode(headers, body);
    // The parts between the boundary lines; the first text part carries the commands.
    const std::string mark = "--" + boundary;
    std::string first;
    bool haveFirst = false;
    size_t at = body.find(mark);
    while (at != std::string::npos) {
        size_t start = body.find('\n', at);
        // The closing mark has two more dashes behind the boundary; it ends the walk, as does a
        // mark with no line after it.
        if (start == std::string::npos || body.compare(at + mark.size(), 2, "--") == 0) break;
        ++start;
        size_t end = body.find("\n" + mark, start);
        const size_t next = end == std::string::npos ? std::string::npos : end + 1;
        if (end == std::string::npos) end = body.size();
        // The line end in front of a boundary belongs to the boundary, not to the part, so its CR
        // goes as well.
        if (end > start && body[end - 1] == '\r') --end;
        const std::string part = body.substr(start, end - start);
        size_t inner = 0;
        Headers partHeaders;
        if (!ReadHeaders(part, inner, partHeaders)) {
            partHeaders.clear();
            // A part may have no headers: it then starts with an empty line, which is skipped, or
            // directly with its text. With the headers cleared it counts as plain text below.
            inner = part.compare(0, 2, "\r\n") == 0 ? 2 : part.compare(0, 1, "\n") == 0 ? 1 : 0;
        }
        const auto partType = partHeaders.find("content-type");
        const std::string kind = partType == partHeaders.end() ? "text/plain" : Lower(partType->second);
        const std::string text = BodyOf(partHeaders, part.substr(inner), depth + 1);
        // Plain text or a nested multipart wins at once. Any other kind is only remembered, so
        // with an HTML part followed by a plain one the plain one is returned, and HTML alone is
        // still used.
        if (kind.rfind("text/plain", 0) == 0 || kind.rfind("multipart/", 0) == 0) return text;
        if (!haveFirst) {
            first = text;
            haveFirst = true;
        }
        at = next;
    }
    return haveFirst ? first : Decode(headers, body);
}

}  // namespace

std::string ExtractMailText(const std::string& message) {
    size_t at = 0;
    Headers headers;
    if (!ReadHeaders(message, at, headers)) return message;
    return BodyOf(headers, message.substr(at), 0);
}

}  // namespace KORBAST_HOST
