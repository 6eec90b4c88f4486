/*
 * Parses a query clause by eating a working copy of the text from the front: columns, table,
 * target, then condition. The table and column names are checked against the catalog only after
 * the clause has been read, and the condition is compiled last because it needs the table id. A
 * failure sets m_error and returns false but leaves the fields read so far in the record, so they
 * count only after a true result.
 */
#include "client/script/QueryParser.h"

#include <QChar>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/script/TableCatalog.h"

namespace {
// Semicolon and colon count as blanks, so "from planets; all" gives the table "planets". A line
// break is in neither set and stays part of a word.
bool InA(char16_t c) { return c == u' ' || c == u'\t' || c == u';' || c == u':'; }
bool InB(char16_t c) { return InA(c) || c == u','; }

size_t FindFirst(const std::u16string& t, bool (*in)(char16_t)) {
    for (size_t i = 0; i < t.size(); ++i)
        if (in(t[i])) return i;
    return std::u16string::npos;
}

void SkipA(std::u16string& t) {
    size_t i = 0;
    while (i < t.size() && InA(t[i])) ++i;
    t.erase(0, i);
}

// The word up to the first character of set B, or the whole rest.
std::u16string NextWord(const std::u16string& t) {
    size_t p = FindFirst(t, InB);
    return p == std::u16string::npos ? t : t.substr(0, p);
}

// Removes the text up to the first character of set A, then the set-A characters after it.
void DropWord(std::u16string& t) {
    size_t p = FindFirst(t, InA);
    t.erase(0, p == std::u16string::npos ? t.size() : p);
    SkipA(t);
}

bool Is(const std::u16string& word, const char* keyword) {
    return WStringToCString(word).compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}
}  // namespace

void CQueryParser::Reset() {
    m_columns.clear();
    m_table.clear();
    m_target.clear();
    m_error.clear();
    m_condition.m_text.clear();
    m_condition.m_program.clear();
    m_condition.m_compiled = 0;
    m_tableId = 0;
    m_all = 0;
}

bool CQueryParser::Parse(CTableCatalog& tables, const std::u16string& source, bool fromRequired) {
    std::u16string t = source;
    // The command keyword is dropped unchecked: "show name,size from planets" leaves "name,size
    // from planets", from which the loop takes "name" and "size" and stops at "from".
    DropWord(t);
    Reset();

    while (!t.empty()) {
        size_t p = FindFirst(t, InB);
        // A last word with nothing after it is not taken as a column but left for the keyword
        // tests below.
        if (p == std::u16string::npos) break;
        std::u16string name = t.substr(0, p);
        // A clause without a column list starts with "from" itself.
        if (name.empty() || Is(name, "from")) break;
        t.erase(0, p);
        SkipA(t);
        if (name == u"*") {
            // This drops the columns taken before the star, so "a,* from t" also means every
            // column.
            Reset();
            // Names after "*" are passed over.
            while (!t.empty() && t[0] == u',') {
                t.erase(0, 1);
                SkipA(t);
                size_t q = FindFirst(t, InB);
                if (Is(NextWord(t), "from")) break;
                t.erase(0, q == std::u16string::npos ? t.size() : q);
                SkipA(t);
            }
            break;
        }
        m_columns.push_back(std::move(name));
        if (t.empty() || t[0] != u',') break;
        t.erase(0, 1);
        SkipA(t);
    }

    if (!Is(NextWord(t), "from")) {
        if (fromRequired) {
            m_error = LoadResString(STRID::QueryNoFrom);
            return false;
        }
    } else {
        DropWord(t);
        // When the table name ends the clause, p is npos and substr takes the whole rest.
        size_t p = FindFirst(t, InA);
        m_table = t.substr(0, p);
        DropWord(t);
    }

    if (Is(NextWord(t), "to")) {
        DropWord(t);
        m_target = NextWord(t);
        DropWord(t);
    }

    std::u16string condition;
    bool hasCondition = false;
    if (!t.empty()) {
        // The word ends only at a set-B character, so "where(a" is one unknown word, while "where
        // (a" starts a condition.
        std::u16string word = NextWord(t);
        if (Is(word, "all")) {
            // Text after "all" is not looked at.
            m_all = 1;
        } else if (Is(word, "where") || Is(word, "if")) {
            DropWord(t);
            condition = t;
            hasCondition = true;
        } else {
            m_error = LoadResString(STRID::QueryBadWord);
            return false;
        }
    }

    // -1 stands for a clause that names no table; the errors above return with the 0 from Reset.
    m_tableId = -1;
    if (!m_table.empty()) {
        int32_t id = tables.FindTableId(m_table);
        if (id < 0) {
            m_error = CStringTable::Format(STRID::QueryNoTable, {WStringToCString(m_table)});
            return false;
        }
        m_tableId = id;
    }

    if (!m_columns.empty()) {
        // The lock covers the column check only and is gone before SetExpression gets the same
        // catalog.
        CObjectLock lock(&tables.headers);
        auto set = tables.headers.Value().find(m_tableId);
        if (set == tables.headers.Value().end()) {
            m_error = CStringTable::Format(STRID::QueryNoTable, {WStringToCString(m_table)});
            return false;
        }
        for (const auto& c : m_columns)
            if (set->second.m_nameIndex.count(c) == 0) {
                m_error = CStringTable::Format(STRID::QueryNoColumn, {WStringToCString(c), WStringToCString(m_table)});
                return false;
            }
    }

    if (hasCondition) {
        // Reset leaves this message alone, so it is cleared here, before a failed compile hands it
        // to m_error.
        m_condition.m_message.clear();
        m_condition.SetExpression(&tables, condition, m_tableId, true);
        if (!m_condition.IsCompiled()) {
            m_error = m_condition.m_message;
            return false;
        }
    }
    return true;
}
