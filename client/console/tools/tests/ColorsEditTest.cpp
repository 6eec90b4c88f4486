// The colour-rules editor: the colour of a result, the literals it inserts,
// the settings it keeps, the sample over a picked object of a real game, and
// the hand-over from a table's column colours dialog that recolours the
// matching rows of an open table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "client/console/tools/ColorsEdit.h"
#include "client/console/tools/ToolEditors.h"
#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/tables/TableColumnsColor.h"
#include "client/tables/TableEditors.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableView.h"
#include "client/widgets/Label.h"
#include "client/widgets/WindowHelpers.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kOwn = 0x123456;
constexpr int32_t kPlanets = 40043, kTable = 9831;

// Runs the action on the modal dialog of the type as soon as it is shown.
template <typename Dialog>
void OnModal(std::function<void(Dialog&)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no modal dialog";
        action(*dialog);
    });
}

class ColorsEditTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        profile = CProfile::FromFile(dir.path() + QStringLiteral("/zelk.ini"));
        CProfile::SetApp(profile.get());
        {
            CObjectLock lock(&tables.colorNames);
            tables.colorNames.Value()["crimson"] = kRed;
        }
        host.m_NewGameAnswer = S_NEWGAME{0, u"Colours", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        doc->Selection().SetKey(S_GAMEKEY{12, 0, u"Zorgons"});
        CStringTable::Set(40010, QStringLiteral("Owner"));
        CStringTable::Set(53108, QStringLiteral("%1 does not compile: %2"));
        CTableHeader planets;
        planets.SetColumn(0, S_BUILTINCOLUMN{40010, 0, 0, 0, 0, 0, 40});
        CStringTable::Set(9831, QStringLiteral("Name"));
        CStringTable::Set(9832, QStringLiteral("Mass"));
        CTableHeader table;
        table.SetColumn(0, S_BUILTINCOLUMN{9831, 0, 0, 0, 0, 0, 90});
        table.SetColumn(1, S_BUILTINCOLUMN{9832, 0, 0, 0, 1, 0, 70});
        table.Rebuild();
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[kPlanets] = planets;
        catalog.headers.Value()[kTable] = table;
    }
    void TearDown() override {
        CProfile::SetApp(nullptr);
        doc.reset();
    }
    // Four ticks: the sample follows the text typed last.
    static void Settle(CColorsEdit& edit) {
        for (int i = 0; i < 4; ++i) edit.Tick();
    }

    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CTableSettings tables;
    CFakeHost host{dir.path()};
    // The host's catalog, which the game's document and the test's windows read.
    CTableCatalog& catalog = host.m_Catalog;
    std::unique_ptr<CZELKDoc> doc;
};

