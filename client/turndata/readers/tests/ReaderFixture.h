#pragma once
// Test support: a game folder whose turn database holds the parser's sample
// report (with the post-import figures), column sets built from header ids,
// and cell look-ups by column id.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"

inline std::string ReadSampleReport() {
    // Resolved by text: this folder's own data directory need not exist in a checkout.
    const QString path = QDir::cleanPath(QStringLiteral(ZELK_TEST_DATA "/../../../report/tests/data/zorgons_t12.rep"));
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string U8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

// A registry in a temporary folder; databases are created on demand.
class CReaderGame {
public:
    CReaderGame() { m_Registry = std::make_unique<CGameDBRegistry>(m_Dir.path()); }

    // A new database of the race and turn filled from a report text (the sample when empty).
    AUTO::CSmartPtr<CGameDB> Import(const std::u16string& race = u"Zorgons", uint16_t turn = 12,
                                    std::string text = std::string()) {
        if (text.empty()) text = ReadSampleReport();
        const uint16_t revision = m_Registry->Create(race, turn, 0xFFFF);
        AUTO::CSmartPtr<CGameDB> db = m_Registry->Find(S_GAMEKEY(turn, revision, race));
        EXPECT_TRUE(db);
        if (!db) return db;
        QString error;
        EXPECT_TRUE(ImportReport(*db, text, &error)) << error.toStdString();
        UpdateDerivedValues(*db);
        return db;
    }
    AUTO::CSmartPtr<CGameDB> Create(const std::u16string& race, uint16_t turn) {
        const uint16_t revision = m_Registry->Create(race, turn, 0xFFFF);
        return m_Registry->Find(S_GAMEKEY(turn, revision, race));
    }
    CGameDBRegistry& Registry() { return *m_Registry; }
    const QString Folder() const { return m_Dir.path(); }

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<CGameDBRegistry> m_Registry;
};

// A column set of the ids, in that order.
inline CTableHeader HeaderOf(std::initializer_list<int> ids) {
    CTableHeader header;
    int i = 0;
    for (int id : ids) header.SetColumn(i++, S_BUILTINCOLUMN{id, 0, 0, 0, 0, 0, 50});
    header.Rebuild();
    return header;
}

// The cell of a column id; fails the test when the header lacks it.
inline const S_TABLECELL& CellOf(const CTableItem& row, const CTableHeader& header, int id) {
    static const S_TABLECELL none = [] {
        S_TABLECELL c;
        c.SetText(u"<no such cell>");
        return c;
    }();
    const int index = header.GetCellIndex(id);
    EXPECT_GE(index, 0) << "column " << id;
    if (index < 0 || size_t(index) >= row.m_cells.size()) return none;
    return row.m_cells[size_t(index)];
}
inline std::u16string TextOf(const CTableItem& row, const CTableHeader& header, int id) {
    return CellOf(row, header, id).m_text;
}
inline bool IsEmptyText(const CTableItem& row, const CTableHeader& header, int id) {
    const S_TABLECELL& c = CellOf(row, header, id);
    return c.m_kind == S_TABLECELL::CK_EMPTY || (c.m_kind == S_TABLECELL::CK_TEXT && c.m_text.empty());
}
