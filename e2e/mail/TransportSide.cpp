/*
 * Wraps two static CTransport calls in plain Qt and integer types, so that callers need no
 * transport headers.
 */
#include "e2e/mail/TransportSide.h"

#include "transport/core/Transport.h"
#include "transport/core/TransportMessage.h"

QByteArray TransportMailRecord(const QString& game, const QString& race, const QString& path, const QString& id) {
    return CTransport::MessageDocument(S_TRANSPORT_MESSAGE(game, race, path, id));
}

void ShortenTransportRetries(uint32_t ms) { CTransport::SetRetryIntervalMs(ms); }
