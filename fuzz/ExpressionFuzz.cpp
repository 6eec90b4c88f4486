// The expression compiler over any text, and the byte form of programs over
// any bytes; whatever compiles runs on a row of every kind of cell.
#include "client/script/CompiledExpression.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CTableItem row = [] {
        CTableItem r;
        r.GetCell(0).SetInt(7);
        r.GetCell(1).SetFloat(2.5f);
        r.GetCell(2).SetText(u"Zorg");
        r.GetCell(3).SetText(u"");
        return r;
    }();
    const int32_t table = 40149;
    CTableCatalog tables;
    S_COMPILEDEXPRESSION e;
    e.SetExpression(&tables, fuzzsupport::Latin1Of(data, size), table, true);
    VALUE_STACK stack;
    CTableItem copy = row;
    e.IsTrue(stack, &copy, table, nullptr, nullptr);
    e.EvaluateToString(stack, &copy, table, nullptr, nullptr);
    e.ToBytes();

    S_COMPILEDEXPRESSION fromBytes;
    if (fromBytes.FromBytes(data, size)) {
        VALUE_STACK other;
        fromBytes.Evaluate(other, &copy, table, nullptr, nullptr);
    }
    return 0;
}
