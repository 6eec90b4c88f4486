#pragma once
// CSciencesTable: what the sciences table (view id VIEWID::Sciences) does without a
// window: its fill routine (the sciences of every race), the enabling of its
// delete command and the "H <science>" lines of its delete commands, and the
// new-science dialog's rebalancing of the four proportions (CScienceMix).
// The windows (CSciencesView, CScienceNew) are thin shells over it. The fill
// runs on the document's worker; everything else on the UI thread.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableView.h"
#include "client/turndata/DropRecords.h"

class CGameDBRegistry;

class CSciencesTable {
public:
    static constexpr int32_t kTableId = VIEWID::Sciences;
    static constexpr int32_t kRacesTableId = STRID::RacesTable;
    enum ECommand : int { CMD_DELETE = 186, CMD_NEW = 187, CMD_DELETE_UNUSED = 33005 };

    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId);
    static CTableHeader DefaultColumns();
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    // The sciences at the links in order; those that cannot be read are left out.
    static std::vector<DROP::S_DROPSCIENCE> ReadSciences(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                         const std::vector<S_STORAGELINK>& links);
    static std::vector<DROP::S_DROPSCIENCE> RaceSciences(CGameDBRegistry* registry, const S_GAMEKEY& key);

    // Command 186: something marked, all of the key's race, none researched,
    // and with option 0x2 none whose name begins with "_".
    static bool CanDelete(const std::vector<DROP::S_DROPSCIENCE>& marked, size_t markedRows, const std::u16string& race,
                          uint32_t options);

    struct S_DELETEPLAN {
        int blockedText =
            0;  // 0, or STRID::ScienceResearchedCannotDelete with the science and the planet researching it
        QStringList blockedArgs;
        int question = 0;  // STRID::DeleteSciencesQuestion or STRID::DeleteUnusedSciencesQuestion, with the count
        int count = 0;
        std::u16string orders;  // "H <science>\n" per science
    };
    static S_DELETEPLAN DeleteMarked(const std::vector<DROP::S_DROPSCIENCE>& sciences);
    // "_Terraforming" never; with options 0x2 and 0x40000 no name whose second character is "_"; none researched.
    static S_DELETEPLAN DeleteUnused(const std::vector<DROP::S_DROPSCIENCE>& raceSciences, uint32_t options);
};

// The four proportions of a new science (drive, weapons, shields, cargo, in
// percent) that always add up to 100.
class CScienceMix {
public:
    std::array<float, 4> values{25, 25, 25, 25};
    std::array<bool, 4> locked{false, false, false, false};

    // The proportion moved to value (clamped to 0..100); the unlocked others share the rest.
    void Set(int index, float value);
    // "H <name> %.02f %.02f %.02f %.02f"; the name's white space becomes "_".
    std::u16string Order(const QString& name) const;
    // OK is possible: a name not empty and not among the existing ones (exact comparison).
    static bool NameAllowed(const QString& name, const QStringList& existing);
};
