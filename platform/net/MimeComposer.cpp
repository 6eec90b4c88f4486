/*
 * Writes a complete mail, headers, text and an optional attachment, to an SMTP client and waits
 * for the server's verdict. SendMimeMessage recodes its strings and passes them to SendMimeText,
 * which does the sending. Each piece goes out through SendAll, and the first failure ends the job
 * with 0 after a reason has been stored in the client. The random generator for part boundaries is
 * the only state that changes between calls, and a lock guards it.
 */
#include "platform/net/MimeComposer.h"

#include <strings.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/Rand250.h"
#include "platform/net/Base64.h"

namespace net {

namespace {
// Row 9 is Mac Cyrillic: its name says so, and IBM 855 would give other letters.
// The utf-8 rows convert with their real variable length.
constexpr SCodePageRow kRows[kCodePageRows] = {
    {"windows-1251", "ansi", "W", CodePage::Cp1251},
    {"x-cp1251", "win", nullptr, CodePage::Cp1251},
    {"koi8-r", "koi8", "U", CodePage::Koi8R},
    {"csKOI8R", "koi8r", nullptr, CodePage::Koi8R},
    {"koi", "koi", nullptr, CodePage::Koi8R},
    {"koi8", "koi8", nullptr, CodePage::Koi8R},
    {"koi8r", "koi8", nullptr, CodePage::Koi8R},
    {"cp866", "alt", "D", CodePage::Cp866},
    {"ibm866", "dos", nullptr, CodePage::Cp866},
    {"x-mac-cyrillic", "mac", "M", CodePage::MacCyrillic},
    {"iso-8859-5", "iso", "I", CodePage::Iso88595},
    {"koi8-u", "koi8", nullptr, CodePage::Koi8U},
    {"koi8-ru", "koi8", nullptr, CodePage::Koi8U},
    {"utf-8", "utf8", nullptr, CodePage::Utf8},
    {"unicode-1-1-utf-8", "utf8", nullptr, CodePage::Utf8},
};

std::mutex g_boundaryLock;
// Created and seeded on first use. Callers hold g_boundaryLock while drawing numbers, since the
// one generator serves all threads.
rand250& BoundaryGenerator() {
    static rand250 generator(rand250::ClockSeed());
    return generator;
}

bool HasHighBytes(const std::string& s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool SendAll(CSMTP& client, const std::string& text) {
    // A partly sent text counts as a failure too, because the rest is not sent again.
    if (client.Send(text) == static_cast<int>(text.size())) return true;
    client.Fail("the connection failed while the message was sent");
    return false;
}
}  // namespace

// An index out of range falls back to row 0, so the -1 of FindCharset can be passed here and means
// windows-1251.
const SCodePageRow& CodePageTable(int index) { return kRows[index >= 0 && index < kCodePageRows ? index : 0]; }

// The comparison ignores case and looks only at the charset column, not at the short names beside
// it.
int FindCharset(const std::string& charset) {
    for (int i = 0; i < kCodePageRows; ++i)
        if (strcasecmp(kRows[i].charset, charset.c_str()) == 0) return i;
    return -1;
}

// A line holding only a dot ends the message in SMTP, so a line starting with a dot gets a second
// one, which the receiver removes. CR, LF and CR LF all become CR LF: "a", LF, ".", CR, "b" turns
// into "a", CR LF, "..", CR LF, "b".
std::string StuffedBody(const std::string& body) {
    std::string out;
    out.reserve(body.size() + body.size() / 32);
    size_t pos = 0;
    while (pos < body.size()) {
        const size_t end = body.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            if (body[pos] == '.') out += '.';
            out.append(body, pos, std::string::npos);
            break;
        }
        // An empty line has no first character to look at and adds just its line end.
        if (end > pos) {
            if (body[pos] == '.') out += '.';
            out.append(body, pos, end - pos);
        }
        out += "\r\n";
        pos = end + 1;
        // Only CR followed by LF counts as one line end; LF followed by CR makes two.
        if (body[end] == '\r' && pos < body.size() && body[pos] == '\n') ++pos;
    }
    return out;
}

int SendMimeMessage(int codePageIndex, const std::string& mailer, CSMTP& client, const std::string& subject,
                    const std::string& body, const std::string& attachmentPath, const std::string& attachmentName) {
    const SCodePageRow& row = CodePageTable(codePageIndex);
    // The subject is always brought to koi8-r, because SendMimeText labels an encoded subject that
    // way whatever the row. The body is taken as code page 866 and converted to the row's page,
    // which the Content-Type header names.
    return SendMimeText(codePageIndex, mailer, client,
                        CodePage::Recode(subject, CodePage::AnsiCodePage(), CodePage::Koi8R),
                        CodePage::Recode(body, CodePage::Cp866, row.codePage), attachmentPath, attachmentName);
}

std::string MailDate(int64_t secondsSinceEpoch) {
    // Names written out: the header's words are English whatever the locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    // UTC is used to agree with the fixed "+0000". For 0 the result is "Thu, 01 Jan 1970 00:00:00
    // +0000".
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday % 7], tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Returns 1 once the server has accepted the message and 0 otherwise. The client must already be
// at the point where the server takes message data, as no SMTP command is sent here. The text must
// be in the row's charset, and a subject with high bytes in koi8-r.
int SendMimeText(int codePageIndex, const std::string& mailer, CSMTP& client, const std::string& subject,
                 const std::string& text, const std::string& attachmentPath, const std::string& attachmentName,
                 const std::string& moreHeaders) {
    const SCodePageRow& row = CodePageTable(codePageIndex);
    std::string koiSubject = subject;
    // Headers must be plain ASCII, so other subjects travel as an encoded word. Line breaks stay
    // off in the encoder because one would split the header.
    if (HasHighBytes(koiSubject)) koiSubject = "=?koi8-r?B?" + EncodeBase64String(koiSubject) + "?=";

    std::string toText;
    for (const char c : client.Recipients()) {
        // The outer brackets are added further down, so "a@b;c@d" ends up as "<a@b>,<c@d>".
        if (c == ' ' || c == ';')
            toText += ">,<";
        else
            toText += c;
    }
    // A report that cannot be read must not go out as a mail without it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    // The file is opened before anything is sent, so a failure here leaves no half-written
    // message. The smart pointer closes it on every return.
    if (!attachmentPath.empty()) {
        file.reset(std::fopen(attachmentPath.c_str(), "rb"));
        if (!file) {
            client.Fail("can't read \"" + attachmentPath + "\"");
            return 0;
        }
    }

    std::string header = "Subject: " + koiSubject + "\r\n";
    header += "From: <" + client.Sender() + ">\r\n";
    header += "To: <" + toText + ">\r\n";
    // Inserted as it stands, so each extra header must bring its own CR LF.
    header += moreHeaders;
    header += "X-Mailer: " + mailer + "\r\n";
    header += "X-Class: Normal\r\n";
    header += "MIME-Version: 1.0\r\n";
    const bool attach = !attachmentPath.empty();
    std::string boundary;
    if (attach) {
        unsigned v[5];
        {
            std::lock_guard lock(g_boundaryLock);
            for (unsigned& x : v) x = BoundaryGenerator().NextBelow(65536);
        }
        char b[64];
        std::snprintf(b, sizeof b, "=_NextPart_000_%04X_%04X%04X.%04X%04X", v[0], v[1], v[2], v[3], v[4]);
        boundary = b;
        // A delimiter line is two dashes plus the declared boundary. The declared value begins
        // with four dashes, hence the six dashes wherever the delimiter is written.
        header += "Content-Type: multipart/mixed; boundary=\"----" + boundary + "\"\r\n\r\n";
        header += "This is a multi-part message in MIME format.\r\n\r\n";
        header += "------" + boundary + "\r\n";
    }
    // With an attachment these two lines describe the first part; without one they belong to the
    // message header itself.
    header += "Content-Transfer-Encoding: 8bit\r\n";
    header += std::string("Content-Type: text/plain; charset=\"") + row.charset + "\"\r\n\r\n";
    if (!SendAll(client, header)) return 0;
    const std::string stuffed = StuffedBody(text);
    if (!stuffed.empty() && !SendAll(client, stuffed)) return 0;

    if (attach) {
        // The leading CR LF closes the last text line, which may have no line end, so that the
        // delimiter starts a line.
        std::string part = "\r\n------" + boundary + "\r\n";
        part += "Content-Transfer-Encoding: base64\r\n";
        part += "Content-Type: application/octet-stream; name=" + attachmentName + "\r\n";
        part += "Content-Disposition: attachment; filename=" + attachmentName + "\r\n";
        part += "Content-Description: FerundVorlax server PACKED REPORT in ZIP\r\n\r\n";
        if (!SendAll(client, part)) return 0;
        // Streamed in whole lines of 57 bytes (76 characters) so a large file
        // is never held in memory.
        {
            // The size is a multiple of 57, so full chunks encode to 256 whole lines without
            // padding, and the pieces join as if encoded at once. Base64 has no dots, so no
            // stuffing is needed.
            char chunk[57 * 256];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
                if (!SendAll(client, EncodeBase64String(std::string_view(chunk, n), true))) return 0;
                if (n < sizeof chunk) break;
            }
            // The encoder leaves a final short line open; this closes it before the last
            // delimiter.
            if (!SendAll(client, "\r\n")) return 0;
        }
        // The multipart message is closed properly.
        if (!SendAll(client, "------" + boundary + "--\r\n")) return 0;
    }
    // The closing dot is sent directly and not through StuffedBody, which would double it and
    // leave the server waiting for the end.
    if (!SendAll(client, "\r\n\r\n.\r\n")) return 0;
    // Sending everything is not enough: only the server's 250 reply makes this a success.
    if (client.CheckReply(250) == 0) return 1;
    client.Fail("the server refused the message", true);
    return 0;
}

}  // namespace net
