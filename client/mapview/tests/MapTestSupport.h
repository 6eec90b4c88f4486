#pragma once
// Test support: a game folder whose turn database holds a small report
// (tests/data/map_t12.rep), a fake document for the render thread, a
// measurer of fixed character sizes, and the planets table's columns.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapLayout.h"
#include "client/mapview/MapRenderSource.h"
#include "client/mapview/MapRuleEvaluator.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"

inline std::string ReadMapReport(const char* name = "map_t12.rep") {
    std::ifstream in(std::string(ZELK_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every character one unit wide, every line two units high.
class CFixedMeasurer : public ITextMeasurer {
public:
    QSizeF Measure(const std::u16string& text) override {
        return text.empty() ? QSizeF(0, 0) : QSizeF(double(text.size()), 2.0);
    }
};

// A game folder with the sample turn of the race Zorgons, turn 12.
class CMapTestGame {
public:
    CMapTestGame() {
        m_Registry.Attach(new CGameDBRegistry(m_Dir.path()));
        const uint16_t revision = m_Registry->Create(u"Zorgons", 12, 0xFFFF);
        m_Key = S_GAMEKEY(12, revision, u"Zorgons");
        m_DB = m_Registry->Find(m_Key);
        QString error;
        if (!m_DB || !ImportReport(*m_DB, ReadMapReport(), &error)) ADD_FAILURE() << error.toStdString();
        if (m_DB) UpdateDerivedValues(*m_DB);
    }
    CGameDB& DB() { return *m_DB; }
    AUTO::CSmartPtr<CGameDBRegistry> Registry() { return m_Registry; }
    const S_GAMEKEY& Key() const { return m_Key; }

private:
    QTemporaryDir m_Dir;
    AUTO::CSmartPtr<CGameDBRegistry> m_Registry;
    S_GAMEKEY m_Key;
    AUTO::CSmartPtr<CGameDB> m_DB;
};

// The document as the render thread sees it; tests change it from their own thread.
class CFakeMapSource : public IMapRenderSource {
public:
    AUTO::CSmartPtr<CGameDBRegistry> GetRegistry() override {
        std::lock_guard<std::mutex> lock(m);
        return registry;
    }
    S_GAMEKEY GetCurrentGameKey() override {
        std::lock_guard<std::mutex> lock(m);
        return key;
    }
    S_GAMEKEY GetSelection(std::list<S_STORAGELINK>& out) override {
        std::lock_guard<std::mutex> lock(m);
        out = selection;
        return key;
    }
    float GetMapScale() override { return 1.0f; }
    uint64_t NotesRevision() override {
        std::lock_guard<std::mutex> lock(m);
        return notesRevision;
    }
    uint64_t CopyNotes(std::vector<S_MAPNOTE>& out) override {
        std::lock_guard<std::mutex> lock(m);
        ++copyNotesCalls;
        // A note added while the first build ran (the test asks for it).
        if (changeNotesOnFirstCopy && copyNotesCalls == 1) {
            notes.push_back(S_MAPNOTE{0, 1, u"late", 5, 5, 0, 0, 99});
            ++notesRevision;
        }
        out = notes;
        return notesRevision;
    }
    bool GetRaceColors(const std::u16string&, COLORREF&, COLORREF&) override { return false; }
    void TakeChangedAnnotations(std::map<int32_t, S_MAPRULERESULT>& out) override {
        std::lock_guard<std::mutex> lock(m);
        for (auto& [n, a] : annotations) out[n] = a;
        annotations.clear();
    }

    std::mutex m;
    AUTO::CSmartPtr<CGameDBRegistry> registry;
    S_GAMEKEY key;
    std::list<S_STORAGELINK> selection;
    std::vector<S_MAPNOTE> notes;
    uint64_t notesRevision = 1;
    int copyNotesCalls = 0;
    bool changeNotesOnFirstCopy = false;
    std::map<int32_t, S_MAPRULERESULT> annotations;
};

// The planets table's columns under their usual names, installed for the
// rule table and the summary table; column ids as the planet rows fill them.
inline void InstallPlanetColumns(CTableCatalog& catalog) {
    struct S_COL {
        int id;
        const char* name;
        int aggregate;
    };
    const S_COL cols[] = {{40011, "#", 0},          {40012, "Name", 0},     {40010, "Owner", 0},
                          {40045, "X", 0},          {40046, "Y", 0},        {40047, "Size", 1},
                          {40048, "Population", 4}, {40049, "Industry", 3}, {40050, "Resources", 2},
                          {40025, "Distance", 5}};
    CTableHeader header;
    int position = 0;
    for (const S_COL& c : cols) {
        CStringTable::Set(c.id, QString::fromLatin1(c.name));
        header.SetColumn(position++, S_BUILTINCOLUMN{c.id, 0, 0, 0, 0, 0, 50});
    }
    header.Rebuild();
    for (size_t i = 0; i < std::size(cols); ++i) header.m_columns[i].m_displayOption = cols[i].aggregate;
    catalog.SetHeader(STRID::PlanetsTable, header);
    catalog.SetHeader(40124, header);
}
