/*
 * Builds the test data for web join requests: the access point's XML answer, a stored request, and
 * a profile naming one default access point.
 */
#include "e2e/program/WebJoinSupport.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Profile.h"
#include "transport/core/TransportRecords.h"

namespace webjoin {

std::string Statuses(std::initializer_list<std::pair<const char*, const char*>> games) {
    // The signature is the same text that Key() puts into its request keys.
    std::string xml = R"(<root interface="1.0" signature="Point A"><games>)";
    // Texts go in unescaped, so they must hold no XML special characters; an empty list leaves the
    // games element empty.
    for (const auto& [game, status] : games)
        xml += std::string(R"(<game name=")") + game + R"(" status=")" + status + R"("/>)";
    return xml + "</games></root>";
}

CRequestItem Request(int32_t state, const std::string& url, int64_t age) {
    CRequestItem item;
    item.state = state;
    item.race = u"Ab";
    item.racePassword = u"pw1234";
    item.accessPoint = QString::fromStdString(url).toStdU16String();
    // Back-dated from now: an age of 7200 makes the request two hours old.
    item.changed = AccountsNow() - age;
    return item;
}

void WriteWebDefaults(const QString& profilePath, const std::string& url) {
    QDir().mkpath(QFileInfo(profilePath).absolutePath());
    auto profile = CProfile::FromFile(profilePath);
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = 4;
    S_WEB_ACCESSPOINT point;
    point.Server = QString::fromStdString(url);
    point.State = 1;
    point.Default = 1;
    mode.WEB.Points[QStringLiteral("A")] = point;
    mode.Serialize(*profile, QStringLiteral("Transport"), true);
    profile->Sync();
}

}  // namespace webjoin
