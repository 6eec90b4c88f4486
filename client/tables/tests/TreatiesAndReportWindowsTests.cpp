// The windows of the routes, bombings, damages, teams, broadcasts and
// treaties tables, offscreen, filled through the fill cycle's hand-overs as
// the document's worker fills them: the commands reached from them, routes dragged onto a map, the
// broadcasts text scrolled by keys, the treaty dialog, and pictures of each.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "client/foundation/StringTable.h"
#include "client/tables/TablesContainer.h"
#include "client/tables/sections/BombingsView.h"
#include "client/tables/sections/BroadcastsView.h"
#include "client/tables/sections/DamagesView.h"
#include "client/tables/sections/RoutesView.h"
#include "client/tables/sections/TeamsView.h"
#include "client/tables/sections/TreatiesView.h"
#include "client/tables/tests/RoutesTestSupport.h"
#include "client/widgets/ChildFrame.h"

using namespace tablestest;

namespace {

// The base class supplies the document, the catalog, the registry and the game key. A test here
// builds a view on them, calls Refill to give it content, then drives it by direct calls, keys or
// mouse events.
class ReportWindowsTest : public ReportDocumentTest {
protected:
    // The application object has to exist before a QWidget is created, so it comes ahead of
    // everything else.
    void SetUp() override {
        EnsureApplication();
        ReportDocumentTest::SetUp();
        // Besides column captions the list holds two message formats that tests compare in full:
        // 40173 becomes "Cancel 2 route(s)?" for two marks, and 40044 takes a caption and the ends
        // of a turn range.
        static const std::pair<int, const char*> kTexts[] = {
            {40002, "Source"},
            {40021, "Planet"},
            {40025, "Range"},
            {40069, "#"},
            {40070, "#"},
            {40142, "Type"},
            {40173, "Cancel %d route(s)?"},
            {40132, "Attacker"},
            {40133, "Owner"},
            {40134, "Planet"},
            {40135, "#"},
            {40048, "Population"},
            {40049, "Industry"},
            {40051, "Production"},
            {40053, "Capital"},
            {40054, "Materials"},
            {40055, "Colonists"},
            {40023, "Attack"},
            {40034, "Status"},
            {40012, "Name"},
            {40007, "Num"},
            {40014, "Drive"},
            {40015, "Weapons"},
            {40016, "Shields"},
            {40017, "Cargo"},
            {40061, "Planets"},
            {40062, "Votes"},
            {40256, "From turn"},
            {40187, "Turn"},
            {40257, "From race"},
            {40258, "To race"},
            {40259, "Created"},
            {40260, "Signed"},
            {40261, "Closed"},
            {40141, "Description"},
            {194, "Cancel routes"},
            {32904, "New treaty..."},
            {32911, "Edit..."},
            {32905, "Delete"},
            {32910, "Sign"},
            {32907, "Break"},
            {32908, "Close"},
            {40044, "%s: enter a number from %d to %d."},
        };
        for (auto [id, text] : kTexts) CStringTable::Set(id, QString::fromLatin1(text));
        // The views put their default columns in place with these captions.
        CObjectLock lock(&catalog.headers);
        // Headers already in the catalog are dropped after the captions are set and before a test
        // builds its view, so the view installs fresh ones.
        for (int32_t table : {40130, 40127, 40467, 40143, 40263}) catalog.headers.Value().erase(table);
    }

