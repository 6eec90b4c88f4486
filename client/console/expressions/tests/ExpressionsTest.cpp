// The expression editor over a real game document holding the sample turn.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTreeWidget>

#include "client/console/expressions/ExpressionsEdit.h"
#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// Written as plain numbers, so that a changed view id constant shows up as a failing test.
constexpr int32_t kPlanets = 40043, kRaces = 40060, kShipTypes = 40129, kSciences = 40128;

// Gives each test a new document holding turn 12, a key for the race Zorgons and a two-column
// header for the planets view. No object is selected, so a test that needs a selection makes one
// before it builds its helper.
class ExpressionsTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        // The race named here is the one in key below, whose name the helper uses to find the
        // player's own objects.
        host.m_NewGameAnswer = S_NEWGAME{0, u"Expr", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        // The turn number has to equal the one in key, or the helpers would not find the database.
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        // Sets the key alone, with no object, so the helper's race is known while its copied
        // selection is empty.
        doc->Selection().SetKey(key);
        // The planets' column set: the owner (a string id the planet rows fill) and one more.
        CStringTable::Set(40010, QStringLiteral("Owner"));
        // Both texts are set before the header is built from their ids; they become the field
        // names "{Owner}" and "{Spare}".
        CStringTable::Set(49999, QStringLiteral("Spare"));
        CTableHeader header;
        header.SetColumn(0, S_BUILTINCOLUMN{40010, 0, 0, 0, 0, 0, 40});
        header.SetColumn(1, S_BUILTINCOLUMN{49999, 0, 0, 0, 0, 0, 40});
        catalog.SetHeader(kPlanets, header);
    }
    // Releases the document while the host and the catalog it reads still exist.
    void TearDown() override { doc.reset(); }

    // Converts to std::string, which gtest prints as readable text when a comparison fails.
    static std::vector<std::string> Texts(const std::vector<QString>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.toStdString());
        return out;
    }

    const S_GAMEKEY key{12, 0, u"Zorgons"};
    QTemporaryDir dir;
    // Declared after dir, whose path it takes, and before catalog, which refers into it: members
    // are initialised in the order of declaration.
    CFakeHost host{dir.path()};
    // The host's catalog, which the game's document and the test's windows read.
    CTableCatalog& catalog = host.m_Catalog;
    std::unique_ptr<CZELKDoc> doc;
};

}  // namespace

// Covers every kind at least once. Two ids give 0: the unknown 12345, and 40457, which is not
// among the mapped views. Bombings are 12, not the next number after routes.
TEST(ExpressionsHelper, KindsOfViews) {
    struct Case {
        int32_t view;
        int kind;
    };
    for (const Case& c :
         {Case{40043, 1}, Case{40280, 1}, Case{40125, 2}, Case{40455, 3}, Case{40128, 4}, Case{40425, 5},
          Case{40426, 6}, Case{40427, 7}, Case{40429, 8}, Case{40127, 12}, Case{40457, 0}, Case{12345, 0}})
        EXPECT_EQ(CExpressionsHelper::ObjectKind(c.view), c.kind) << c.view;
}

// The same variable goes through all the calls, so the -1 expected for ship types also shows that
// the index left by the races call is reset.
TEST_F(ExpressionsTest, ObjectListsOfEachKind) {
    int selected = -1;
    const auto planets = Texts(CExpressionsHelper(catalog, doc.get(), kPlanets).FillObjectList(selected));
    EXPECT_NE(std::find(planets.begin(), planets.end(), "Zorgonia"), planets.end());
    EXPECT_EQ(selected, -1);  // nothing selected in the document
    const auto races = Texts(CExpressionsHelper(catalog, doc.get(), kRaces).FillObjectList(selected));
    // The race in the key is preselected without any selection in the document.
    ASSERT_GE(selected, 0);
    EXPECT_EQ(races[size_t(selected)], "Zorgons");
    EXPECT_NE(std::find(races.begin(), races.end(), "Krell"), races.end());
    const auto types = Texts(CExpressionsHelper(catalog, doc.get(), kShipTypes).FillObjectList(selected));
    EXPECT_EQ(selected, -1);
    EXPECT_NE(std::find(types.begin(), types.end(), "Cruiser"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "Fighter"), types.end());  // another race's type
    const auto sciences = Texts(CExpressionsHelper(catalog, doc.get(), kSciences).FillObjectList(selected));
    EXPECT_NE(std::find(sciences.begin(), sciences.end(), "Drive"), sciences.end());
}

