/*
 * Moves a table's filter set between memory and the profile, and compiles, lists, renames and
 * deletes its entries. The names are stored as numbered values of the section and each condition
 * in a subsection derived from its name, so loading reads a name first and finds the condition
 * through it. Loaded conditions still have to go through CompileFilters.
 */
#include "client/script/statements/TableFilters.h"

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringTable.h"
#include "platform/Profile.h"

namespace {

const QString kCountKey = QStringLiteral("Count");

// A filter name as a subsection name: characters that would nest sections or
// step out of them are escaped, so every name stays inside its table's section.
QString SubsectionName(const QString& name) {
    // "a/b" becomes "a%2Fb". The percent sign is escaped as well, so a filter really named "a%2Fb"
    // becomes "a%252Fb" and the two do not share a subsection.
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == QLatin1Char('%') || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            (i == 0 && c == QLatin1Char('.')))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString FilterSubsection(const QString& section, const QString& name) {
    return section + QLatin1Char('\\') + SubsectionName(name);
}

int SavedCount(CProfile& profile, const QString& section) {
    // Asking Contains first lets a stored count of 0 stand, instead of falling through to the
    // older key.
    if (profile.Contains(section, kCountKey)) return profile.GetInt(section, kCountKey, 0);
    // Older profiles named the count after a translated text.
    if (CStringTable::Has(COLUMNID::Num)) {
        const QString oldKey = CStringTable::Get(COLUMNID::Num);
        if (!oldKey.isEmpty() && profile.Contains(section, oldKey)) return profile.GetInt(section, oldKey, 0);
    }
    return 0;
}

}  // namespace

// The cast writes a negative id as its unsigned value: -1 gives "Filters\4294967295".
QString FilterSection(int32_t tableId) { return QStringLiteral("Filters\\%1").arg(uint32_t(tableId)); }

void SerializeFilters(CProfile& profile, const QString& section, FILTER_SET& filters, bool save) {
    if (save) {
        // Must come before the writes, which fill the same section; otherwise the numbered names
        // of a longer, earlier set would stay behind.
        profile.RemoveSection(section);
        int i = 0;
        for (auto& [name, condition] : filters) {
            ++i;
            condition.SerializeProfile(profile, true, FilterSubsection(section, name));
            profile.WriteString(section, QString::number(i), name);
        }
        profile.WriteInt(section, kCountKey, i);
        return;
    }
    const int count = SavedCount(profile, section);
    for (int i = 1; i <= count; ++i) {
        // The numbers start at 1, as the saving loop writes them.
        const QString name = profile.GetString(section, QString::number(i));
        if (name.isEmpty()) continue;
        S_COMPILEDEXPRESSION condition;
        condition.SerializeProfile(profile, false, FilterSubsection(section, name));
        filters[name] = condition;
    }
}

void CompileFilters(CTableCatalog& tables, FILTER_SET& filters, int32_t tableId) {
    for (auto& [name, condition] : filters) {
        // A message left from an earlier compile would outlive a text that now compiles.
        condition.m_message.clear();
        condition.Compile(&tables, tableId, true);
    }
}

void CollectFilterNames(const FILTER_SET& filters, QStringList& list) {
    for (const auto& [name, condition] : filters)
        if (!list.contains(name)) list << name;
}

void RenameFilter(const QString& oldName, FILTER_SET& filters, const QString& newName) {
    auto it = filters.find(oldName);
    if (it == filters.end() || oldName == newName) return;
    // The condition is copied out first, because erasing the entry destroys it.
    S_COMPILEDEXPRESSION condition = it->second;
    filters.erase(it);
    filters[newName] = condition;
}

// A name that is not in the set changes nothing.
void DeleteFilter(FILTER_SET& filters, const QString& name) { filters.erase(name); }