    // The fill cycle for one view: its refill, then its view pass.
    template <typename View>
    void Refill(View& view) {
        Refill(view, key);
    }
    template <typename View>
    void Refill(View& view, const S_GAMEKEY& forKey) {
        AUTO::CSmartPtr<CTableTask> task;
        // Views with a State() make their own fill task. The broadcasts view has none, so its task
        // is made here. The choice falls at compile time for each view type, and the other branch
        // is discarded.
        if constexpr (requires { view.State(); })
            task = view.State().MakeFillContext();
        else
            task.Attach(new CBroadcastsTask(0));
        S_REFRESHCONTEXT params;
        params.key = forKey;
        params.gameData = registry;
        params.abort = &abort;
        task->Run(params, &doc->Script());
        // The task's result must be in the view before MakeViewPass, because the view pass works
        // on the rows handed over here. Both Run calls are made directly, so no worker has to be
        // waited for.
        view.TakeTaskOutput(task);
        if constexpr (requires { view.State(); }) {
            auto job = view.State().MakeViewPass();
            job->Run(registry, &abort, &doc->Script());
            view.TakeReloadOutput(job);
        }
    }

    // Saves a picture of the window for a look by eye.
    static void Grab(QWidget& w, const char* name) {
        QDir().mkpath(QStringLiteral(ZELK_BINARY_DIR "/pictures"));
        EXPECT_TRUE(w.grab().save(QStringLiteral(ZELK_BINARY_DIR "/pictures/") + QLatin1String(name)));
    }
};

// One question covers both marked routes, with the number of marks in its text, and a Yes leads to
// one order line for each route.
TEST_F(ReportWindowsTest, RoutesViewCancelsTwoMarkedRoutesAfterOneQuestion) {
    CRoutesView view(catalog, doc.get());
    view.resize(520, 200);
    Refill(view);
    ASSERT_EQ(view.State().Rows().size(), 4u);
    EXPECT_FALSE(view.CanCancelRoutes());
    view.State().SetMark(0, true);
    view.State().SetMark(3, true);
    EXPECT_TRUE(view.CanCancelRoutes());
    int asked = 0;
    view.SetQuestion([&](int id, const QString& text) {
        ++asked;
        EXPECT_EQ(id, 40173);
        EXPECT_EQ(text, QStringLiteral("Cancel 2 route(s)?"));
        return EAnswer::Yes;
    });
    // The returned text has one line per cancelled route in row order: row 0 is Zorgonia's CAP
    // route, row 3 Colonia's MAT route.
    EXPECT_EQ(view.CancelRoutes(), u"R Zorgonia CAP\nR Colonia MAT\n");
    EXPECT_EQ(asked, 1);
    S_GAMEKEY k;
    std::vector<S_ORDERLINE> lines;
    ASSERT_TRUE(doc->Orders().FlushOrders());  // the view posts its lines to the game's order writer
    ASSERT_TRUE(doc->Orders().GetOrderLines(k, lines));
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) EXPECT_EQ(l.status, 255) << QString::fromStdU16String(l.message).toStdString();
    view.show();
    Grab(view, "routes.png");
}

// A routes view whose drag loop is left out (it needs a display); the drop steps are driven by the test.
class CNoLoopRoutesView : public CRoutesView {
public:
    using CRoutesView::CRoutesView;

protected:
    // IgnoreAction is Qt's result for a drag that ended without a drop. Returning it at once lets
    // the mouse move finish instead of blocking in QDrag::exec.
    Qt::DropAction ExecRowDrag(QDrag*) override { return Qt::IgnoreAction; }
};

