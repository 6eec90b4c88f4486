#pragma once
// A request to join a game offered by a web access point, as it is built
// from the player's current web account and sent through the transport.
// MakeJoinRequest refuses what an access point could never accept (no
// account, no race name, no password) instead of sending it. Plain values;
// any thread.
#include <QString>

#include "client/foundation/AccountsStorage.h"
#include "client/shell/gamesearch/WebRequestChecker.h"

// Game, race, race password, access-point address and signature, with what
// only a join carries: the e-mail address, the name of the account's coding
// and the account password (empty unless the account sends it).
struct S_JOINREQUEST : S_WEBJOINREQUEST {
    QString Email, Encoding, AccPass;
};

enum class EJoinCheck {
    Ok,
    NoAccount,      // the store has no account of the current name
    NoRaceName,     // the account's race name is empty
    NoPassword,     // the account's race password is empty
    NoAccessPoint,  // the game came without an access-point address
};

// Fills out from the game's (name, access point, signature) and the account;
// out is left alone unless the answer is Ok.
EJoinCheck MakeJoinRequest(const QString& game, const QString& url, const QString& signature,
                           const CAccountItem* account, S_JOINREQUEST& out);

// The program's text for a refused request (empty for Ok).
QString JoinCheckText(EJoinCheck check);
