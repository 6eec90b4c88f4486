/*
 * Keeps one table's columns in display order and finds them by string id, by name or by cell
 * index. A column's place in m_columns is where it is shown, while its m_cellIndex names the row
 * cell it reads and travels with it when it moves. The id and name maps and the flat id table hold
 * places, not cells, so a change of order or names has to end in Rebuild; SetColumn instead
 * patches its own entries. Saving writes each column as a text line with sub-sections for its
 * colours, and loading replaces the columns and substitutions, then rebuilds the indexes.
 */
#include "client/script/TableHeader.h"

#include <algorithm>
#include <climits>

#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "platform/Profile.h"

namespace {
// Stands in for a missing column in the look-ups that return a reference. It lives until exit, and
// its cell index of -1 and empty name let a caller recognise the miss.
const S_TABLECELLHEADER& EmptyColumn() {
    static const S_TABLECELLHEADER empty;
    return empty;
}

// Storing and finding a name must both go through this conversion, or the keys would not match.
std::u16string Key(const QString& s) { return CStringToWString(s); }

// A column name is kept to the length a column line has always carried.
constexpr int kMaxNameLength = 255;

// Reads a signed decimal integer at pos (leading blanks allowed) and moves past it.
bool ReadInt(const QString& line, int& pos, long long& value) {
    while (pos < line.size() && line[pos] == QLatin1Char(' ')) ++pos;
    int start = pos;
    // The sign is part of what is converted, but digitsStart lies behind it, so a lone "-" counts
    // as no number.
    if (pos < line.size() && (line[pos] == QLatin1Char('-') || line[pos] == QLatin1Char('+'))) ++pos;
    int digitsStart = pos;
    while (pos < line.size() && line[pos].isDigit() && line[pos].unicode() < 128) ++pos;
    if (pos == digitsStart) return false;
    bool ok = false;
    // Digits too many for 64 bits clear ok, so an overflowing number is refused like a malformed
    // one.
    value = line.mid(start, pos - start).toLongLong(&ok);
    return ok;
}

// Moves pos only on a match. Blanks are not skipped here, so "3, 4" is read but "3 ,4" is refused.
bool Expect(const QString& line, int& pos, QChar c) {
    if (pos < line.size() && line[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

void SaveColor(CProfile& profile, const QString& section, int32_t mode, uint32_t color) {
    profile.WriteString(section, QStringLiteral("Color"), QStringLiteral("%1,%2").arg(mode).arg(color));
}

// Both numbers are parsed before either is stored: a missing or malformed entry leaves the
// caller's mode and colour as they were. The colour passes through 64 bits because it is saved
// unsigned and may exceed INT32_MAX.
void LoadColor(CProfile& profile, const QString& section, int32_t& mode, uint32_t& color) {
    QString text = profile.GetString(section, QStringLiteral("Color"));
    int pos = 0;
    long long m = 0, c = 0;
    if (!ReadInt(text, pos, m) || !Expect(text, pos, QLatin1Char(',')) || !ReadInt(text, pos, c)) return;
    mode = int32_t(m);
    color = uint32_t(c);
}
}  // namespace

// The id is written unsigned, so -1 gives "Columns\4294967295" and not a minus sign.
QString CTableHeader::ProfileSection(int32_t tableId) { return QStringLiteral("Columns\\%1").arg(uint32_t(tableId)); }

void CTableHeader::SetColumn(int position, const S_BUILTINCOLUMN& d) {
    if (position < 0) return;
    // Places skipped by the growth hold default columns, with name id and cell index -1, until
    // they are set themselves. The reference below is taken after the resize, which may move the
    // elements.
    if (size_t(position) >= m_columns.size()) m_columns.resize(size_t(position) + 1);
    S_TABLECELLHEADER& c = m_columns[size_t(position)];
    c.m_nameId = d.nameId;
    c.m_name = LoadResString(d.nameId);
    c.m_groupTextId = d.groupTextId;
    if (d.groupTextId != 0) m_groupTexts[d.groupTextId] = LoadResString(d.groupTextId);
    c.m_cellIndex = position;
    c.m_keepWidth = d.keepWidth;
    c.m_hidden = d.hidden;
    c.m_alignment = d.alignment;
    c.m_displayOption = d.displayOption;
    c.m_width = d.width;
    m_nameIndex[Key(c.m_name)] = position;
    m_idIndex[d.nameId] = position;
    RebuildFlatIndex();
}

void CTableHeader::RebuildFlatIndex() {
    // The built-in columns' string ids lie within a few hundred of each
    // other; a set spread wider keeps to the map alone.
    constexpr int64_t kMaxSpan = 4096;
    m_idFlat.clear();
    m_idFlatBase = 0;
    // Custom columns carry name id -1; starting at 0 keeps them out of the flat table.
    auto first = m_idIndex.lower_bound(0);
    if (first == m_idIndex.end()) return;
    // A margin on both sides: a row filler asks for ids near the table's own
    // that the table lacks, and those answer -1 from the flat index too.
    constexpr int64_t kMargin = 128;
    int64_t low = first->first, high = m_idIndex.rbegin()->first;
    // The table stays empty with base 0 here, which sends each GetCellIndex call to the map.
    if (high - low >= kMaxSpan) return;
    low = std::max<int64_t>(0, low - kMargin);
    high = std::min<int64_t>(INT32_MAX, high + kMargin);
    m_idFlatBase = low;
    // Ids 1000 to 1040 give low 872, high 1168 and 297 slots, with id 1000 in slot 128. An id
    // below the base wraps to a huge slot number in GetCellIndex and so falls through to the map.
    m_idFlat.assign(size_t(high - low + 1), -1);
    for (auto it = first; it != m_idIndex.end(); ++it) m_idFlat[size_t(it->first - low)] = it->second;
}

// Goes from id to place and from place to cell, since the two differ once columns are moved. The
// size check covers places left over from a longer m_columns, which is public.
int CTableHeader::GetCellIndexSlow(int nameId) const {
    auto it = m_idIndex.find(nameId);
    if (it == m_idIndex.end() || size_t(it->second) >= m_columns.size()) return -1;
    return m_columns[size_t(it->second)].m_cellIndex;
}

// The reference points into m_columns and does not survive a change of the column set. If several
// columns share a name, Rebuild leaves the last one in the map.
const S_TABLECELLHEADER& CTableHeader::GetColumnByName(const QString& name) const {
    auto it = m_nameIndex.find(Key(name));
    if (it == m_nameIndex.end() || size_t(it->second) >= m_columns.size()) return EmptyColumn();
    return m_columns[size_t(it->second)];
}

const S_TABLECELLHEADER& CTableHeader::FindColumnByCellIndex(int cellIndex) const {
    for (const auto& c : m_columns)
        if (c.m_cellIndex == cellIndex) return c;
    return EmptyColumn();
}

bool CTableHeader::RestoreOrder() {
    bool ordered = true;
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].m_cellIndex != int(i)) ordered = false;
    if (ordered) return false;
    // Sorting changes the places but not the cell indexes, so rows already filled still match
    // their columns.
    std::stable_sort(m_columns.begin(), m_columns.end(), [](const S_TABLECELLHEADER& a, const S_TABLECELLHEADER& b) {
        return a.m_cellIndex < b.m_cellIndex;
    });
    Rebuild();
    return true;
}

void CTableHeader::MoveColumns(int first, int last, int target) {
    const int n = int(m_columns.size());
    if (first < 0 || last < first || last >= n || target < 0 || target > n) return;
    if (target >= first && target <= last) return;
    std::vector<S_TABLECELLHEADER> block(m_columns.begin() + first, m_columns.begin() + last + 1);
    m_columns.erase(m_columns.begin() + first, m_columns.begin() + last + 1);
    // The target counts places before the block is taken out, so a target behind it shifts down by
    // the block's length. With A B C D E F, moving 1..2 to 5 leaves A D E F and inserts at 3,
    // giving A D E B C F. A target equal to the column count appends the block.
    int at = target > last ? target - (last - first + 1) : target;
    m_columns.insert(m_columns.begin() + at, block.begin(), block.end());
    Rebuild();
}

void CTableHeader::AddCustomColumn(const QString& name, int number) {
    S_TABLECELLHEADER c;
    c.m_name = name;
    c.m_customNumber = number;
    // The new cell follows the existing ones, which relies on those being numbered from 0 without
    // gaps.
    c.m_cellIndex = int(m_columns.size());
    c.m_width = 20;
    m_columns.push_back(std::move(c));
    Rebuild();
}

void CTableHeader::RenameCustomColumn(int number, const QString& name) {
    for (auto& c : m_columns)
        if (c.m_customNumber == number) {
            c.m_name = name;
            break;
        }
    // The name map is keyed by the old name until this runs.
    Rebuild();
}

void CTableHeader::RemoveCustomColumn(int number) {
    auto it = std::find_if(m_columns.begin(), m_columns.end(),
                           [number](const S_TABLECELLHEADER& c) { return c.m_customNumber == number; });
    if (it != m_columns.end()) {
        m_columns.erase(it);
        // Closes the gap in both numberings. With custom columns 0, 1, 2 on cells 5, 6, 7,
        // removing 1 turns column 2 into number 1 on cell 6. This relies on custom cells rising
        // with their numbers; built-in columns have number -1 and stay untouched.
        for (auto& c : m_columns)
            if (c.m_customNumber > number) {
                --c.m_customNumber;
                --c.m_cellIndex;
            }
    }
    Rebuild();
}

// Built-in columns keep their relative order and their cell indexes.
void CTableHeader::RemoveCustomColumns() {
    m_columns.erase(std::remove_if(m_columns.begin(), m_columns.end(),
                                   [](const S_TABLECELLHEADER& c) { return c.m_customNumber >= 0; }),
                    m_columns.end());
    Rebuild();
}

void CTableHeader::SetSubstitution(const QString& groupText, const QString& replacement) {
    if (replacement.isEmpty())
        m_substitutions.erase(groupText);
    else
        m_substitutions[groupText] = replacement;
}

QString CTableHeader::GetSubstitution(const QString& groupText) const {
    auto it = m_substitutions.find(groupText);
    return it != m_substitutions.end() ? it->second : QString();
}

void CTableHeader::CollectGroupTexts(QStringList& list) const {
    list.clear();
    for (const auto& c : m_columns) {
        if (c.m_groupTextId == 0) continue;
        auto it = m_groupTexts.find(c.m_groupTextId);
        // Compares texts and not ids, so two group ids with the same text yield one entry.
        if (it == m_groupTexts.end() || it->second.isEmpty() || list.contains(it->second)) continue;
        list << it->second;
    }
}

// Must follow each change of order, count, name or id in m_columns, as the maps store places. Of
// columns with equal keys the last wins.
void CTableHeader::Rebuild() {
    m_idIndex.clear();
    m_nameIndex.clear();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_nameIndex[Key(m_columns[i].m_name)] = int(i);
        m_idIndex[m_columns[i].m_nameId] = int(i);
    }
    RebuildFlatIndex();
}

