// Fuzz target: any bytes as a received mail; classifying it, splitting its
// parts and decoding every part must neither crash nor hang.
#include <QByteArray>
#include <cstdint>

#include "transport/core/IncomingMail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    S_INCOMING_MAIL mail;
    ParseIncomingMailBytes(mail, bytes);
    for (const S_MAIL_PART& part : mail.Parts) DecodedContent(part);
    // The text forms too, with the whole input as the subject and as a body.
    ParseIncomingMailBytes(mail, QByteArray("Subject: ") + bytes.left(4096) + "\r\n\r\n");
    ParseIncomingMailBytes(mail, QByteArray("Subject: A B Vorlax ZANDO C Turn 1\r\nContent-Type: multipart/mixed; "
                                            "boundary=b\r\n\r\n--b\r\n") +
                                     bytes);
    for (const S_MAIL_PART& part : mail.Parts) DecodedContent(part);
    return 0;
}