// Follows one planet from the document's selection through the object list and the fields to an
// evaluated value, then changes the pick.
TEST_F(ExpressionsTest, TheSelectedPlanetIsPickedAndItsFieldsShown) {
    S_STORAGELINK zorgonia;
    {
        AUTO::CSmartPtr<CGameDB> db = doc->GameData().Registry()->Find(key);
        // The block ends the lock before the helper is used, since its methods take the lock
        // themselves.
        CObjectLock<CGameDB> lock(db.Get());
        zorgonia = db->FindPlanet(u"Zorgonia");
    }
    // Has to come before the helper is built, because the constructor copies the selection.
    ASSERT_TRUE(doc->Selection().SelectOne(zorgonia, key));
    CExpressionsHelper helper(catalog, doc.get(), kPlanets);
    int selected = -1;
    const auto planets = helper.FillObjectList(selected);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(planets[size_t(selected)], QStringLiteral("Zorgonia"));
    std::vector<CExpressionsHelper::S_FIELDROW> rows;
    ASSERT_TRUE(helper.FillFieldList(rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QStringLiteral("{Owner}"));
    EXPECT_EQ(rows[0].value, QStringLiteral("Zorgons"));
    EXPECT_EQ(rows[1].name, QStringLiteral("{Spare}"));
    // Uses the row stored by FillFieldList above: the owner "Zorgons" cut to four characters is
    // "Zorg".
    EXPECT_EQ(helper.EvaluateText(QStringLiteral("left({Owner}, 4)")), QStringLiteral("Zorg"));
    // Picking another planet shows its fields.
    helper.OnObjectChanged(-1, QStringLiteral("Krellhome"));
    // Index -1 did not matter in the pick above, as planets are found by name. The fields must be
    // filled again before the new planet shows.
    ASSERT_TRUE(helper.FillFieldList(rows));
    EXPECT_NE(rows[0].value, QStringLiteral("Zorgons"));
}

// Checks the layout of every group entry, and that a pick goes by the number in its text and not
// by the index passed with it.
TEST_F(ExpressionsTest, GroupsAreListedWithTheirFiguresAndPickedByNumber) {
    CStringTable::Set(49998, QStringLiteral("Anything"));
    CTableHeader header;
    header.SetColumn(0, S_BUILTINCOLUMN{49998, 0, 0, 0, 0, 0, 40});
    {
        // SetUp gives only the planets view a header, so this view gets its own, entered directly
        // under the lock of the header map.
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[40000] = header;
    }
    CExpressionsHelper helper(catalog, doc.get(), 40000);
    int selected = -1;
    const auto groups = helper.FillObjectList(selected);
    ASSERT_FALSE(groups.empty());
    for (const auto& g : groups)
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d+: \\S+\\(\\d+\\) D=[0-9.]+:[0-9.]+ W=[0-9.]+:[0-9.]+ A=\\d+ "
                                              "S=[0-9.]+:[0-9.]+ C=[0-9.]+:[0-9.]+$"))
                .match(g)
                .hasMatch())
            << g.toStdString();
    std::vector<CExpressionsHelper::S_FIELDROW> rows;
    // Before a pick the row is empty; a number that is not listed picks nothing.
    helper.OnObjectChanged(0, QStringLiteral("9999: none"));
    // 9999 is not in the map, so no group is picked, yet the call succeeds: the single column
    // gives one row.
    ASSERT_TRUE(helper.FillFieldList(rows));
    EXPECT_EQ(rows.size(), 1u);
    helper.OnObjectChanged(0, groups.front());
    ASSERT_TRUE(helper.FillFieldList(rows));
    EXPECT_EQ(rows[0].name, QStringLiteral("{Anything}"));
}