void CTableHeader::SerializeProfile(CProfile& profile, bool save, const QString& section) {
    const QString substSection = section + QStringLiteral("\\Subst");
    if (save) {
        // Columns and substitutions that are gone must not come back on the next load.
        profile.RemoveSection(section);
        profile.WriteInt(section, QStringLiteral("Count"), int(m_columns.size()));
        for (size_t i = 0; i < m_columns.size(); ++i) {
            S_TABLECELLHEADER& c = m_columns[i];
            // The name goes last for two reasons: it may contain commas, and a "%1" inside it
            // would be replaced by a later arg call. A column with group 12, cell 3, id 1005,
            // right-aligned and 80 wide gives "12,3,1005,0,0,1,0,80,-1,0,Price".
            QString line = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11")
                               .arg(c.m_groupTextId)
                               .arg(c.m_cellIndex)
                               .arg(c.m_nameId)
                               .arg(int(c.m_hidden))
                               .arg(int(c.m_flag2))
                               .arg(c.m_alignment)
                               .arg(c.m_displayOption)
                               .arg(c.m_width)
                               .arg(c.m_customNumber)
                               .arg(int(c.m_keepWidth))
                               .arg(c.m_name);
            profile.WriteString(section, QString::number(i), line);
            const QString fg = QStringLiteral("%1\\%2\\cf").arg(section).arg(i);
            const QString bg = QStringLiteral("%1\\%2\\cb").arg(section).arg(i);
            c.m_fgRule.SerializeProfile(profile, true, fg);
            SaveColor(profile, fg, c.m_fgMode, c.m_fgColor);
            c.m_bgRule.SerializeProfile(profile, true, bg);
            SaveColor(profile, bg, c.m_bgMode, c.m_bgColor);
        }
        profile.WriteInt(substSection, QStringLiteral("Count"), int(m_substitutions.size()));
        // Numbered from 1, as the loading loop expects. The group text is stored as a value, so
        // its characters need not suit a profile key.
        int k = 1;
        for (const auto& [key, value] : m_substitutions) {
            profile.WriteString(substSection, QStringLiteral("key.%1").arg(k), key);
            profile.WriteString(substSection, QStringLiteral("value.%1").arg(k), value);
            ++k;
        }
        return;
    }

    // A negative count would turn into a huge size in the assign below.
    int count = std::max(0, profile.GetInt(section, QStringLiteral("Count"), 0));
    // A damaged count must not make the program allocate without bound.
    count = std::min(count, 4096);
    m_columns.assign(size_t(count), S_TABLECELLHEADER());
    m_substitutions.clear();
    int substCount = std::min(profile.GetInt(substSection, QStringLiteral("Count"), 0), 4096);
    for (int k = 1; k <= substCount; ++k) {
        QString key = profile.GetString(substSection, QStringLiteral("key.%1").arg(k));
        if (key.isEmpty()) continue;
        m_substitutions[key] = profile.GetString(substSection, QStringLiteral("value.%1").arg(k));
    }
    for (int i = 0; i < count; ++i) {
        QString line = profile.GetString(section, QString::number(i));
        long long f[10];
        int pos = 0;
        bool ok = true;
        for (int n = 0; n < 10 && ok; ++n) ok = ReadInt(line, pos, f[n]) && Expect(line, pos, QLatin1Char(','));
        // A refused line leaves a default column in its place, so the columns after it keep their
        // positions. Past this check all ten numbers are set.
        if (!ok) continue;
        // The name is the rest of the line: a blank inside it is kept.
        QString name = line.mid(pos).trimmed().left(kMaxNameLength);
        if (name.isEmpty()) continue;
        S_TABLECELLHEADER& c = m_columns[size_t(i)];
        c.m_groupTextId = int32_t(f[0]);
        c.m_cellIndex = int32_t(f[1]);
        c.m_nameId = int32_t(f[2]);
        c.m_hidden = f[3] > 0;
        c.m_flag2 = f[4] > 0;
        c.m_alignment = int32_t(f[5]);
        c.m_displayOption = int32_t(f[6]);
        c.m_width = int32_t(f[7]);
        c.m_customNumber = int32_t(f[8]);
        c.m_keepWidth = f[9] > 0;
        c.m_name = name;
        // The group text is fetched anew by its id, whereas the column name is taken as saved.
        if (c.m_groupTextId != 0) m_groupTexts[c.m_groupTextId] = LoadResString(c.m_groupTextId);
        const QString fg = QStringLiteral("%1\\%2\\cf").arg(section).arg(i);
        const QString bg = QStringLiteral("%1\\%2\\cb").arg(section).arg(i);
        c.m_fgRule.SerializeProfile(profile, false, fg);
        LoadColor(profile, fg, c.m_fgMode, c.m_fgColor);
        c.m_bgRule.SerializeProfile(profile, false, bg);
        LoadColor(profile, bg, c.m_bgMode, c.m_bgColor);
    }
    Rebuild();
}
