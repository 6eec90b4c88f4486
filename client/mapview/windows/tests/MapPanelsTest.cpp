// The map window's tool panels, its notes and its kept state, on the sample
// turn: panels open from the strip's buttons and close on a click elsewhere,
// each panel works on the view, a display rule edited in the rules panel
// changes the next picture, notes are written, drawn, moved and deleted, and
// the view's state goes into the game's view-state record and back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#undef ZELK_TEST_DATA
#define ZELK_TEST_DATA ZELK_MAPVIEW_TEST_DATA
#include "client/document/DocumentRecords.h"
#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/MapGrid.h"
#include "client/mapview/windows/MapModel.h"
#include "client/mapview/windows/MapOptions.h"
#include "client/mapview/windows/MapSearch.h"
#include "client/mapview/windows/MapSnapshot.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/mapview/windows/tests/MapViewTestSupport.h"

namespace {

class MapPanelsTest : public CMapViewTest {
protected:
    void SetUp() override { ShowView(QSize(480, 420)); }

    QPoint StripButton(int i) {
        const S_STRIPBUTTON& b = view->Pointer().StripButtons()[size_t(i)];
        return QPoint(b.x + 7, view->MapRect().height() + b.y + 7);
    }
    void ClickStripButton(int i) {
        QTest::mouseMove(view.get(), StripButton(i));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, StripButton(i));
        QCoreApplication::processEvents();
        QTest::mouseMove(view.get(), At(60, 60));
    }
    QColor Pixel(float x, float y) { return view->grab().toImage().pixelColor(At(x, y)); }
    template <typename T>
    T* PanelAs() {
        return dynamic_cast<T*>(view->Panels().Panel());
    }
};

}  // namespace

TEST_F(MapPanelsTest, StripButtonsOpenTheirPanelsAboveThemAndAClickElsewhereClosesThem) {
    for (int i = 0; i < 5; ++i) {
        ClickStripButton(i);
        ASSERT_TRUE(WaitFor([&] { return view->Panels().PanelIndex() == i; })) << i;
        const QRect panel = view->Panels().Panel()->geometry();
        EXPECT_EQ(panel.bottom() + 1, view->MapRect().bottom() + 1) << i;
        EXPECT_EQ(view->Pointer().StripButtons()[size_t(i)].state, 2);
        // Another strip button closes this panel and opens its own.
    }
    ASSERT_EQ(view->Panels().PanelIndex(), 4);
    // A click on the map closes the panel and still selects the planet under it.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(100, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->Panels().Panel(), nullptr);
    EXPECT_EQ(view->Pointer().StripButtons()[4].state, 0);
    EXPECT_EQ(doc.source.selection.size(), 1u);
    // The search command opens the search panel; Escape in it closes it.
    ASSERT_TRUE(view->Commands().Execute(MAPCMD::FIND));
    ASSERT_EQ(view->Panels().PanelIndex(), 1);
    QTest::keyClick(view->Panels().Panel(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return view->Panels().Panel() == nullptr; }));
}

TEST_F(MapPanelsTest, TheSwitchesPanelSetsTheSharedBitsAndThePictureFollows) {
    ASSERT_TRUE(view->Panels().Open(0));
    auto* options = PanelAs<MapsMode::CMapOptions>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(MapsMode::MapOptionBoxes().size(), 16u);
    EXPECT_FALSE(options->Box(1014)->isChecked());
    options->Box(1014)->click();  // the grid
    EXPECT_TRUE(mode.Bit(0, MAPFLAGS::GRID));
    EXPECT_TRUE(view->Canvas().Settings().Bit(0, MAPFLAGS::GRID));
    options->Box(1010)->click();  // planet labels off; other bits of the byte stay
    EXPECT_EQ(int(mode.mapFlags[1].load()), 0x60);
    options->Box(1014)->click();
    EXPECT_FALSE(mode.Bit(0, MAPFLAGS::GRID));
}

TEST_F(MapPanelsTest, EnterSearchesOnceThenStepsToTheNextHit) {
    ASSERT_TRUE(view->Panels().Open(1));
    auto* search = PanelAs<MapsMode::CMapSearch>();
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search->Edit(), QStringLiteral("1"));
    QTest::keyClick(search->Edit(), Qt::Key_Return);
    ASSERT_GE(view->Store().Hits().size(), 2u);  // #1 and the numbers that begin with 1
    const auto first = doc.source.selection;
    ASSERT_EQ(first.size(), 1u);
    QTest::keyClick(search->Edit(), Qt::Key_Return);
    ASSERT_EQ(doc.source.selection.size(), 1u);
    EXPECT_NE(doc.source.selection.front(), first.front());
    EXPECT_EQ(view->Panels().PanelIndex(), 1);  // searching leaves the panel open
}

