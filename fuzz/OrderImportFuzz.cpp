// The order import over any text, on the turn database of the sample report;
// every run starts again from the report as imported.
#include <QString>
#include <fstream>
#include <iterator>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/report/ReportParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CGameDBRegistry registry(QString::fromStdString(fuzzsupport::Subfolder("orders")));
    static AUTO::CSmartPtr<CGameDB> db = [] {
        registry.Create(u"Zorgons", 12, 0);
        AUTO::CSmartPtr<CGameDB> found = registry.Find(S_GAMEKEY(12, 0, u"Zorgons"));
        std::ifstream in(ZELK_SAMPLE_REPORT, std::ios::binary);
        const std::string report((std::istreambuf_iterator<char>(in)), {});
        if (found) ImportReport(*found, report);
        return found;
    }();
    if (!db) __builtin_trap();  // no database: the target would test nothing
    db->RevertToReport();
    COrderImporter::ImportOrders(*db, fuzzsupport::Latin1Of(data, size));
    return 0;
}
