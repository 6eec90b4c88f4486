#pragma once
// Test support: a game folder with one turn database, the sample report, and
// readers that copy records out of the database by kind, with names resolved.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/SmartPtr.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "client/turndata/report/ReportSections.h"
#include "client/turndata/report/RowWorkers.h"

inline std::string ReadReportFixture(const char* name = "zorgons_t12.rep") {
    std::ifstream in(std::string(ZELK_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ToLf(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Replaces the first occurrence of `from` (which must exist) by `to`.
inline std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return std::string();
    return text.replace(at, from.size(), to);
}

// A game folder with an empty turn database of one race.
class CTestGame {
public:
    explicit CTestGame(const std::u16string& race = u"Zorgons", uint16_t turn = 12) {
        m_Registry = std::make_unique<CGameDBRegistry>(m_Dir.path());
        m_Registry->Create(race, turn, 0);
        m_DB = m_Registry->Find(S_GAMEKEY(turn, 0, race));
    }
    CGameDB& DB() { return *m_DB; }
    CGameDBRegistry& Registry() { return *m_Registry; }

    template <ERecordKind K>
    std::vector<std::pair<S_STORAGELINK, typename RecordKind<K>::Record>> All() {
        CGameDBView view(*m_DB, CGameDBView::ReadOnly);
        return AllIn<K>(view, view.FindDirEntry(kKeyReport, K));
    }
    // The records of a chain whose directory entry is `chain`.
    template <ERecordKind K>
    std::vector<std::pair<S_STORAGELINK, typename RecordKind<K>::Record>> Chain(const S_STORAGELINK& chain) {
        CGameDBView view(*m_DB, CGameDBView::ReadOnly);
        return AllIn<K>(view, chain);
    }
    std::u16string Text(const S_STORAGELINK& link) {
        CGameDBView view(*m_DB, CGameDBView::ReadOnly);
        return view.ReadString(link);
    }
    S_GAMEDBHEADER Header() {
        auto all = All<RK_HEADER>();
        return all.empty() ? S_GAMEDBHEADER() : all.front().second;
    }
    // The race record and link of a name (exact), page -1 when none.
    std::pair<S_STORAGELINK, S_RACESTATE> Race(const std::u16string& name) {
        for (auto& [link, r] : All<RK_RACE>())
            if (Text(r.name) == name) return {link, r};
        return {};
    }
    std::pair<S_STORAGELINK, S_PLANETSTATE> Planet(int32_t number) {
        for (auto& [link, p] : All<RK_PLANET>())
            if (p.number == number) return {link, p};
        return {};
    }
    std::u16string RaceName(const S_STORAGELINK& link) {
        for (auto& [l, r] : All<RK_RACE>())
            if (l == link) return Text(r.name);
        return u"<none>";
    }
    std::u16string PlanetName(const S_STORAGELINK& link) {
        if (link.IsNone()) return u"<none>";
        for (auto& [l, p] : All<RK_PLANET>())
            if (l == link) return Text(p.name);
        return u"<bad link>";
    }
    std::u16string ShipTypeName(const S_STORAGELINK& link) {
        if (link.IsNone()) return u"<none>";
        CGameDBView view(*m_DB, CGameDBView::ReadOnly);
        const S_SHIPTYPERECORD* t = view.RecordAt<RK_SHIPTYPE>(link);
        return t ? view.ReadString(t->name) : u"<bad link>";
    }

private:
    template <ERecordKind K>
    static std::vector<std::pair<S_STORAGELINK, typename RecordKind<K>::Record>> AllIn(CGameDBView& view,
                                                                                       const S_STORAGELINK& chain) {
        std::vector<std::pair<S_STORAGELINK, typename RecordKind<K>::Record>> out;
        if (chain.IsNone()) return out;
        view.template ForEach<K>(chain, [&](const S_STORAGELINK& link, typename RecordKind<K>::Record* r) {
            out.emplace_back(link, *r);
            return true;
        });
        return out;
    }

    QTemporaryDir m_Dir;
    std::unique_ptr<CGameDBRegistry> m_Registry;
    AUTO::CSmartPtr<CGameDB> m_DB;
};

// The speeds of the groups that a races' groups section (`section`, its
// title and rows, `lineCount` rows counted) adds to the Krell's, stored over
// the sample report, in their order; nullopt when the sample could not be stored.
inline std::optional<std::vector<float>> KrellSpeedsAdded(const std::string& section, int lineCount) {
    CTestGame game;
    if (!ImportReport(game.DB(), ReadReportFixture())) return std::nullopt;
    const size_t before = game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups).size();
    {
        CObjectLock<CGameDB> lock(&game.DB());
        ImportReportSection(game.DB(), RS_GROUPS, section, lineCount);
    }
    const auto krell = game.Chain<RK_GROUP>(game.Race(u"Krell").second.groups);
    std::vector<float> speeds;
    for (size_t i = before; i < krell.size(); ++i) speeds.push_back(krell[i].second.speed);
    return speeds;
}

// A report imported into a new game, with the derived values worked out: the
// file's bytes (its time of making cleared) and the program log the import
// wrote. threads: the row threads' limit; bySection: each section (and its
// nested ones) stored through its own parser instead of the whole import.
struct S_IMPORTEDFILE {
    QByteArray file;
    QStringList log;
};
inline S_IMPORTEDFILE ImportedFile(const std::string& report, int threads, bool bySection) {
    SetRowThreadLimit(threads);
    CTestGame game;
    ClearRecentLog();
    if (bySection) {
        CObjectLock<CGameDB> lock(&game.DB());
        CGameDBView view(game.DB(), CGameDBView::AllAccess);
        auto lines = [](const S_REPORTSECTION& s) { return s.kind == RSK_TABLE || s.kind == RSK_GROUPS ? s.lines : 0; };
        for (const S_REPORTSECTION& s : SplitReportSections(report)) {
            const S_STORAGELINK result = ImportReportSection(
                game.DB(), view, s.id, std::string_view(report).substr(s.offset, s.length), lines(s));
            for (const S_REPORTSECTION& part : s.nested)
                ImportReportSection(game.DB(), view, part.id, std::string_view(report).substr(part.offset, part.length),
                                    lines(part), &result);
        }
    } else if (!ImportReport(game.DB(), report)) {
        ADD_FAILURE() << "the report was refused";
    }
    S_IMPORTEDFILE out;
    out.log = RecentLogLines();
    {
        CObjectLock<CGameDB> lock(&game.DB());
        UpdateDerivedValues(game.DB());
        // The header carries the time the file was made.
        CGameDBView view(game.DB(), CGameDBView::AllAccess);
        const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
        if (S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(entry), 0))) h->created = 0;
    }
    game.DB().Settle();
    QFile f(game.DB().GetPath());
    if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "the game's file cannot be read";
    out.file = f.readAll();
    SetRowThreadLimit(0);
    return out;
}
