#pragma once
// Sends one queued item as SMTP mail with the game's mail settings; logs
// what failed. True when the server accepted the message; otherwise reason
// says whether the server could not be reached or what it refused.
#include <QString>

#include "transport/core/StorageIndex.h"
#include "transport/core/TransportRecords.h"

bool SendByMail(const S_TRANSPORT_STMPPOP3& settings, const S_MSG_OUTPUT& item, QString& reason);