TEST_F(MapPanelsTest, TheBookmarksPanelShowsAPictureForEachBookmarkOrOnePlaceholder) {
    ASSERT_TRUE(view->Panels().Open(2));
    auto* marks = PanelAs<MapsMode::CMapSnapshot>();
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->Thumbnails().size(), 1u);
    EXPECT_EQ(marks->Thumbnails()[0].index, -1);
    EXPECT_FALSE(marks->Thumbnails()[0].snapshot.valid);
    // Beside the placeholder the panel says what it is for.
    EXPECT_FALSE(marks->Hint().isEmpty());
    EXPECT_EQ(marks->width(), 92 + MapsMode::CMapSnapshot::kHintWidth);
    EXPECT_EQ(marks->accessibleName(), view->Strip().ButtonName(2));
    EXPECT_FALSE(marks->LeftArrowActive());
    EXPECT_FALSE(marks->RightArrowActive());
    view->Panels().Close();

    std::array<S_SNAPSHOT, 10> stored{};
    stored[2] = S_SNAPSHOT{20, 30, 2.0f, true};
    stored[7] = S_SNAPSHOT{100, 100, 4.0f, true};
    view->Input().Bookmarks().SetSlots(stored);
    ASSERT_TRUE(view->Panels().Open(2));
    marks = PanelAs<MapsMode::CMapSnapshot>();
    ASSERT_EQ(marks->Thumbnails().size(), 2u);
    EXPECT_TRUE(marks->Hint().isEmpty());
    EXPECT_EQ(marks->Thumbnails()[0].index, 2);
    EXPECT_EQ(marks->Thumbnails()[1].index, 7);
    EXPECT_EQ(marks->Thumbnails()[1].image.size(), QSize(64, 64));
    // A click on the second picture takes the map to that bookmark.
    const QPoint second = MapsMode::CMapSnapshot::PictureAt(1) + QPoint(30, 30);
    QTest::mouseMove(marks, second);
    QTest::mouseClick(marks, Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(view->Viewport().Snapshot(), stored[7]);
    EXPECT_EQ(MapsMode::CMapSnapshot::WidthFor(6), 296);
}

TEST_F(MapPanelsTest, TheCirclesPanelAppliesANonNegativeRadiusAndSteps) {
    EXPECT_FLOAT_EQ(MapsMode::GridRadiusOfText(QStringLiteral("-3")), 0.0f);
    EXPECT_FLOAT_EQ(MapsMode::GridRadiusOfText(QStringLiteral("abc")), 0.0f);
    EXPECT_NEAR(MapsMode::GridSpinStep(QStringLiteral("2.00"), 1, true, true), 2.001f, 1e-6);
    EXPECT_NEAR(MapsMode::GridSpinStep(QStringLiteral("2.00"), -1, true, false), 1.99f, 1e-6);
    EXPECT_FLOAT_EQ(MapsMode::GridSpinStep(QStringLiteral("0.50"), -1, false, false), 0.0f);

    ASSERT_TRUE(view->Panels().Open(4));
    auto* grid = PanelAs<MapsMode::CMapGrid>();
    ASSERT_NE(grid, nullptr);
    grid->RadiusEdit()->setText(QStringLiteral("-4"));
    QTest::keyClick(grid->RadiusEdit(), Qt::Key_Return);
    EXPECT_EQ(grid->RadiusEdit()->text(), QStringLiteral("0.00"));
    EXPECT_FLOAT_EQ(view->Panels().CircleRadius(), 0.0f);
    grid->RadiusEdit()->setText(QStringLiteral("12.5"));
    grid->Switch()->click();
    EXPECT_TRUE(view->Panels().CirclesOn());
    EXPECT_FLOAT_EQ(view->Panels().CircleRadius(), 12.5f);
    grid->Spin(1, Qt::ControlModifier);
    EXPECT_EQ(grid->RadiusEdit()->text(), QStringLiteral("12.51"));
    EXPECT_NEAR(view->Panels().CircleRadius(), 12.51f, 1e-5);
}

