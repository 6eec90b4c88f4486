/*
 * Drives the SMTP client against a scripted server on loopback, and checks the address, Base64 and
 * MIME helpers, partly on their own and partly through a whole mail. The client tests build a
 * script, wrap it by reference in a FakeServer and connect a client, which must greet with Hello,
 * then BeginMail, and only then send a message. The script is declared before its server, so it
 * outlives it, and the test can read its state directly. Results are judged by the return codes,
 * by the bytes the server received and by the text the script kept after DATA.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "FakeServer.h"
#include "platform/CodePage.h"
#include "platform/net/Base64.h"
#include "platform/net/MailAddresses.h"
#include "platform/net/MimeComposer.h"
#include "platform/net/SMTP.h"

using net::CSMTP;

namespace {

// A scripted SMTP server: EHLO lists the given AUTH mechanisms, recipients
// in `refused` are turned away, the DATA text is kept.
struct SmtpScript {
    std::string authLine = "250-AUTH LOGIN PLAIN\r\n";
    // In an SMTP answer "250-" marks a line that more lines follow and "250 " the last one, so
    // this has to come after authLine.
    std::string ehloEnd = "250 HELP\r\n";
    std::set<std::string> refused;
    std::string userPrompt = "VXNlcm5hbWU6";      // "Username:"
    std::string passwordPrompt = "UGFzc3dvcmQ6";  // "Password:"
    // Set by DATA and cleared by the lone dot; while it is set, lines are mail text and not
    // commands.
    bool inData = false;
    // 0 outside AUTH LOGIN, 1 while the user name is awaited, 2 while the password is awaited.
    int authStep = 0;
    // Shared, so a copy of the script would still add to the same text.
    std::shared_ptr<std::string> data = std::make_shared<std::string>();

    // Answers one line, which still has its CR LF. The two states are looked at before the
    // commands, because a line of mail text or a Base64 login answer must not be taken for a
    // command.
    FakeServer::Answer operator()(const std::string& line) {
        if (inData) {
            *data += line;
            // The closing dot line has already been added to the text, so expected messages end in
            // ".\r\n". A stuffed line such as "..y" does not match and stays text.
            if (line == ".\r\n") {
                inData = false;
                return {"250 queued\r\n"};
            }
            return {};
        }
        // The user name is accepted unread; the password alone decides an AUTH LOGIN.
        if (authStep == 1) {
            authStep = 2;
            return {"334 " + passwordPrompt + "\r\n"};
        }
        if (authStep == 2) {
            // Reset before the verdict, so the next line is read as a command whether the login
            // passed or not.
            authStep = 0;
            return {net::DecodeBase64String(line) == "s3cret" ? "235 ok\r\n" : "535 no\r\n"};
        }
        if (line.rfind("EHLO", 0) == 0) return {"250-mail.test\r\n" + authLine + ehloEnd};
        if (line.rfind("HELO", 0) == 0) return {"250 mail.test\r\n"};
        if (line.rfind("AUTH LOGIN", 0) == 0) {
            authStep = 1;
            return {"334 " + userPrompt + "\r\n"};
        }
        // The credentials start after the 11 characters of the command. They decode to NUL,
        // "player", NUL, "s3cret": 1 + 6 + 1 + 6 = 14 bytes. The length is given because a string
        // built from the bare literal would end at its leading NUL.
        if (line.rfind("AUTH PLAIN ", 0) == 0)
            return {net::DecodeBase64String(line.substr(11)) == std::string("\0player\0s3cret", 14)
                        ? "235 2.7.0 Authentication successful\r\n"
                        : "535 5.7.8 Authentication credentials invalid\r\n"};
        if (line.rfind("MAIL FROM:", 0) == 0) return {"250 ok\r\n"};
        if (line.rfind("RCPT TO: <", 0) == 0) {
            // For "RCPT TO: <a@x>" the address starts at 10 and '>' is at 13, which leaves 3
            // characters: "a@x".
            const std::string address = line.substr(10, line.find('>') - 10);
            return {refused.count(address) ? "550 no such user\r\n" : "250 ok\r\n"};
        }
        if (line == "DATA\r\n") {
            inData = true;
            return {"354 go ahead\r\n"};
        }
        return {"500 what\r\n"};
    }
};

// A user name alone does not lead to a login: with an empty password the client greets with HELO,
// although the script would offer AUTH.
TEST(SMTPTest, WithoutAPasswordTheClientSaysHeloAndNeverAuthenticates) {
    SmtpScript script;
    FakeServer server("220 mail.test\r\n", std::ref(script));
    CSMTP client("127.0.0.1", server.Port(), "player", "");
    ASSERT_EQ(client.Hello(), 1);
    ASSERT_EQ(client.BeginMail("me@here", "you@there"), 1);
    const std::string wire = server.Received();
    EXPECT_EQ(wire.rfind("HELO ", 0), 0u);
    EXPECT_EQ(wire.find("AUTH"), std::string::npos);
}

TEST(SMTPTest, AuthLoginWithPromptsInAnyCase) {
    SmtpScript script;
    script.authLine = "250-AUTH LOGIN\r\n";
    script.userPrompt = net::EncodeBase64String("USERNAME:");
    FakeServer server("220 mail.test\r\n", std::ref(script));
    CSMTP client("127.0.0.1", server.Port(), "player", "s3cret");
    ASSERT_EQ(client.Hello(), 1);
    EXPECT_TRUE(client.OffersMechanism(CSMTP::kLogin));
    EXPECT_FALSE(client.OffersMechanism(CSMTP::kPlain));  // so the login goes by LOGIN
    ASSERT_EQ(client.BeginMail("me@here", "you@there"), 1);
    // The encoded name on a line of its own shows that the client answered the upper-case prompt.
    EXPECT_NE(server.Received().find(net::EncodeBase64String("player") + "\r\n"), std::string::npos);
}

// A server's prompts are its own text (RFC 4954): a login goes through
// whatever they say, by PLAIN where the server offers it, else by LOGIN, and
// a refusal keeps the server's answer.
TEST(SMTPTest, LoginsAsRealServersSpeakThem) {
    struct Case {
        const char* name;
        std::string authLine;
        std::string userPrompt, passwordPrompt;
        const char* password;
        const char* sent;  // the AUTH command the client chose
        int begin;
        const char* error;
    };
    // An empty authLine moves the offer to the last EHLO line. The prompts matter only in the
    // LOGIN rows; empty ones go out as a bare "334 ". The lengths 10 and 9 keep the NUL that ends
    // each of the server's own prompts.
    const Case cases[] = {
        {"both offered: PLAIN", "250-AUTH LOGIN PLAIN\r\n", "", "", "s3cret", "AUTH PLAIN ", 1, ""},
        {"PLAIN on the answer's last line", "", "", "", "s3cret", "AUTH PLAIN ", 1, ""},
        {"LOGIN with a server's own prompts", "250-AUTH LOGIN\r\n",
         net::EncodeBase64String(std::string("User Name\0", 10)), net::EncodeBase64String(std::string("Password\0", 9)),
         "s3cret", "AUTH LOGIN\r\n", 1, ""},
        {"LOGIN with empty prompts", "250-AUTH=LOGIN\r\n250-AUTH LOGIN\r\n", "", "", "s3cret", "AUTH LOGIN\r\n", 1, ""},
        {"PLAIN refused", "250-AUTH PLAIN LOGIN\r\n", "", "", "wrong", "AUTH PLAIN ", 0,
         "the server refused the login: \"535 5.7.8 Authentication credentials invalid\""},
        {"LOGIN refused", "250-AUTH LOGIN\r\n", "", "", "wrong", "AUTH LOGIN\r\n", 0,
         "the server refused the login: \"535 no\""},
    };
    for (const Case& c : cases) {
        SmtpScript script;
        script.authLine = c.authLine;
        if (c.authLine.empty()) script.ehloEnd = "250 AUTH PLAIN\r\n";
        script.userPrompt = c.userPrompt;
        script.passwordPrompt = c.passwordPrompt;
        FakeServer server("220 mail.test\r\n", std::ref(script));
        CSMTP client("127.0.0.1", server.Port(), "player", c.password);
        ASSERT_EQ(client.Hello(), 1) << c.name;
        EXPECT_EQ(client.BeginMail("me@here", "you@there"), c.begin) << c.name;
        const std::string wire = server.Received();
        EXPECT_NE(wire.find(c.sent), std::string::npos) << c.name << "\n" << wire;
        // A refused login has to end BeginMail before the envelope is started.
        EXPECT_EQ(wire.find("MAIL FROM") != std::string::npos, c.begin == 1) << c.name;
        EXPECT_EQ(client.LoginFailed(), c.begin == 0) << c.name;
        // The text quotes the server's answer without its line end, and is empty after a login
        // that worked.
        EXPECT_EQ(client.Error(), c.error) << c.name;
    }
}

TEST(SMTPTest, HelloAndBeginMailFailures) {
    struct Case {
        const char* name;
        std::string authLine;
        std::string ehloEnd;
        const char* recipients;
        int hello;
        int begin;
        bool mailFromSent;
    };
    // The rows fail at successive stages: no usable mechanism, an EHLO answer that Hello rejects,
    // a list holding no address, and refusals that come only after MAIL FROM has been sent.
    const Case cases[] = {
        {"neither PLAIN nor LOGIN offered", "250-AUTH CRAM-MD5 GSSAPI\r\n", "250 HELP\r\n", "you@there", 1, 0, false},
        {"last EHLO line without a word", "250-AUTH LOGIN\r\n", "250\r\n", "you@there", 0, 0, false},
        {"blanks and underscores only", "250-AUTH LOGIN\r\n", "250 HELP\r\n", " _ __ ", 1, 0, false},
        {"every recipient refused", "250-AUTH LOGIN\r\n", "250 HELP\r\n", "a@x b@x", 1, 0, true},
    };
    for (const auto& c : cases) {
        SmtpScript script;
        script.authLine = c.authLine;
        script.ehloEnd = c.ehloEnd;
        // Touches only the last row; the others do not name these addresses.
        script.refused = {"a@x", "b@x"};
        FakeServer server("220 mail.test\r\n", std::ref(script));
        CSMTP client("127.0.0.1", server.Port(), "player", "s3cret");
        EXPECT_EQ(client.Hello(), c.hello) << c.name;
        // BeginMail is called only after a greeting that worked.
        if (c.hello) {
            EXPECT_EQ(client.BeginMail("me@here", c.recipients), c.begin) << c.name;
        }
        EXPECT_EQ(server.Received().find("MAIL FROM") != std::string::npos, c.mailFromSent) << c.name;
        EXPECT_EQ(server.Received().find("DATA"), std::string::npos) << c.name;
    }
}

// One accepted address is enough for BeginMail to succeed. The list also mixes a comma and a
// semicolon as separators.
TEST(SMTPTest, TwoRefusedRecipientsOfThreeStillLeadToData) {
    SmtpScript script;
    script.refused = {"a@x", "c@x"};
    FakeServer server("220 mail.test\r\n", std::ref(script));
    CSMTP client("127.0.0.1", server.Port(), "", "");
    ASSERT_EQ(client.Hello(), 1);
    EXPECT_EQ(client.BeginMail("me@here", "a@x, b@x; c@x"), 1);
}

// Display names, quoted or not, are dropped, and just the address stands between the angle
// brackets on the wire.
TEST(SMTPTest, TheSenderGoesIntoTheEnvelopeTrimmed) {
    SmtpScript script;
    FakeServer server("220 mail.test\r\n", std::ref(script));
    CSMTP client("127.0.0.1", server.Port(), "", "");
    ASSERT_EQ(client.Hello(), 1);
    ASSERT_EQ(client.BeginMail("Zorg Player <zorg@here>", "\"Game Server\" <server@there>"), 1);
    EXPECT_NE(server.Received().find("MAIL FROM: <zorg@here>\r\n"), std::string::npos);
    EXPECT_NE(server.Received().find("RCPT TO: <server@there>\r\n"), std::string::npos);
}

TEST(MailAddressesTest, ListsAsUsersTypeThem) {
    // Separators turn into blanks one for one, so "a@x, b@y" keeps two. Quoted text right after an
    // address discards that address, a ')' inside quotes does not close a comment, and an address
    // whose '<' is not closed is lost.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"no addresses here", "  "},
        {"Zorg <zorg@here>", "  zorg@here"},
        {"a@x,b@y", "a@x b@y"},
        {"a@x, b@y", "a@x  b@y"},
        {"a@x\"Name\" b@y", " b@y"},
        {"a@x (comment \"with ) inside\" still) b@y", "a@x  b@y"},
        {"name <a@x", " "},
        {"plain@one", "plain@one"},
    };
    for (const auto& [input, expected] : cases) {
        // A copy, since the extraction rewrites its argument in place.
        std::string list = input;
        net::ExtractMailAddresses(list);
        EXPECT_EQ(list, expected) << input;
    }
}

TEST(Base64Test, EncodesInLinesOf76AndDecodesSkippingNoise) {
    EXPECT_EQ(net::EncodeBase64String(""), "");
    EXPECT_EQ(net::EncodeBase64String("f"), "Zg==");
    EXPECT_EQ(net::EncodeBase64String("fo"), "Zm8=");
    EXPECT_EQ(net::EncodeBase64String("foo"), "Zm9v");
    // 57 bytes fill a line exactly (57 / 3 * 4 = 76), so the 58th starts a second one: 76
    // characters, CR LF and "eA==". No line end follows the last line.
    const std::string bytes(58, 'x');
    const std::string lines = net::EncodeBase64String(bytes, true);
    EXPECT_EQ(lines.size(), 76u + 2 + 4);
    EXPECT_EQ(lines.substr(76, 2), "\r\n");
    EXPECT_EQ(lines.substr(78), "eA==");
    EXPECT_EQ(net::DecodeBase64String(lines), bytes);
    EXPECT_EQ(net::DecodeBase64String("Zm 9v\r\nYmFy"), "foobar");
}

TEST(MimeTest, BodyLinesAreDotStuffedAndEveryLineEndBecomesCrLf) {
    // CR LF counts as one line end, but LF CR as two. A dot is doubled at the very start of the
    // body too, since a lone dot would end the mail. No line end is added to a body that lacks
    // one.
    const std::pair<std::string, std::string> cases[] = {
        {"x\r\n.y\r\nz", "x\r\n..y\r\nz"}, {"x\r\n", "x\r\n"}, {"a\nb\rc", "a\r\nb\r\nc"},
        {"a\n\rb", "a\r\n\r\nb"},          {"", ""},           {".", ".."},
    };
    for (const auto& [body, wire] : cases) EXPECT_EQ(net::StuffedBody(body), wire) << body;
}

TEST(MimeTest, CharsetRowsAndTheirCodePages) {
    EXPECT_STREQ(net::CodePageTable(0).charset, "windows-1251");
    EXPECT_EQ(net::CodePageTable(9).codePage, CodePage::MacCyrillic);
    EXPECT_EQ(net::CodePageTable(13).codePage, CodePage::Utf8);
    // A row outside the table falls back to windows-1251.
    EXPECT_EQ(net::CodePageTable(99).codePage, CodePage::Cp1251);
    // The search ignores case: the row is written "koi8-r".
    EXPECT_EQ(net::FindCharset("KOI8-R"), 2);
    EXPECT_EQ(net::FindCharset("latin1"), -1);
}

// What SendMimeMessage returned, and all the script kept after DATA, closing dot included.
struct SentMail {
    int result;
    std::string data;
};

SentMail Compose(int row, const std::string& subject, const std::string& body, const std::string& attachment = {},
                 const std::string& recipients = "you@there") {
    SmtpScript script;
    FakeServer server("220 mail.test\r\n", std::ref(script));
    CSMTP client("127.0.0.1", server.Port(), "", "");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result does not allow.
    EXPECT_EQ(client.Hello(), 1);
    EXPECT_EQ(client.BeginMail("me@here", recipients), 1);
    const int result = net::SendMimeMessage(row, "ZELK-transport", client, subject, body, attachment, "Zorg.zip");
    return {result, *script.data};
}

TEST(MimeTest, ASinglePartMessage) {
    // Row 2 is koi8-r. The blank-separated list comes back in the To header as bracketed addresses
    // joined by commas, and the ASCII subject stays unencoded.
    const SentMail mail = Compose(2, "Orders", "x\r\n.y\r\nz", {}, "a@x b@y");
    EXPECT_EQ(mail.result, 1);
    EXPECT_EQ(mail.data,
              "Subject: Orders\r\n"
              "From: <me@here>\r\n"
              "To: <a@x>,<b@y>\r\n"
              "X-Mailer: ZELK-transport\r\n"
              "X-Class: Normal\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "Content-Type: text/plain; charset=\"koi8-r\"\r\n"
              "\r\n"
              "x\r\n..y\r\nz\r\n\r\n.\r\n");
}

TEST(MimeTest, TextOutsideAsciiIsConvertedForItsCharsetAndTheSubjectEncoded) {
    const std::string cp866 = "\x8f\xe0\xa8\xa2\xa5\xe2";  // "Привет" in CP866
    // The same word in windows-1251: the subject is handed over in that code page, the body in
    // CP866.
    const std::string ansiSubject = "\xcf\xf0\xe8\xe2\xe5\xf2";
    const SentMail utf8 = Compose(13, ansiSubject, cp866);
    EXPECT_NE(utf8.data.find("\r\n\r\n\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n"), std::string::npos);
    // The subject goes out as KOI8-R even though the body is UTF-8.
    EXPECT_NE(utf8.data.find("Subject: =?koi8-r?B?" + net::EncodeBase64String("\xf0\xd2\xc9\xd7\xc5\xd4") + "?=\r\n"),
              std::string::npos);
    const SentMail win = Compose(0, "Orders", cp866);
    // Row 0 turns the CP866 body into windows-1251, so its bytes equal those of the subject above.
    EXPECT_NE(win.data.find("\r\n\r\n" + ansiSubject + "\r\n"), std::string::npos);
}

TEST(MimeTest, AnAttachmentIsABase64PartClosedByItsBoundary) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zelk_net_attachment.bin";
    std::string bytes;
    // 58 bytes make the Base64 wrap onto a second line. The values start at zero and pass 127, so
    // the file has to be read as binary.
    for (int i = 0; i < 58; ++i) bytes += static_cast<char>(i * 7);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Compose reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    const SentMail mail = Compose(0, "Report", "see attached", path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(mail.result, 1);
    const size_t declared = mail.data.find("boundary=\"----=_NextPart_000_");
    ASSERT_NE(declared, std::string::npos);
    // Skips the 10 characters of boundary=" and takes the 41 of the boundary itself. Its own
    // leading dashes are part of it; the delimiter lines below put two more in front.
    const std::string boundary = mail.data.substr(declared + 10, 4 + 37);
    EXPECT_EQ(boundary.size(), 41u);
    const std::string encoded = net::EncodeBase64String(bytes, true);
    EXPECT_NE(
        mail.data.find("filename=Zorg.zip\r\nContent-Description: FerundVorlax server PACKED REPORT in ZIP\r\n\r\n" +
                       encoded + "\r\n--" + boundary + "--\r\n\r\n\r\n.\r\n"),
        std::string::npos);
    EXPECT_NE(mail.data.find("see attached\r\n--" + boundary + "\r\nContent-Transfer-Encoding: base64\r\n"),
              std::string::npos);
}

// BeginMail has succeeded by then, so the 0 comes from the attachment. The kept text would hold at
// least the closing dot if a message had been sent.
TEST(MimeTest, AnAttachmentThatCannotBeReadSendsNothing) {
    SmtpScript script;
    FakeServer server("220 mail.test\r\n", std::ref(script));
    CSMTP client("127.0.0.1", server.Port(), "", "");
    ASSERT_EQ(client.Hello(), 1);
    ASSERT_EQ(client.BeginMail("me@here", "you@there"), 1);
    EXPECT_EQ(net::SendMimeMessage(0, "ZELK-transport", client, "s", "b", "/nonexistent/report.zip", "r.zip"), 0);
    EXPECT_TRUE(script.data->empty());
}

}  // namespace
