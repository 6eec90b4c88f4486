#pragma once
// A mail fetched by a mail channel: its headers, the game message its subject
// names, and its parts, each saved as a file by the channel. Handles the game
// server's own mails and ordinary MIME (boundary parameter, any case of types
// and headers, base64 and quoted-printable transfer encodings).
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "transport/core/TransportMessage.h"

struct S_MAIL_PART {
    enum Encoding { Raw = 0, Base64 = 1, QuotedPrintable = 2, Plain = 3 };
    std::map<std::string, QString> Headers;  // lower-case name with its colon
    QString Name;                            // a safe base name, no folder
    QString Extension;                       // without the dot
    QByteArray Body;                         // the part's body lines, each ended by "\n"
    QByteArray RawData;                      // the content itself when Encoding is Raw
    int Encoding = Raw;

    QString Header(const char* name) const;
};

struct S_INCOMING_MAIL {
    std::vector<S_MAIL_PART> Parts;
    S_TRANSPORT_MESSAGE Message;
    int Unrecognised = 1;
    QString Path;
    std::map<std::string, QString> Headers;
};

// Reads and classifies the mail file at path. A file that cannot be read
// stays unrecognised with no parts.
S_INCOMING_MAIL& ParseIncomingMail(S_INCOMING_MAIL& mail, const QString& path);
// The same over the mail's bytes (tests, channels that hold the mail in memory).
S_INCOMING_MAIL& ParseIncomingMailBytes(S_INCOMING_MAIL& mail, const QByteArray& bytes);
// Fills mail.Parts from the body that follows the headers.
void ParseMimeParts(S_INCOMING_MAIL& mail, const QByteArray& bytes, qsizetype bodyStart);
// Writes one part's content; false when writing failed or the part is
// damaged (see DecodedContent): a damaged part writes nothing, and intact
// (when given) tells the two apart.
bool DecodeBase64(const S_MAIL_PART& part, QIODevice& out, bool* intact = nullptr);
// The decoded content of a part. intact (when given) becomes false for a
// base64 part with a character outside the alphabet: its content stops there.
QByteArray DecodedContent(const S_MAIL_PART& part, bool* intact = nullptr);

// Base64 and quoted-printable decoders. Base64 skips line breaks and blanks
// and ends at the first other character outside its alphabet; intact (when
// given) tells whether the text had none.
QByteArray DecodeBase64Text(const char* data, size_t size, bool* intact = nullptr);
QByteArray DecodeQuotedPrintable(const QByteArray& text);
// A file name from a mail reduced to a safe base name: no folders, no
// control characters, not "." or "..", at most 200 characters.
QString SafeBaseName(const QString& name);
