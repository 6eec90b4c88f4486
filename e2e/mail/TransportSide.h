#pragma once
// The transport's half of the test, in a unit of its own: the transport's
// records and the game document's use some of the same names.
#include <QByteArray>
#include <QString>
#include <cstdint>

// The notification record the transport sends for a message file it received for game and race.
QByteArray TransportMailRecord(const QString& game, const QString& race, const QString& path, const QString& id);

// Items that failed to go are tried again after ms (the program's transport waits longer).
void ShortenTransportRetries(uint32_t ms);
