/*
 * Imports a sample turn report into a temporary turn database and checks that its stored battles
 * can be loaded, shown and played back. The fixture's SetUp does the import and collects links to
 * the two battles. Request() pairs such a link with the database key, and the tests hand the pair
 * to the loader or to the view. The view loads and plays in its own time, so its test waits on
 * signals and state instead of reading results straight after a call.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>

#include "client/foundation/FontsAndColors.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/simulator/tests/SimulatorTestSupport.h"
#include "client/simulator/windows/BattleView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "client/widgets/ToolTip2.h"
#include "client/widgets/tests/TestApp.h"
#include "testsupport/Wait.h"

namespace {

// Read in binary mode, so the line ends reach the parser as they are stored. A file that cannot be
// opened gives an empty string, which SetUp checks before it imports.
std::string SampleReport() {
    const QString path = QStringLiteral(ZELK_SOURCE_DIR "/client/turndata/report/tests/data/zorgons_t12.rep");
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A turn database of the parser's sample report (two battles) in a temporary folder.
class SampleBattles : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir.isValid());
        registry.Attach(new CGameDBRegistry(dir.path()));
        // The revision is known only once the database is created, and the key needs it, so Create
        // comes before the key and the key before Find.
        const uint16_t revision = registry->Create(u"Zorgons", 12, 0xFFFF);
        key = S_GAMEKEY(12, revision, u"Zorgons");
        AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
        ASSERT_TRUE(db);
        const std::string text = SampleReport();
        ASSERT_FALSE(text.empty());
        QString error;
        ASSERT_TRUE(ImportReport(*db, text, &error)) << error.toStdString();
        UpdateDerivedValues(*db);
        // Import and derived values are finished before the lock is taken; it then covers the
        // reading of the battle rows until SetUp ends.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        S_STORAGEITERATOR it = reader.GetFirstBattle();
        CTurnRows rows(*db);
        CTableHeader header;
        header.SetColumn(0, S_BUILTINCOLUMN{40011, 0, 0, 0, 0, 0, 50});
        header.Rebuild();
        // Each pass starts from a fresh CTableItem, so nothing of the previous row carries over.
        // Only the row's S_STORAGELINK part is kept, which is what a request needs.
        for (CTableItem row; rows.GetNextBattleRow(it, row, header); row = CTableItem())
            battles.push_back(static_cast<const S_STORAGELINK&>(row));
        ASSERT_EQ(battles.size(), 2u);
    }

    S_BATTLEREQUEST Request(size_t i) const { return {key, battles.at(i)}; }

    QTemporaryDir dir;
    AUTO::CSmartPtr<CGameDBRegistry> registry;
    S_GAMEKEY key;
    std::vector<S_STORAGELINK> battles;
};

}  // namespace

TEST_F(SampleBattles, LoaderTurnsAStoredBattleIntoSidesAndShots) {
    S_BATTLEDATA data;
    data.request = Request(0);
    ASSERT_TRUE(LoadBattleData(*registry, data));
    ASSERT_EQ(data.sides.size(), 2u);
    const S_VIEWERGROUP& cruiser = data.sides[0].groups.at(0);
    EXPECT_EQ(cruiser.typeName, u"Cruiser");
    EXPECT_EQ(cruiser.race, u"Zorgons");
    EXPECT_EQ(cruiser.initialShips, 5);
    EXPECT_EQ(cruiser.currentShips, 5);
    EXPECT_GT(cruiser.largestMass, 0);
    EXPECT_EQ(data.shots.size(), 5u);

    // A battle link of page -1 gives an empty battle; a key without a database changes nothing.
    data.request.battle = S_STORAGELINK();
    // The data still holds the first battle's sides and shots at this point, so the empty lists
    // show that a load replaces old contents.
    ASSERT_TRUE(LoadBattleData(*registry, data));
    EXPECT_TRUE(data.sides.empty());
    EXPECT_TRUE(data.shots.empty());
    data = {};
    data.request = Request(0);
    data.request.key.turn = 99;
    // One blank side serves as a marker: if it is still there after the refused load, the data was
    // left alone.
    data.sides.resize(1);
    EXPECT_FALSE(LoadBattleData(*registry, data));
    EXPECT_EQ(data.sides.size(), 1u);
}

TEST_F(SampleBattles, ViewLoadsInTheBackgroundPlaysAndDraws) {
    AUTO::CSmartPtr<CGameDBRegistry> shared = registry;
    CBattleView view(
        [shared] { return shared; },
        [](const std::u16string& race) { return race == u"Zorgons" ? QColor(40, 160, 255) : QColor(230, 80, 60); });
    view.resize(900, 420);
    view.show();
    QStringList progress;
    bool pressed = false;
    int shown = 0;
    QObject::connect(&view, &CBattleView::progressChanged, [&](const QString& t) { progress << t; });
    QObject::connect(&view, &CBattleView::playButtonPressed, [&](bool p) { pressed = p; });
    QObject::connect(&view, &CBattleView::battleShown, [&] { ++shown; });
    view.SelectBattle(Request(0));
    ASSERT_TRUE(WaitUntil([&] { return shown == 1; }));
    // The total of 5 is the number of shots the loader found in this battle.
    EXPECT_EQ(progress.value(0), "0/5");
    EXPECT_GT(view.Core().Scale(), 0);
    EXPECT_EQ(view.Core().Places().size(), 2u);

    // The picture under the mouse is told of in the view's own tip, which leaves with the mouse.
    auto* tip = view.findChild<CToolTip2*>();
    ASSERT_NE(tip, nullptr);
    bool over = false;
    // Where the pictures lie depends on the layout, so the mouse walks a grid of 8 pixel steps
    // until the tip appears. A picture has to be at least about that large to be hit.
    for (int y = 4; y < view.height() && !over; y += 8)
        for (int x = 4; x < view.width() && !over; x += 8) {
            QTest::mouseMove(&view, QPoint(x, y));
            over = tip->IsShown();
        }
    EXPECT_TRUE(over);
    EXPECT_FALSE(tip->Text().isEmpty());
    QTest::mouseMove(&view, QPoint(1, 1));
    EXPECT_FALSE(tip->IsShown());

    view.Playback(CBattleView::PlayStop);
    EXPECT_TRUE(pressed);
    // Playback goes on by itself after the command, so the salvo and later the end of play are
    // waited for.
    ASSERT_TRUE(WaitUntil([&] { return view.Core().SalvoShown(); }));
    view.grab().save(QStringLiteral(ZELK_BINARY_DIR "/battle_view_salvo.png"));
    ASSERT_TRUE(WaitUntil([&] { return !view.Core().IsPlaying(); }));
    // The play button comes up again through the signal although nobody pressed stop.
    EXPECT_FALSE(pressed);
    EXPECT_EQ(view.Core().Sides()[0].groups[0].currentShips, 4);  // as the report says: 4 of 5 left

    view.Playback(CBattleView::Rewind);
    // Rewinding has to give back the ship lost during play, from 4 to 5.
    EXPECT_EQ(view.Core().Sides()[0].groups[0].currentShips, 5);
    view.Playback(CBattleView::SingleStep);
    EXPECT_TRUE(view.Core().SalvoShown());
    EXPECT_TRUE(WaitUntil([&] { return !view.Core().SalvoShown(); }));  // hidden again after a second

    view.Playback(CBattleView::ToEnd);
    view.grab().save(QStringLiteral(ZELK_BINARY_DIR "/battle_view_end.png"));

    // Keys: Space plays and stops, Enter steps, Escape asks the frame to close.
    int closeAsked = 0;
    QObject::connect(&view, &CBattleView::closeRequested, [&] { ++closeAsked; });
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_TRUE(WaitUntil([&] { return view.Core().IsPlaying(); }));
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_TRUE(WaitUntil([&] { return !view.Core().IsPlaying(); }));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(closeAsked, 1);

    // The groups table's marks reach the groups of the battle shown, not of another.
    const S_STORAGELINK cruiser = view.Core().Sides()[0].groups[0].shipTypeLink;
    // The right ship type but the wrong battle: the request is compared first, so the group stays
    // unmarked. The same link with the shown battle's request then marks it.
    view.MarkGroups({key, battles[1]}, {cruiser});
    EXPECT_FALSE(view.Core().Sides()[0].groups[0].marked);
    view.MarkGroups(Request(0), {cruiser});
    EXPECT_TRUE(view.Core().Sides()[0].groups[0].marked);

    // A battle of a turn that is not open keeps the battle shown.
    view.SelectBattle({S_GAMEKEY(40, 0, u"Zorgons"), battles[1]});
    view.SelectBattle(Request(1));
    ASSERT_TRUE(WaitUntil([&] { return shown == 2; }));
    EXPECT_EQ(view.Core().Request().battle, battles[1]);

    // Narrow views draw nothing but the background.
    view.resize(110, 200);
    QTest::qWait(20);
    // A negative scale is how the core tells that there is no room to draw. The short wait before
    // it lets the resize take effect.
    EXPECT_LT(view.Core().Scale(), 0);
}
