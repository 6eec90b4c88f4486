#pragma once
// Shared by the object views' tests: one application object, a game document
// whose current turn (12 of "Zorgons") is the small report
// tests/data/objects_t12.rep (four races, own, foreign, uninhabited and
// unidentified planets, ship types and sciences, no groups), and a helper that runs one table fill as the
// document's worker does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringTable.h"
#include "client/script/ScriptGlobals.h"
#include "client/script/statements/CommonVariables.h"
#include "client/tables/TableFill.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "platform/Event.h"

namespace objviewstest {

// Never destroyed: Qt's input devices must not be torn down by exit handlers.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "zelk_objectviews_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        QApplication* a = QApplication::instance() ? nullptr : new QApplication(argc, argv);
        CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
        return a;
    }();
    (void)app;
    return *qApp;
}

class CRecordingHost : public IDocumentHost {
public:
    explicit CRecordingHost(const QString& folder) : m_folder(folder + QLatin1Char('/')) {}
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
    void OrdersChanged(CZELKDoc*) override { ++ordersChanged; }
    void DocumentGone(const std::u16string&) override {}
    S_AISETTINGS DefaultAISettings() override { return {}; }
    QString AIDataFolder() override { return m_folder + QStringLiteral("ai"); }
    QString PluginFolder() override { return QString(); }
    std::pair<uint32_t, uint32_t> ColorItem(int id) override { return {0x100u + uint32_t(id), 0x200u + uint32_t(id)}; }
    bool IsColorName(const std::u16string&) override { return false; }
    void GetTableHeader(int32_t tableId, CTableHeader& out) override { out = CopyTableHeader(tableId); }
    bool PersonalServerBusy() override { return false; }
    void CloseOnServer(const std::u16string&, const QString&, bool) override {}
    void DeleteGameData(const std::u16string&, const QString&) override {}
    ICommonVarAccess* ApplicationCommon() override { return &m_common; }

    QStringList log;
    int ordersChanged = 0;

private:
    QString m_folder;
    CEvent m_shutdown{false, true};
    CCommonVariables m_common;
};

inline std::string ReadFixture(const char* name) {
    QFile f(QStringLiteral(ZELK_TEST_DATA "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// A document of the game "Quadrant" with the fixture imported as turn 12 of
// Zorgons, which is the document's current turn.
class ObjectsDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        timing.aiLockPath = dir.filePath(QStringLiteral("ai.lock"));
        doc = std::make_unique<CZELKDoc>(host, timing);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        registry = doc->GetGameDBRegistry();
        ASSERT_TRUE(registry);
        ASSERT_NE(registry->Create(u"Zorgons", 12, 0), 0xFFFF);
        auto db = registry->Find(key);
        ASSERT_TRUE(db);
        const std::string text = ReadFixture("objects_t12.rep");
        ASSERT_FALSE(text.empty());
        {
            CObjectLock<CGameDB> lock(db.Get());
            QString error;
            ASSERT_TRUE(ImportReport(*db, text, &error)) << error.toStdString();
            UpdateDerivedValues(*db);
        }
        doc->SetCurrentGameKey(key);
    }
    void TearDown() override {
        registry.Release();
        doc.reset();
    }

    AUTO::CSmartPtr<CGameDB> Database() { return registry->Find(key); }

    // One refill of a table as the document's worker runs it.
    TableDataPtr Fill(int32_t tableId, TABLE_RASTERIZATOR::FillRoutine routine, AUTO::CSmartPtr<IBaseViewMode> mode,
                      std::map<std::u16string, uint32_t> colors = {}) {
        TABLE_RASTERIZATOR::CTableFillContext context(tableId, std::move(routine), 1, std::move(mode));
        S_REFRESHCONTEXT params;
        params.key = key;
        params.gameData = registry;
        params.abort = &abort;
        params.raceColors = std::move(colors);
        context.Run(params, doc.get());
        return context.Output();
    }

    // A row's cell of a column id, as text.
    static QString Cell(int32_t tableId, const TableRow& row, int columnId) {
        const int index = CopyTableHeader(tableId).GetCellIndex(columnId);
        if (index < 0 || size_t(index) >= row->m_cells.size()) return QStringLiteral("<none>");
        S_TABLECELL c = row->m_cells[size_t(index)];
        c.UpdateText();
        return QString::fromStdU16String(c.m_text);
    }

    // The order lines of the current turn with the import's verdicts.
    std::vector<std::u16string> OrderLines(bool expectAccepted = true) {
        S_GAMEKEY k;
        std::vector<S_ORDERLINE> lines;
        EXPECT_TRUE(doc->FlushOrders());  // the views post their lines to the game's order writer
        doc->GetOrderLines(k, lines);
        std::vector<std::u16string> out;
        for (const auto& l : lines) {
            if (expectAccepted) {
                EXPECT_EQ(l.status, 255) << QString::fromStdU16String(l.line + u": " + l.message).toStdString();
            }
            out.push_back(l.line);
        }
        return out;
    }

    QTemporaryDir dir;
    CRecordingHost host{dir.path()};
    S_DOCUMENTTIMING timing;
    std::unique_ptr<CZELKDoc> doc;
    AUTO::CSmartPtr<CGameDBRegistry> registry;
    CEvent abort{false, true};
    const S_GAMEKEY key{12, 0, u"Zorgons"};
};

}  // namespace objviewstest