TEST_F(MapPanelsTest, ARuleEditedInTheRulesPanelChangesTheNextPicture) {
    const QColor drawn = Pixel(10, 10);  // Zorgonia
    ASSERT_NE(drawn, view->Canvas().BackgroundColour());
    ASSERT_TRUE(view->Panels().Open(3));
    auto* rules = PanelAs<MapsMode::CMapModel>();
    ASSERT_NE(rules, nullptr);
    EXPECT_FALSE(rules->DeleteButton()->isEnabled());
    rules->NewButton()->click();
    EXPECT_EQ(rules->RuleList()->currentText(), QStringLiteral("Unnamed.0"));
    EXPECT_TRUE(rules->DeleteButton()->isEnabled());
    // Only the planets bigger than Zorgonia stay.
    rules->UseBox(::S_MAPRULE::FLAG_SHOWIF)->click();
    rules->Field(CMapRulesEditor::SHOW_IF)->setEditText(QStringLiteral("{Size} > 5000"));
    QTest::keyClick(rules->Field(CMapRulesEditor::SHOW_IF)->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(rules->Editor().History(CMapRulesEditor::SHOW_IF), QStringList{QStringLiteral("{Size} > 5000")});
    EXPECT_TRUE(view->Renderer().RuleBlock().IsRuleInForce());
    ASSERT_TRUE(WaitFor([&] { return Pixel(10, 10) != drawn; }));
    view->grab().toImage().save(QString::fromUtf8(ZELK_BINARY_DIR) + "/map_rule_hides.png");
    // Rule display off: the planet comes back.
    rules->RulesOnBox()->click();
    EXPECT_TRUE(WaitFor([&] { return Pixel(10, 10) == drawn; }));

    // A text that does not compile is kept in the rule, but nothing else changes.
    rules->RulesOnBox()->click();
    rules->Field(CMapRulesEditor::SHOW_IF)->setEditText(QStringLiteral("len(1, 2) > 0"));
    EXPECT_FALSE(rules->Apply());
    EXPECT_EQ(view->Renderer().RuleBlock().CopyRule(u"Unnamed.0").showIf, u"len(1, 2) > 0");
    EXPECT_EQ(rules->Editor().History(CMapRulesEditor::SHOW_IF).size(), 1);
    // Another rule's name is refused by apply.
    rules->NewButton()->click();
    rules->RuleList()->setEditText(QStringLiteral("unnamed.0"));
    EXPECT_FALSE(rules->Apply());
    EXPECT_EQ(view->Renderer().RuleBlock().Rules().size(), 2u);
}

TEST_F(MapPanelsTest, NotesAreWrittenDrawnMovedAndDeletedOnTheMap) {
    view->Commands().Execute(MAPCMD::NOTE_EDITING);
    ASSERT_EQ(view->Notes().Editing(), 1);
    EXPECT_TRUE(view->Commands().Execute(MAPCMD::NOTE_TEXT_TOOL));
    ASSERT_EQ(view->Notes().Tool().Tool(), CMapNotesTool::TEXT);
    // A click on empty map writes a new note there; the editor opens on it.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(60, 150));
    ASSERT_NE(view->Notes().Editor(), nullptr);
    ASSERT_EQ(doc.Notes().size(), 1u);
    QTest::keyClicks(view->Notes().Editor(), QStringLiteral("Rally here"));
    const int W = QFontMetrics(view->Notes().Editor()->font()).horizontalAdvance(u'W');
    EXPECT_EQ(view->Notes().Editor()->width(), view->Notes().Editor()->NeededSize().width());
    EXPECT_GE(view->Notes().Editor()->width(), 40 + W + 4);
    // Escape ends the editor and keeps what was typed.
    QTest::keyClick(view->Notes().Editor(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return view->Notes().Editor() == nullptr; }));
    auto notes = doc.Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, u"Rally here");
    EXPECT_EQ(notes[0].flags & 1, 0);
    ASSERT_TRUE(WaitFor([&] {
        for (size_t i = 0; i < view->Store().Count(); ++i)
            if (view->Store().Record(int(i)).kind == MAPOBJ_NOTE) return true;
        return false;
    }));

    // An arrow across the seam is kept the short way.
    view->Commands().Execute(MAPCMD::NOTE_ARROW_TOOL);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, At(195, 40));
    QTest::mouseMove(view.get(), At(5, 40));
    EXPECT_EQ(view->Notes().Tool().Gesture(), CMapNotesTool::DRAW_ARROW);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, At(5, 40));
    notes = doc.Notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].kind, 2);
    EXPECT_NEAR(notes[1].x, -5.0f, 0.6f);
    EXPECT_NEAR(notes[1].width, 10.0f, 1.2f);

    // The select tool: a click chooses the text note, a drag moves it.
    view->Commands().Execute(MAPCMD::NOTE_TEXT_TOOL);
    view->Commands().Execute(MAPCMD::NOTE_TEXT_TOOL);
    ASSERT_EQ(view->Notes().Tool().Tool(), CMapNotesTool::SELECT);
    ASSERT_TRUE(WaitForCurrentPicture());
    const QPoint onNote = At(61, 149.6f);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, onNote);
    ASSERT_EQ(view->Notes().Tool().Gesture(), CMapNotesTool::MOVE);
    const double scale = view->Viewport().Snapshot().scale;
    QTest::mouseMove(view.get(), onNote + QPoint(int(10 * scale), 0));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, onNote + QPoint(int(10 * scale), 0));
    notes = doc.Notes();
    EXPECT_NEAR(notes[0].x, 70.0f, 0.6f);
    EXPECT_NEAR(notes[0].y, 150.0f, 0.6f);
    // Delete removes the chosen note only.
    ASSERT_TRUE(WaitFor([&] {
        std::set<int> flagged;
        view->Store().CollectFlagged(flagged);
        return !flagged.empty();
    }));
    QTest::keyClick(view.get(), Qt::Key_Delete);
    notes = doc.Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, 2);
    // With note editing on, a click never selects a planet.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, At(100, 100));
    EXPECT_TRUE(doc.source.selection.empty());
}

