#pragma once
// The column set of one table: which cell each column shows, its header text,
// width, alignment and colour rules, and its form in the profile. The
// application keeps one set per table id in its table catalog (TableCatalog.h);
// views and dialogs work on copies. No lock of its own.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/script/CompiledExpression.h"

class CProfile;

struct S_TABLECELLHEADER {
    QString m_name;
    int32_t m_groupTextId = 0;
    int32_t m_cellIndex = -1;
    int32_t m_nameId = -1;
    uint8_t m_hidden = 0;
    uint8_t m_flag2 = 0;
    uint8_t m_keepWidth = 0;
    int32_t m_alignment = 0;  // 0 left, 1 right, 2 centred, 3 image
    int32_t m_displayOption = 0;
    int32_t m_width = 0;
    int32_t m_customNumber = -1;  // -1 for a built-in column
    int32_t m_fgMode = 1;
    uint32_t m_fgColor = 0;
    S_COMPILEDEXPRESSION m_fgRule;
    int32_t m_bgMode = 1;
    uint32_t m_bgColor = 0x00FFFFFF;
    S_COMPILEDEXPRESSION m_bgRule;
};

// One entry of a table's built-in column list.
struct S_BUILTINCOLUMN {
    int32_t nameId;
    int32_t groupTextId;
    uint8_t keepWidth;
    uint8_t hidden;
    int32_t alignment;
    int32_t displayOption;
    int32_t width;
};

class CTableHeader {
public:
    // Places a built-in column at the position (growing the set, never
    // shrinking it); its name and group text come from the string table.
    void SetColumn(int position, const S_BUILTINCOLUMN& column);
    // Called for every value a table fill writes: a direct look-up in the
    // flat copy of the id index for the usual string ids.
    int GetCellIndex(int nameId) const {
        const uint32_t slot = uint32_t(int64_t(nameId) - m_idFlatBase);
        if (slot < m_idFlat.size()) {
            const int32_t position = m_idFlat[slot];
            if (position < 0 || size_t(position) >= m_columns.size()) return -1;
            return m_columns[size_t(position)].m_cellIndex;
        }
        return GetCellIndexSlow(nameId);
    }
    // The column of that exact name, or a shared empty column.
    const S_TABLECELLHEADER& GetColumnByName(const QString& name) const;
    const S_TABLECELLHEADER& FindColumnByCellIndex(int cellIndex) const;
    // The cells a row with every column holds: the largest cell index + 1 (0 without columns).
    size_t CellCount() const {
        int32_t cells = 0;
        for (const S_TABLECELLHEADER& c : m_columns) cells = std::max(cells, c.m_cellIndex + 1);
        return size_t(cells);
    }
    // Puts the columns back in cell order (stable); false when already so.
    bool RestoreOrder();
    // Moves columns first..last to stand before the column at target; nothing
    // when target is inside the block or any position is out of range.
    void MoveColumns(int first, int last, int target);
    void AddCustomColumn(const QString& name, int number);
    void RenameCustomColumn(int number, const QString& name);
    void RemoveCustomColumn(int number);
    void RemoveCustomColumns();
    // An empty replacement removes the entry.
    void SetSubstitution(const QString& groupText, const QString& replacement);
    QString GetSubstitution(const QString& groupText) const;
    // Each non-empty group text of the columns once, in column order.
    void CollectGroupTexts(QStringList& list) const;
    void Rebuild();
    // Saves or loads the set under the section ("Columns\<table id>").
    void SerializeProfile(CProfile& profile, bool save, const QString& section);

    std::vector<S_TABLECELLHEADER> m_columns;
    std::map<int, int> m_idIndex;
    std::map<std::u16string, int> m_nameIndex;
    std::map<int, QString> m_groupTexts;
    std::map<QString, QString> m_substitutions;
    // The id index once more, as positions indexed by id - m_idFlatBase (-1:
    // no column), covering the non-negative ids when they lie close together;
    // ids outside it are looked up in the map. Kept with the id index.
    std::vector<int32_t> m_idFlat;
    int64_t m_idFlatBase = 0;

    // The profile section of a table's column set.
    static QString ProfileSection(int32_t tableId);

private:
    int GetCellIndexSlow(int nameId) const;
    void RebuildFlatIndex();
};
