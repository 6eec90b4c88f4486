// The turn report parser over any text: an empty database of the race the
// sample report names takes the import, whatever it holds.
#include <QString>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/ReportParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CGameDBRegistry registry(QString::fromStdString(fuzzsupport::Subfolder("report")));
    static AUTO::CSmartPtr<CGameDB> db = [] {
        registry.Create(u"Zorgons", 12, 0);
        return registry.Find(S_GAMEKEY(12, 0, u"Zorgons"));
    }();
    if (!db) __builtin_trap();  // no database: the target would test nothing
    db->Clear();
    QString error;
    ImportReport(*db, std::string_view(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}
