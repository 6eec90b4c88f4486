#include "client/mapview/MapSelection.h"

#include "client/turndata/GameDB.h"
#include "client/turndata/readers/TurnReader.h"

std::optional<S_HYPERCASTREQUEST> BuildHypercastRequest(CGameDB& db, const S_GAMEKEY& key,
                                                        const std::u16string& gameName, const DROP::S_DROPPLANET& from,
                                                        const std::list<S_STORAGELINK>& selection, bool several) {
    if (several ? selection.empty() : selection.size() != 1) return std::nullopt;
    S_HYPERCASTREQUEST request;
    request.key = key;
    request.gameName = gameName;
    request.from = from;
    {
        CSingleLock lock(db.m_cs);
        CTurnReader reader(db);
        for (const S_STORAGELINK& link : selection) {
            // A planet never sends the message to itself.
            if (several && link == from.planetLink) continue;
            DROP::S_DROPPLANET planet;
            if (reader.GetPlanet(link, planet)) request.to.push_back(planet);
        }
    }
    request.from.MakeNameFromNumber();
    for (DROP::S_DROPPLANET& p : request.to) p.MakeNameFromNumber();
    return request;
}