TEST_F(ExpressionsTest, IncomingGroupsAndBombingsAreListed) {
    int selected = -1;
    const auto incoming = CExpressionsHelper(catalog, doc.get(), 40001).FillObjectList(selected);
    ASSERT_FALSE(incoming.empty());
    // The origin may be empty here, while the destination must have a name.
    for (const QString& entry : incoming)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S+/\\S* Mass:[0-9.]+  R:[0-9.]+  S:[0-9.]+$"))
                        .match(entry)
                        .hasMatch())
            << entry.toStdString();
    // Destination first, then the origin (a planet the turn does not know has no name).
    EXPECT_EQ(incoming.front(), QStringLiteral("Zorgonia/Krellhome Mass:45.00  R:30.00  S:10.00"));
    const auto bombings = CExpressionsHelper(catalog, doc.get(), 40127).FillObjectList(selected);
    ASSERT_FALSE(bombings.empty());
    for (const QString& entry : bombings)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S+ \\([0-9.]+\\) Pln: \\S+/\\S+$")).match(entry).hasMatch())
            << entry.toStdString();
}

// Checks that a planet gives a single entry even if it has several routes, and that the entry
// holds a start, a kind and a destination.
TEST_F(ExpressionsTest, RoutesAreListedOncePerPlanetCapitalFirst) {
    int selected = -1;
    CExpressionsHelper helper(catalog, doc.get(), 40130);
    const auto routes = helper.FillObjectList(selected);
    ASSERT_FALSE(routes.empty());
    QStringList planets;
    for (const QString& entry : routes) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S+ (CAP|COL|MAT|EMPTY) \\S+$")).match(entry).hasMatch())
            << entry.toStdString();
        planets << entry.section(u' ', 0, 0);
    }
    // removeDuplicates returns how many entries it took out, so 0 means that no planet was listed
    // twice.
    EXPECT_EQ(planets.removeDuplicates(), 0);
    std::vector<CExpressionsHelper::S_FIELDROW> rows;
    helper.OnObjectChanged(0, routes.front());
    // Shows that the database was found and the view is handled; the result would be true without
    // a filled row too, so the cell values are not covered here.
    EXPECT_TRUE(helper.FillFieldList(rows));
}

// Uses a null document and a view id without a kind, the least a helper can be given.
TEST_F(ExpressionsTest, WithoutADatabaseTheListsStayEmptyButHelpIsFilled) {
    CExpressionsHelper helper(catalog, nullptr, 12345);
    // Starts at 0 so that the -1 below can only come from the call.
    int selected = 0;
    EXPECT_TRUE(helper.FillObjectList(selected).empty());
    EXPECT_EQ(selected, -1);
    // The row put in beforehand shows that a false result leaves the caller's list alone.
    std::vector<CExpressionsHelper::S_FIELDROW> rows{{QStringLiteral("kept"), {}}};
    EXPECT_FALSE(helper.FillFieldList(rows));
    EXPECT_EQ(rows.size(), 1u);
    const auto help = helper.FillHelpList();
    auto has = [&](const QString& name) {
        return std::any_of(help.begin(), help.end(), [&](const auto& r) { return r.name == name; });
    };
    // Functions carry one comma less than their arguments.
    EXPECT_TRUE(has(QStringLiteral("abs()")));
    EXPECT_TRUE(has(QStringLiteral("left(,)")));
    EXPECT_TRUE(has(QStringLiteral("getconsolewidth()")));
    // Arithmetic needs neither a game nor a row. The second text lacks its closing bracket, does
    // not compile and so gives an empty string.
    EXPECT_EQ(helper.EvaluateText(QStringLiteral("2 * (3 + 4)")), QStringLiteral("14"));
    EXPECT_EQ(helper.EvaluateText(QStringLiteral("2 * (3 +")), QString());
}