// The drag starts from mouse events, then drag-move events are made by hand for two map widgets.
// The first callback tells which document a widget shows, and the second receives the routes once
// a map has taken them.
TEST_F(ReportWindowsTest, RoutesDraggedOntoTheMapOfTheirGameAskForANewDestination) {
    CNoLoopRoutesView view(catalog, doc.get());
    view.resize(520, 200);
    view.show();
    Refill(view);
    QWidget map, otherMap;
    map.resize(200, 200);
    otherMap.resize(200, 200);
    int otherGame = 0;  // stands for another game's document: only compared
    QWidget* pickedOn = nullptr;
    std::vector<S_PLANETROUTES> picked;
    view.SetMapDrop({[&](QWidget* w) -> CZELKDoc* {
                         if (w == &map) return doc.get();
                         return w == &otherMap ? reinterpret_cast<CZELKDoc*>(&otherGame) : nullptr;
                     },
                     [&](QWidget* on, const std::vector<S_PLANETROUTES>& routes) {
                         pickedOn = on;
                         picked = routes;
                     }});
    view.State().SetMark(0, true);
    view.State().SetMark(3, true);
    const QPoint row0(view.RowsRect().left() + 20, view.RowsRect().top() + view.RowHeight() / 2);
    QTest::mousePress(&view, Qt::LeftButton, {}, row0);
    // Built by hand so that it reports the left button as held during the move. Six pixels below
    // the press, the view has recorded both marked rows as dragged.
    QMouseEvent move(QEvent::MouseMove, QPointF(row0 + QPoint(0, 6)), QPointF(view.mapToGlobal(row0 + QPoint(0, 6))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    const S_MARKEDROWS record = view.DragRecord();
    ASSERT_EQ(record.rows.size(), 2u);
    CMarkedRowsMime mime(record, &view);
    // Two results are told apart: RouteRowsDrag returns true for each of these events, even a
    // refused one, while isAccepted says whether the target would take the routes.
    auto dragOver = [&](QWidget& target, QPoint at) {
        QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        EXPECT_TRUE(CTableView::RouteRowsDrag(&target, &e));
        return e.isAccepted();
    };
    EXPECT_FALSE(dragOver(otherMap, QPoint(50, 50)));  // another game's map refuses them
    EXPECT_TRUE(dragOver(map, QPoint(-5, 50)));        // beside the map: taken on release
    EXPECT_TRUE(picked.empty());
    dragOver(map, QPoint(50, 50));  // over the map: taken at once, once the drag is over
    // Pending events run before the checks, because the hand-over waits until the drag is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(pickedOn, &map);
    ASSERT_EQ(picked.size(), 2u);
    // The routes arrive in row order, the same order as in the text that CancelRoutes returns.
    EXPECT_EQ(picked[0].text, u"CAP");
    EXPECT_EQ(picked[1].text, u"MAT");
}

TEST_F(ReportWindowsTest, DoubleClickOnARouteShowsItsDestinationOnTheMap) {
    CRoutesView view(catalog, doc.get());
    view.resize(520, 200);
    view.show();
    Refill(view);
    QString searched;
    view.SetMapSearch([&](const QString& text) { searched = text; });
    // The second row: Zorgonia's colonists go to planet 4.
    const QPoint row2(view.RowsRect().left() + 20, view.RowsRect().top() + view.RowHeight() * 3 / 2);
    // With a row height of 16 the point lies 16 * 3 / 2 = 24 pixels below the top, inside the
    // second row's 16 to 31. A plain click comes first, as in a real double click.
    QTest::mouseClick(&view, Qt::LeftButton, {}, row2);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, row2);
    EXPECT_EQ(searched, QStringLiteral("#4"));
    // Enter on the current row: the third route, empty ships to planet 3.
    const QPoint row3(row2.x(), row2.y() + view.RowHeight());
    // One row height further down, 40 in the same example, is the third row. The click makes it
    // current for Enter.
    QTest::mouseClick(&view, Qt::LeftButton, {}, row3);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(searched, QStringLiteral("#3"));
}

TEST_F(ReportWindowsTest, RoutesMenuCancelsOnlyWithMarkedRows) {
    CRoutesView view(catalog, doc.get());
    Refill(view);
    // The menu is built anew for each call, so the answer reflects the marks at that moment.
    auto cancelEnabled = [&] {
        QMenu menu;
        view.BuildMenu(menu);
        for (QAction* a : menu.actions())
            if (a->data().toInt() == CRoutesTable::kCancelCommand) return a->isEnabled();
        // Without this failure a missing command would look like a disabled one.
        ADD_FAILURE() << "no cancel command";
        return false;
    };
    EXPECT_FALSE(cancelEnabled());
    view.State().SetMark(1, true);
    EXPECT_TRUE(cancelEnabled());
}

// A view must take over the table id it was added with, shown here with the routes view under the
// map panel's id.
TEST_F(ReportWindowsTest, ContainersMakeTheViewsAsTabsOfTheirTableIds) {
    CViewTablesContainer container;
    container.resize(600, 300);
    auto* routes = dynamic_cast<CRoutesView*>(
        container.AddView(CRoutesTable::kMapPanelTableId, CRoutesView::Factory(catalog, doc.get())));
    auto* bombings =
        dynamic_cast<CBombingsView*>(container.AddView(CBombingsTable::kTableId, CBombingsView::Factory(catalog)));
    auto* damages =
        dynamic_cast<CDamagesView*>(container.AddView(CDamagesTable::kTableId, CDamagesView::Factory(catalog)));
    auto* teams = dynamic_cast<CTeamsView*>(container.AddView(CTeamsTable::kTableId, CTeamsView::Factory(catalog)));
    // A view of another class than expected would have given null in its dynamic_cast, and the
    // test stops here before using it.
    ASSERT_TRUE(routes && bombings && damages && teams);
    EXPECT_EQ(container.Count(), 4);
    EXPECT_EQ(routes->TableId(), CRoutesTable::kMapPanelTableId);
    EXPECT_EQ(routes->FrameMode(), CTableView::FRAME_CONTAINER_TAB);
    // The map panel's routes table starts from the same default columns.
    EXPECT_EQ(catalog.Header(CRoutesTable::kMapPanelTableId).m_columns.size(), 6u);
    Refill(*routes);
    EXPECT_EQ(routes->State().Rows().size(), 4u);
}

TEST_F(ReportWindowsTest, BombingsDamagesAndTeamsWindowsShowTheirRows) {
    CBombingsView bombings(catalog);
    CDamagesView damages(catalog);
    CTeamsView teams(catalog);
    Refill(bombings);
    Refill(damages);
    Refill(teams);
    EXPECT_EQ(bombings.State().Rows().size(), 2u);
    EXPECT_EQ(damages.State().Rows().size(), 2u);
    EXPECT_EQ(teams.State().Rows().size(), 2u);
    QString searched;
    damages.SetMapSearch([&](const QString& text) { searched = text; });
    damages.resize(900, 160);
    damages.show();
    // A double click on the second row (Rock, planet 6).
    const QPoint row2(damages.RowsRect().left() + 20, damages.RowsRect().top() + damages.RowHeight() * 3 / 2);
    QTest::mouseClick(&damages, Qt::LeftButton, {}, row2);
    QTest::mouseDClick(&damages, Qt::LeftButton, {}, row2);
    EXPECT_EQ(searched, QStringLiteral("#6"));
    bombings.resize(900, 160);
    teams.resize(640, 160);
    bombings.show();
    teams.show();
    Grab(bombings, "bombings.png");
    Grab(damages, "damages.png");
    Grab(teams, "teams.png");
}

// Text position and scroll bar must stay in step whichever of them is moved, and a fill without
// data must empty the text and its scroll range.
TEST_F(ReportWindowsTest, BroadcastsViewShowsTheTurnsTextAndScrollsByKeys) {
    CBroadcastsView view(doc.get());
    // The window is kept small so that the text is wider than it and can scroll sideways.
    view.resize(160, 90);
    view.show();
    Refill(view);
    EXPECT_TRUE(view.Content().Text().contains(QStringLiteral("Hello to all")));
    ASSERT_GT(view.Content().Maximum(CBroadcastsText::Horizontal), 0);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right);
    // Two presses of Right give 20, so one press moves the text by 10.
    EXPECT_EQ(view.Content().Position(CBroadcastsText::Horizontal), 20);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 20);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.Content().Position(CBroadcastsText::Horizontal), 0);
    // Dragging the bar moves the text.
    view.horizontalScrollBar()->setValue(15);
    EXPECT_EQ(view.Content().Position(CBroadcastsText::Horizontal), 15);
    view.resize(360, 120);
    Grab(view, "broadcasts.png");

    // A turn without a database clears the text.
    Refill(view, S_GAMEKEY(30, 0, u"Zorgons"));
    EXPECT_TRUE(view.Content().Text().isEmpty());
    // The range must shrink with the text, or the bar could still scroll over an empty page.
    EXPECT_EQ(view.Content().Maximum(CBroadcastsText::Horizontal), 0);
}

