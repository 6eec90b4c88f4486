/*
 * Finds the turn database under the document's selection key and converts its race names to Qt
 * strings, returning an empty list as soon as a step finds nothing.
 */
#include "client/objectviews/CurrentTurnRaces.h"

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"

QStringList CurrentTurnRaceNames(CGameParts* document) {
    QStringList names;
    if (!document) return names;
    AUTO::CSmartPtr<CGameDBRegistry> registry = document->GameData().Registry();
    if (!registry) return names;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(document->Selection().Key());
    if (!db) return names;
    std::vector<std::u16string> races;
    {
        // Held only while the names are read; they are converted after its release.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader(*db).GetRaceNames(races, true);
    }
    for (const auto& r : races) names << QString::fromStdU16String(r);
    return names;
}
