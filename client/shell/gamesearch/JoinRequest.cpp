#include "client/shell/gamesearch/JoinRequest.h"

#include "client/foundation/StringTable.h"

namespace {

constexpr int IDS_JOIN_NO_ACCOUNT = 41800;
constexpr int IDS_JOIN_NO_RACE = 41801;
constexpr int IDS_JOIN_NO_PASSWORD = 41802;
constexpr int IDS_JOIN_NO_ACCESS_POINT = 41803;

}  // namespace

EJoinCheck MakeJoinRequest(const QString& game, const QString& url, const QString& signature,
                           const CAccountItem* account, S_JOINREQUEST& out) {
    if (!account) return EJoinCheck::NoAccount;
    if (account->name.trimmed().isEmpty()) return EJoinCheck::NoRaceName;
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
            return LoadResString(IDS_JOIN_NO_ACCOUNT);
        case EJoinCheck::NoRaceName:
            return LoadResString(IDS_JOIN_NO_RACE);
        case EJoinCheck::NoPassword:
            return LoadResString(IDS_JOIN_NO_PASSWORD);
        case EJoinCheck::NoAccessPoint:
            return LoadResString(IDS_JOIN_NO_ACCESS_POINT);
    }
    return {};
}
