/*
 * Checks that ExtractMailText gets the plain order text out of a raw mail message, byte for byte.
 * The first test wraps the same orders in several encodings and multipart layouts and expects one
 * identical result. The second covers LF line ends, input without a header block, and headers
 * without a body.
 */
#include <gtest/gtest.h>

#include "server/host/MailText.h"

using KORBAST_HOST::ExtractMailText;

namespace {

// The expected result for every row of the table below, the last CR LF included.
const char kOrders[] = "#order alpha secret turn 3\r\nN P0 Zero\r\n#end\r\n";

TEST(MailTextTest, TheCommandsComeFirstWhateverTheMailProgramWrapsThemIn) {
    struct Case {
        const char* what;
        std::string message;
    };
    // In the quoted-printable row, tu= at a line end must join with rn, and =5A must become Z. In
    // the multipart/mixed row the delimiter is two dashes plus the boundary value, and the CR LF
    // before it belongs to the delimiter, so the text keeps only its own last line end.
    const Case cases[] = {
        {"plain 8bit, CR LF",
         "Return-Path: <p@example.org>\r\nReceived: from x\r\n\tby y; Sun, 1 Dec 2026\r\nFrom: <p@example.org>\r\n"
         "Subject: orders\r\nContent-Transfer-Encoding: 8bit\r\nContent-Type: text/plain; charset=\"koi8-r\"\r\n\r\n" +
             std::string(kOrders)},
        {"no MIME headers at all", "From: p@example.org\r\nSubject: orders\r\n\r\n" + std::string(kOrders)},
        {"base64 body",
         "From: p@example.org\r\nContent-Transfer-Encoding: BASE64\r\n\r\n"
         "I29yZGVyIGFscGhhIHNlY3JldCB0dXJuIDMNCk4gUDAgWmVybw0KI2VuZA0K\r\n"},
        {"quoted-printable body with a soft break",
         "From: p@example.org\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "#order alpha secret tu=\r\nrn 3\r\nN P0 =5Aero\r\n#end\r\n"},
        {"multipart, text first, then an attachment",
         "From: p@example.org\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n "
         "boundary=\"----=_Next\"\r\n\r\n"
         "This is a multi-part message in MIME format.\r\n\r\n------=_Next\r\nContent-Transfer-Encoding: 8bit\r\n"
         "Content-Type: text/plain; charset=\"koi8-r\"\r\n\r\n" +
             std::string(kOrders) +
             "\r\n------=_Next\r\nContent-Type: application/octet-stream; name=a.zip\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\nUEsDBA==\r\n------=_Next--\r\n"},
        {"multipart, the text after an HTML part",
         "From: p@example.org\r\nContent-Type: multipart/alternative; boundary=b1\r\n\r\n--b1\r\n"
         "Content-Type: text/html\r\n\r\n<p>orders</p>\r\n--b1\r\nContent-Type: text/plain\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nI29yZGVyIGFscGhhIHNlY3JldCB0dXJuIDMNCk4gUDAgWmVybw0KI2VuZA0K\r\n"
         "--b1--\r\n"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each failing row by its label.
    for (const Case& c : cases) EXPECT_EQ(ExtractMailText(c.message), kOrders) << c.what;
}

TEST(MailTextTest, LfLineEndsAndTextsWithoutAHeaderBlockAreKept) {
    // LF line ends must come back as LF, not as CR LF.
    EXPECT_EQ(ExtractMailText("From: p@example.org\nSubject: x\n\n#order alpha pw\n#end\n"), "#order alpha pw\n#end\n");
    // Files that are already the text (the drop folder's kind) stay as they are.
    for (const std::string& text : {std::string(kOrders), std::string("#query alpha: status\r\n"), std::string(""),
                                    std::string("hello world\r\n")})
        EXPECT_EQ(ExtractMailText(text), text);
    // A header block with no body leaves nothing to read.
    EXPECT_EQ(ExtractMailText("From: p@example.org\r\nSubject: empty\r\n"), "");
}

}  // namespace
