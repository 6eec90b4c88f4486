#pragma once
// CQueryParser: the query clause of the console and the macro statements,
// "<columns | *> from <table> [to <target>] [where|if <condition> | all]",
// parsed into this record. Keywords ignore case; table names any case; column
// names must match the table's column set exactly. Reads the table names and
// the column sets of the catalog it is given under their locks; the record
// itself has no lock.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "client/script/CompiledExpression.h"

class CTableCatalog;

class CQueryParser {
public:
    // The text begins with the keyword of the command that carries the clause.
    // False with m_error set when the clause is not valid.
    bool Parse(CTableCatalog& tables, const std::u16string& text, bool fromRequired);

    QString m_error;
    std::u16string m_table;
    std::u16string m_target;
    std::vector<std::u16string> m_columns;  // empty: every column
    S_COMPILEDEXPRESSION m_condition;
    int32_t m_tableId = 0;
    uint8_t m_all = 0;

private:
    void Reset();
};