// Escape closes a plain CBaseFrame but leaves a CChildFrame open, so the expected visibility after
// the key equals child.
TEST_F(ReportWindowsTest, EscapeClosesTheBroadcastsFrameOnlyWhenItIsNoChildFrame) {
    for (bool child : {false, true}) {
        CBaseFrame* frame = child ? new CChildFrame : new CBaseFrame;
        // With delete-on-close set, closing would destroy the frame, and both isVisible and the
        // delete below would touch a dead object.
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* view = new CBroadcastsView(nullptr, frame);
        frame->setCentralWidget(view);
        frame->show();
        ASSERT_TRUE(frame->isVisible());
        QTest::keyClick(view, Qt::Key_Escape);
        // Gives a close that is posted to the event loop time to happen.
        QTest::qWait(20);
        EXPECT_EQ(frame->isVisible(), child) << child;
        delete frame;
    }
}

TEST_F(ReportWindowsTest, TreatiesMenuAndDialog) {
    CTreatiesView view(*doc);
    view.resize(900, 160);
    // The editor callback replaces the modal run of the dialog: it fills the fields, calls accept
    // itself and returns whether the form was taken. A false result would make the command add
    // nothing.
    view.SetEditor([this](CTreatyForm& form) {
        CTreatyEditor dialog(form);
        dialog.SecondRace()->setCurrentText(QStringLiteral("Krell"));
        dialog.LastTurn()->setText(QStringLiteral("40000"));
        dialog.accept();
        // An out-of-range turn keeps the dialog open with the message.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.LastError(), QStringLiteral("Turn: enter a number from 0 to 32767."));
        // The dialog has not been shown yet, and isVisible would be false for a label in a hidden
        // window; isVisibleTo asks about the label itself.
        EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("error"))->isVisibleTo(&dialog));
        dialog.LastTurn()->setText(QStringLiteral("15"));
        dialog.Text()->setPlainText(QStringLiteral("Share the rim & the core"));
        dialog.show();
        Grab(dialog, "treaty-dialog.png");
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(view.Execute(CTreatiesTable::kNew));
    Refill(view);
    ASSERT_EQ(view.State().Rows().size(), 1u);
    const S_TREATY t = doc->Treaties().Get(CTreatiesTable::TreatyId(*view.State().Rows()[0]));
    EXPECT_EQ(t.turn, 15);
    EXPECT_EQ(t.toRace, u"Krell");

    auto enabled = [&] {
        QMenu menu;
        view.BuildMenu(menu);
        std::map<int, bool> out;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) out[a->data().toInt()] = a->isEnabled();
        return out;
    };
    std::map<int, bool> none = enabled();
    EXPECT_TRUE(none[CTreatiesTable::kNew]);
    EXPECT_FALSE(none[CTreatiesTable::kSign]);
    view.State().SetMark(0, true);
    std::map<int, bool> marked = enabled();
    // The treaty is new, state 1, so it can be signed but not yet broken.
    EXPECT_TRUE(marked[CTreatiesTable::kSign]);
    EXPECT_FALSE(marked[CTreatiesTable::kBreak]);
    EXPECT_TRUE(view.Execute(CTreatiesTable::kSign));
    Refill(view);
    view.show();
    Grab(view, "treaties.png");
}

}  // namespace
