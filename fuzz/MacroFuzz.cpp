// The macro compiler over any text, and the macro file layout over any bytes.
#include "client/script/TableCatalog.h"
#include "client/script/statements/Macro.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTableCatalog tables;
    S_MACRO macro;
    macro.m_name = u"fuzz";
    macro.m_text = fuzzsupport::Latin1Of(data, size);
    macro.Compile(tables);

    S_MACRO loaded;
    CMemStream stream(std::vector<uint8_t>(data, data + size));
    CArchive ar(stream, CArchive::load);
    try {
        loaded.Serialize(ar);
        loaded.Compile(tables);
    } catch (const std::exception&) {
    }
    return 0;
}
