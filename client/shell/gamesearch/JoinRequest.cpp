/*
 * Turns an account and a game's access point into a join request, or names the first thing
 * missing, which JoinCheckText turns into a message.
 */
#include "client/shell/gamesearch/JoinRequest.h"

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"

namespace {}  // namespace

EJoinCheck MakeJoinRequest(const QString& game, const QString& url, const QString& signature,
                           const CAccountItem* account, S_JOINREQUEST& out) {
    if (!account) return EJoinCheck::NoAccount;
    // Trimming serves the test alone: a name of spaces is refused, but " Ab " goes out with its
    // spaces.
    if (account->name.trimmed().isEmpty()) return EJoinCheck::NoRaceName;
    // Unlike the name, a password of spaces passes.
    if (account->password.isEmpty()) return EJoinCheck::NoPassword;
    if (url.trimmed().isEmpty()) return EJoinCheck::NoAccessPoint;
    S_JOINREQUEST r;
    r.Game = game;
    r.URL = url;
    r.Signature = signature;
    r.Race = account->name;
    r.Password = account->password;
    r.Email = account->email;
    r.AccPass = account->AccountPasswordToSend();
    r.Encoding = AccountCodePageName(account->codePage);
    out = r;
    return EJoinCheck::Ok;
}

QString JoinCheckText(EJoinCheck check) {
    switch (check) {
        case EJoinCheck::Ok:
            return {};
        case EJoinCheck::NoAccount:
            return LoadResString(STRID::GameSearchJoinNoAccount);
        case EJoinCheck::NoRaceName:
            return LoadResString(STRID::GameSearchJoinNoRace);
        case EJoinCheck::NoPassword:
            return LoadResString(STRID::GameSearchJoinNoPassword);
        case EJoinCheck::NoAccessPoint:
            return LoadResString(STRID::GameSearchJoinNoAccessPoint);
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn of an unhandled new one.
    return {};
}
