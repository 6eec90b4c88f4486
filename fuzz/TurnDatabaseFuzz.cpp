// A turn database file of any content: opened and checked as the registry
// does, and when it is accepted read, reverted and given orders.
#include <QString>

#include "client/turndata/GameDB.h"
#include "client/turndata/orders/OrderImporter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = fuzzsupport::ScratchFolder();
    fuzzsupport::InputFile("00120000Zorgons.gdd", data, size);
    CGameDB db;
    if (!db.OpenAndCheck(QString::fromStdString(folder), QStringLiteral("00120000Zorgons.gdd"), u"Zorgons", nullptr))
        return 0;
    db.Reopen();
    S_GAMEDBHEADER header;
    db.GetHeader(header);
    std::vector<S_ORDERLINE> lines;
    db.GetOrders(lines);
    db.HasRaceMarks();
    db.RevertToReport();
    COrderImporter::ImportOrders(db, u"P Drive\nV Zorgons\nG 1 Vox\n");
    db.Close();
    return 0;
}