TEST_F(ExpressionsTest, HelpListsTheGamesVariables) {
    const auto help = CExpressionsHelper(catalog, doc.get(), kPlanets).FillHelpList();
    auto row =
        std::find_if(help.begin(), help.end(), [](const auto& r) { return r.name == QStringLiteral("racename"); });
    // Checks that the name is listed, not which value it has.
    ASSERT_NE(row, help.end());
}

// Calls Tick directly instead of waiting for the timer. The counts are exact because no event loop
// runs between the calls; one that did could let the timer add ticks of its own.
TEST_F(ExpressionsTest, DialogEvaluatesAfterTypingStopsAndReturnsOneLine) {
    CExpressionsEdit dialog(catalog, QStringLiteral("1 +\n2"), doc.get(), kPlanets);
    dialog.show();
    // Opening evaluates at the first tick.
    dialog.Tick();
    EXPECT_EQ(dialog.Result(), QStringLiteral("3"));
    dialog.Editor()->selectAll();
    // Replacing the text sets the countdown to 4. The line break inside the call tests both the
    // joined text and the mapping of the colours.
    dialog.Editor()->insertPlainText(QStringLiteral("left(\"abc\",\r\n2)"));
    // Typing waits four ticks: three ticks later nothing changed yet.
    for (int i = 0; i < 3; ++i) dialog.Tick();
    EXPECT_EQ(dialog.Result(), QStringLiteral("3"));
    dialog.Tick();
    EXPECT_EQ(dialog.Result(), QStringLiteral("ab"));
    EXPECT_EQ(dialog.Expression(), QStringLiteral("left(\"abc\",2)"));
    // Function names are coloured dark blue, string literals green, the rest black.
    auto colourAt = [&](int position) {
        QTextCursor cursor(dialog.Editor()->document());
        // A cursor reports the format of the character before it, hence the + 1.
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    };
    // Offset 0 is the l of left and 6 the a inside the quotes. Offset 12 is the 2 after the line
    // break, which is character 11 of the one-line text, so this also checks the step over the
    // break.
    EXPECT_EQ(colourAt(0), QColor(0, 0, 128));
    EXPECT_EQ(colourAt(6), QColor(0, 128, 0));
    EXPECT_EQ(colourAt(12), QColor(Qt::black));
    // Picking an object evaluates on the next tick.
    dialog.Editor()->selectAll();
    // Starts a count of 4, which the pick below cuts to 1, so that a single tick is enough.
    dialog.Editor()->insertPlainText(QStringLiteral("{Owner}"));
    ASSERT_GT(dialog.Objects()->count(), 0);
    const auto found = dialog.Objects()->findItems(QStringLiteral("Zorgonia"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // Emits the row change only if the row really changes; it does here, as nothing was
    // preselected.
    dialog.Objects()->setCurrentItem(found.first());
    dialog.Tick();
    EXPECT_EQ(dialog.Result(), QStringLiteral("Zorgons"));
    // One row for each column of the header made in SetUp.
    EXPECT_EQ(dialog.Fields()->topLevelItemCount(), 2);
    EXPECT_GT(dialog.Help()->topLevelItemCount(), 20);
    // A dragged row carries its first column as text, which the editor takes at the drop point.
    std::unique_ptr<QMimeData> dragged(dialog.Fields()->model()->mimeData({dialog.Fields()->model()->index(0, 1)}));
    // The index above names column 1, yet the text is that of column 0. The caller owns the data,
    // hence the unique_ptr.
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->text(), QStringLiteral("{Owner}"));
    std::unique_ptr<QMimeData> function(dialog.Help()->model()->mimeData({dialog.Help()->model()->index(
        dialog.Help()->indexOfTopLevelItem(
            dialog.Help()->findItems(QStringLiteral("left(,)"), Qt::MatchExactly).value(0)),
        0)}));
    // Also fails if the function is not in the list, as the index is then invalid and yields no
    // data.
    ASSERT_TRUE(function);
    EXPECT_EQ(function->text(), QStringLiteral("left(,)"));
    GrabToPng(dialog, QStringLiteral("expressions_edit"));
}