TEST_F(MapPanelsTest, TheViewsStateGoesIntoTheGamesRecordAndBack) {
    view->Viewport().Snapshot() = S_SNAPSHOT{33.5f, 12.25f, 1.75f, false};
    view->Panels().SetCircles(7.5f, true);
    std::array<S_SNAPSHOT, 10> stored{};
    stored[3] = S_SNAPSHOT{1, 2, 3, true};
    view->Input().Bookmarks().SetSlots(stored);
    view->Commands().Execute(MAPCMD::OBJECTS_GROW);
    {
        CMapRulesEditor editor(view->Renderer().Catalog(), view->Renderer().RuleBlock());
        editor.NewRule();
        editor.Change([](::S_MAPRULE& r) { r.hotKey = 0x0231; });
    }
    DOCRECORDS::S_VIEWSTATE state;
    view->SaveState(state);
    EXPECT_EQ(state.kind, 1);
    // Through the game file's form.
    CMemStream stream;
    {
        CArchive out(stream, CArchive::store);
        state.Serialize(out);
    }
    DOCRECORDS::S_VIEWSTATE read;
    {
        CMemStream in(stream.Bytes());
        CArchive ar(in, CArchive::load);
        read.Serialize(ar);
    }
    CTestMapDocument other;
    other.source.registry = game.Registry();
    other.source.key = game.Key();
    CZELKView reopened(catalog, other, mode, nullptr, nullptr, false);
    reopened.RestoreState(read);
    EXPECT_EQ(reopened.Viewport().Snapshot(), (S_SNAPSHOT{33.5f, 12.25f, 1.75f, false}));
    EXPECT_FLOAT_EQ(reopened.Panels().CircleRadius(), 7.5f);
    EXPECT_TRUE(reopened.Panels().CirclesOn());
    EXPECT_EQ(reopened.Input().Bookmarks().Slots()[3], stored[3]);
    EXPECT_FALSE(reopened.Input().Bookmarks().Slots()[4].valid);
    EXPECT_FLOAT_EQ(reopened.Canvas().ObjectsFactor(), view->Canvas().ObjectsFactor());
    EXPECT_EQ(reopened.Renderer().RuleBlock().CurrentName(), u"Unnamed.0");
    EXPECT_TRUE(reopened.Renderer().RuleBlock().IsOn());
    EXPECT_EQ(reopened.Renderer().RuleBlock().CopyRule(u"Unnamed.0").hotKey, 0x0231);

    // A game that kept nothing for the map gives the defaults of a new one.
    reopened.RestoreState(DOCRECORDS::S_VIEWSTATE{});
    EXPECT_FALSE(reopened.Input().Bookmarks().Slots()[3].valid);
    EXPECT_FALSE(reopened.Panels().CirclesOn());
    EXPECT_TRUE(reopened.Renderer().RuleBlock().Rules().empty());
    EXPECT_FLOAT_EQ(reopened.Canvas().ObjectsFactor(), CMapCanvas::kInitialObjectsFactor);
}
