#pragma once
// Writes one mail message into an SMTP connection that CSMTP::BeginMail has
// opened with DATA, and ends it: header block, the body with dot-stuffing in
// the game's code page, and optionally a file attached in base64.
#include <cstdint>
#include <string>

#include "platform/net/SMTP.h"

namespace net {

// The 15 text codings a game's mail may use, in the order settings index them.
struct SCodePageRow {
    const char* charset;  // MIME charset name
    const char* coding;   // short coding name
    const char* letter;   // one-letter code, or nullptr
    int codePage;         // code page number (platform/CodePage.h)
};
constexpr int kCodePageRows = 15;
const SCodePageRow& CodePageTable(int index);
// Index of a row by MIME charset name (any case), -1 when none.
int FindCharset(const std::string& charset);

// Sends the message: the subject is 8-bit text in the ANSI code page (sent as
// KOI8-R, encoded per RFC 2047 when it holds bytes beyond ASCII), the body
// 8-bit text in code page 866 (sent in the row's code page). An empty
// attachment path sends a single text part. 1 when the server accepted the
// message (250 after the end of data), else 0. An index outside the table is
// taken as row 0.
int SendMimeMessage(int codePageIndex, const std::string& mailer, CSMTP& client, const std::string& subject,
                    const std::string& body, const std::string& attachmentPath, const std::string& attachmentName);

// The same for a body already in the row's code page and a subject already
// in KOI8-R (the server's texts are written in each race's own coding).
// Header lines given (each ending in CR LF, such as a Date and a
// Message-ID) follow the To line.
int SendMimeText(int codePageIndex, const std::string& mailer, CSMTP& client, const std::string& koiSubject,
                 const std::string& text, const std::string& attachmentPath, const std::string& attachmentName,
                 const std::string& moreHeaders = {});

// A date as mail headers write it (RFC 5322), in UTC: "Tue, 05 Mar 2024 10:00:00 +0000".
std::string MailDate(int64_t secondsSinceEpoch);

// The text part as SendMimeMessage puts it on the wire (dot-stuffed, CR LF).
std::string StuffedBody(const std::string& body);

}  // namespace net
