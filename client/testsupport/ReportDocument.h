#pragma once
// What the report-driven tests of the tables and object views share: a
// document host that records what it is told, a fixture reader for the test
// program's own data folder, and a game document whose current turn of
// "Zorgons" is a small report, with one table refill run as the document's
// worker runs it. Header only: the data folder is each test program's own.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "client/document/ZELKDoc.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/CommonVariables.h"
#include "client/tables/TableFill.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "platform/Event.h"

namespace testsupport {

// The colour pair a host gives for a colour item id.
using ColorItemFn = std::function<std::pair<uint32_t, uint32_t>(int)>;

class CRecordingHost : public IDocumentHost {
public:
    // Without a colour function every item is black on white.
    explicit CRecordingHost(const QString& folder, ColorItemFn colors = {})
        : m_folder(folder + QLatin1Char('/')), m_colors(std::move(colors)) {}
    QString GamesFolder() override { return m_folder; }
    CEvent& ShutdownEvent() override { return m_shutdown; }
    void WriteLog(const QString& line) override { log << line; }
    IDocumentTransport* Transport() override { return nullptr; }
    bool AskNewGame(S_NEWGAME& params) override {
        params = S_NEWGAME{0, u"Quadrant", u"Zorgons", u"secret", u""};
        return true;
    }
    EAnswer Ask(int, const QString&, EAnswer def) override { return def; }
    void DocumentReady(CZELKDoc*) override {}
    void RouteGuessStarted(uint64_t, int64_t) override {}
    void RouteGuessProgress(uint64_t, int64_t) override {}
    void RouteGuessEnded(uint64_t) override {}
    void OrdersChanged(CGameParts*) override { ++ordersChanged; }
    void DocumentGone(const std::u16string&) override {}
    S_AISETTINGS DefaultAISettings() override { return {}; }
    QString AIDataFolder() override { return m_folder + QStringLiteral("ai"); }
    QString PluginFolder() override { return QString(); }
    std::pair<uint32_t, uint32_t> ColorItem(int id) override {
        return m_colors ? m_colors(id) : std::pair<uint32_t, uint32_t>{0, 0x00FFFFFF};
    }
    bool IsColorName(const std::u16string&) override { return false; }
    CTableCatalog& TableCatalog() override { return catalog; }
    bool PersonalServerBusy() override { return false; }
    void CloseOnServer(const std::u16string&, const QString&, bool) override {}
    void DeleteGameData(const std::u16string&, const QString&) override {}
    ICommonVarAccess* ApplicationCommon() override { return &m_common; }

    QStringList log;
    int ordersChanged = 0;
    // The column sets and filters the game's fills and windows read.
    CTableCatalog catalog;

private:
    QString m_folder;
    ColorItemFn m_colors;
    CEvent m_shutdown = CEvent::ManualReset();
    CCommonVariables m_common;
};

// A file of the test program's data folder; empty when it cannot be read.
inline std::string ReadFixture(const char* name) {
    QFile f(QStringLiteral(ZELK_TEST_DATA "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// A document of the game "Quadrant" with the report fixture imported as the
// given turn of Zorgons, which is the document's current turn.
class CReportDocumentTest : public ::testing::Test {
protected:
    CReportDocumentTest(const char* fixture, uint16_t turn, ColorItemFn colors = {})
        : host(dir.path(), std::move(colors)), key{turn, 0, u"Zorgons"}, m_fixture(fixture) {}

    void SetUp() override {
        timing.aiLockPath = dir.filePath(QStringLiteral("ai.lock"));
        doc = std::make_unique<CZELKDoc>(host, timing);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        registry = doc->GameData().Registry();
        ASSERT_TRUE(registry);
        ASSERT_NE(registry->Create(key.raceName, key.turn, 0), 0xFFFF);
        auto db = registry->Find(key);
        ASSERT_TRUE(db);
        const std::string text = ReadFixture(m_fixture);
        ASSERT_FALSE(text.empty()) << m_fixture;
        {
            CObjectLock<CGameDB> lock(db.Get());
            QString error;
            ASSERT_TRUE(ImportReport(*db, text, &error)) << error.toStdString();
            UpdateDerivedValues(*db);
        }
        doc->Selection().SetKey(key);
    }
    void TearDown() override {
        registry.Release();
        doc.reset();
    }

    AUTO::CSmartPtr<CGameDB> Database() { return registry->Find(key); }

    // One refill of a table as the document's worker runs it, for a turn of the document.
    TableDataPtr Fill(int32_t tableId, TABLE_RASTERIZATOR::FillRoutine routine, const S_GAMEKEY& forKey,
                      AUTO::CSmartPtr<IBaseViewMode> mode = {}, std::map<std::u16string, uint32_t> colors = {}) {
        TABLE_RASTERIZATOR::CTableFillContext context(host.catalog, tableId, std::move(routine), 1, std::move(mode));
        S_REFRESHCONTEXT params;
        params.key = forKey;
        params.gameData = registry;
        params.abort = &abort;
        params.raceColors = std::move(colors);
        context.Run(params, &doc->Script());
        return context.Output();
    }
    // The same for the current turn.
    TableDataPtr Fill(int32_t tableId, TABLE_RASTERIZATOR::FillRoutine routine,
                      AUTO::CSmartPtr<IBaseViewMode> mode = {}, std::map<std::u16string, uint32_t> colors = {}) {
        return Fill(tableId, std::move(routine), key, std::move(mode), std::move(colors));
    }

    // A row's cell of a column id, as text.
    QString Cell(int32_t tableId, const TableRow& row, int columnId) {
        const int index = host.catalog.Header(tableId).GetCellIndex(columnId);
        if (index < 0 || size_t(index) >= row->m_cells.size()) return QStringLiteral("<none>");
        S_TABLECELL c = row->m_cells[size_t(index)];
        c.UpdateText();
        return QString::fromStdU16String(c.m_text);
    }

    QTemporaryDir dir;
    CRecordingHost host;
    // The host's catalog, which the document's fills and the test's views read.
    CTableCatalog& catalog = host.catalog;
    S_DOCUMENTTIMING timing;
    std::unique_ptr<CZELKDoc> doc;
    AUTO::CSmartPtr<CGameDBRegistry> registry;
    CEvent abort = CEvent::ManualReset();
    const S_GAMEKEY key;

private:
    const char* m_fixture;
};

}  // namespace testsupport