TEST_F(ColorsEditTest, AResultNamesItsColourOrGivesBlack) {
    struct Case {
        const char* result;
        COLORREF color;
    } cases[] = {
        {"#FF0000", kRed}, {"255,0,0", kRed}, {"crimson", kRed}, {"#0000FF", kBlue}, {"nonsense", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CColorsEditCore::ColorOfResult(QString::fromLatin1(c.result), &tables), c.color) << c.result;
    EXPECT_EQ(CColorsEditCore::ColorLiteral(0x563412), "\"#123456\"");
    EXPECT_EQ(CColorsEditCore::NameLiteral("crimson"), "\"crimson\"");
}

TEST_F(ColorsEditTest, SettingsOfTheBackgroundAndTheCustomColoursArePersisted) {
    EXPECT_EQ(CColorsEditCore::LoadBackgroundMode(profile.get()), 2);
    {
        CColorsEdit edit(catalog, QString(), &tables, doc.get(), kPlanets);
        EXPECT_EQ(edit.Backgrounds()->currentIndex(), 2);
        edit.Backgrounds()->setCurrentIndex(3);
        EXPECT_EQ(edit.SampleBackground(), CColorsEditCore::BackgroundColor(nullptr, 3));
    }
    CColorsEdit again(catalog, QString(), &tables, doc.get(), kPlanets);
    EXPECT_EQ(again.Backgrounds()->currentIndex(), 3);

    std::array<COLORREF, 16> colors{};
    EXPECT_FALSE(CColorsEditCore::LoadCustomColors(profile.get(), colors));
    profile->WriteBinary("Current", "CustomColors", QByteArray(10, 'x'));
    EXPECT_FALSE(CColorsEditCore::LoadCustomColors(profile.get(), colors));
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = COLORREF(0x010203 * i);
    CColorsEditCore::SaveCustomColors(profile.get(), colors);
    EXPECT_EQ(profile->GetBinary("Current", "CustomColors").size(), 64);
    std::array<COLORREF, 16> back{};
    ASSERT_TRUE(CColorsEditCore::LoadCustomColors(profile.get(), back));
    EXPECT_EQ(back, colors);
}

TEST_F(ColorsEditTest, TheSampleFollowsTheTextOnThePickedObject) {
    CColorsEdit edit(catalog, QStringLiteral("\"#FF0000\""), &tables, doc.get(), kPlanets);
    Settle(edit);
    EXPECT_EQ(edit.SampleText(), kRed);
    // Zorgonia is owned by the player's race: red; another planet blue.
    const auto found = edit.Objects()->findItems(QStringLiteral("Zorgonia"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    edit.Objects()->setCurrentItem(found.front());
    edit.Editor()->setPlainText(
        QStringLiteral("choice({Owner} == \"Zorgons\",\n\"#0000FF\", \"#0000FF\", \"#FF0000\")"));
    Settle(edit);
    EXPECT_EQ(edit.SampleText(), kRed);
    EXPECT_TRUE(edit.Error()->text().isEmpty()) << edit.Error()->text().toStdString();
    // A name from the list goes in quoted, replacing the selection.
    edit.Editor()->setPlainText(QString());
    edit.Insert(CColorsEditCore::NameLiteral("crimson"));
    EXPECT_EQ(edit.Expression(), "\"crimson\"");
    EXPECT_EQ(edit.Editor()->textCursor().selectedText(), "\"crimson\"");
    Settle(edit);
    EXPECT_EQ(edit.SampleText(), kRed);
    // A text that does not compile: its error and a black sample.
    edit.Editor()->setPlainText(QStringLiteral("choice({Owner})"));
    Settle(edit);
    EXPECT_EQ(edit.SampleText(), 0u);
    EXPECT_FALSE(edit.Error()->text().isEmpty());
    // The caller gets the text with each line break a blank.
    edit.Editor()->setPlainText(QStringLiteral("\"#00FF00\"\n"));
    EXPECT_EQ(edit.Expression(), "\"#00FF00\" ");
}

TEST_F(ColorsEditTest, TheSampleIsDrawnInTheResultColourOnTheChosenBackground) {
    CColorsEdit edit(catalog, QStringLiteral("\"#FF0000\""), &tables, doc.get(), kPlanets);
    edit.Backgrounds()->setCurrentIndex(3);
    Settle(edit);
    edit.Sample()->resize(200, 40);
    const QImage picture = edit.Sample()->grab().toImage();
    const QColor background = ColorFromRef(CColorsEditCore::BackgroundColor(nullptr, 3));
    EXPECT_EQ(picture.pixelColor(2, 2), background) << "the sample fills its background";
    bool red = false;
    for (int y = 0; y < picture.height() && !red; ++y)
        for (int x = 0; x < picture.width() && !red; ++x) red = picture.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red) << "the sample's text is drawn in the result's colour";
}

TEST_F(ColorsEditTest, ARuleEditedInTheEditorRecoloursTheMatchingRowsOfAnOpenTable) {
    // Rows Alpha..Eps with masses 1, 3, 5, 2, 4.
    auto fill = [](TABLE_RASTERIZATOR::CTableFillContext& ctx, const TABLE_RASTERIZATOR::S_TABLEFILLPARAMS& params,
                   IDescriptionsAccess*) {
        ctx.SetGameKey(params);
        const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma", u"Delta", u"Eps"};
        const int masses[] = {1, 3, 5, 2, 4};
        for (int i = 0; i < 5; ++i) {
            TableRow r;
            r.CreateNew();
            r->page = i;
            r->GetCell(0).SetText(names[i]);
            r->GetCell(1).SetInt(masses[i]);
            ctx.AddItem(r);
        }
    };
    CTableView view(catalog, kTable, fill);
    view.SetRefillRequest([](CTableView& v) {
        auto task = v.State().MakeFillContext();
        task->Run(TABLE_RASTERIZATOR::S_TABLEFILLPARAMS(), nullptr);
        v.TakeTableData(static_cast<TABLE_RASTERIZATOR::CTableFillContext*>(task.Get())->Output());
        auto job = v.State().MakeViewPass();
        job->Run({}, nullptr, nullptr);
        v.TakeViewData(static_cast<TABLE_RASTERIZATOR::CTableViewPass*>(job.Get())->ViewData());
    });
    // The editors as the program makes them, handed to the view through its open views.
    const S_TABLEEDITORS editors = MakeToolEditors(catalog, &host, [this](QWidget*) { return doc.get(); });
    CTableViews views;
    views.SetEditors(&editors);
    view.SetTableViews(&views);

    // The view's column colours dialog, as the user opens it: a colour of the
    // column's own, then its rule written in the colour-rules editor.
    OnModal<CTableColumnsColor>([](CTableColumnsColor& colors) {
        colors.SetColor(1, true, kOwn);
        OnModal<CColorsEdit>([](CColorsEdit& edit) {
            edit.Editor()->setPlainText(QStringLiteral("choice({Mass} - 3,\n\"\", \"\", \"#FF0000\")"));
            edit.accept();
        });
        colors.EditRule(1, true);
        EXPECT_TRUE(colors.Error()->text().isEmpty()) << colors.Error()->text().toStdString();
        // An edit that does not compile is shown and leaves the rule.
        OnModal<CColorsEdit>([](CColorsEdit& edit) {
            edit.Editor()->setPlainText(QStringLiteral("choice({Mass} - 3)"));
            edit.accept();
        });
        colors.EditRule(1, true);
        EXPECT_FALSE(colors.Error()->text().isEmpty());
        // Cancel leaves it too.
        OnModal<CColorsEdit>([](CColorsEdit& edit) {
            edit.Editor()->setPlainText(QStringLiteral("\"#0000FF\""));
            edit.reject();
        });
        colors.EditRule(1, true);
        colors.accept();
    });
    view.Columns().EditColumnColors();
    std::map<std::u16string, COLORREF> byName;
    for (const TableRow& row : view.State().Rows()) byName[row->m_cells[0].m_text] = row->m_cells[1].m_textColor;
    const std::map<std::u16string, COLORREF> expected{
        {u"Alpha", kOwn}, {u"Beta", kOwn}, {u"Gamma", kRed}, {u"Delta", kOwn}, {u"Eps", kRed}};
    EXPECT_EQ(byName, expected);
}

}  // namespace
