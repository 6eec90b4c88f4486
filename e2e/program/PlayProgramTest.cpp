// What a player meets in play, in the running program: a send beyond the
// race's drive reach is refused where it is written (the editor, the map) and
// the end of the turn stops on it; the groups table sorts and filters at once;
// the editor's tips stay whole; a line naming a missing group says so; the
// send commands follow the orders not yet sent, whoever wrote them; and the
// races window's votes pie shows the player's share.
//
// The Zorgons of turn 12 with their drive technology cut to 0.5: their reach
// is 20, so Rock (60, 150), an uninhabited planet without groups, is beyond it
// while their own planets are not; on the map, Mystery (150, 20) is beyond it.
// Group 3 is two scouts at Zorgonia.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include "client/document/DocumentGameData.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/GroupsTable.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/RacesFrame.h"
#include "client/objectviews/windows/RacesGraph.h"
#include "client/orders/OrderRecords.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/OrderWindows.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "client/tables/MarkedRows.h"
#include "client/tables/TableColumnLayout.h"
#include "client/tables/TableViewLook.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/ToolTip2.h"
#include "e2e/program/OpenGameAgain.h"
#include "e2e/program/ProgramFixture.h"

namespace playtest {

const QString kGame = QStringLiteral("Galaxy7");
const QString kOutOfRange = QStringLiteral("Destination planet's out of range");

struct PlayProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-program-play"));
        app->MainFrame()->resize(1200, 860);
        const std::string report = SampleGameReport("Galaxy7", 12, {{"Zorgons      3.50", "Zorgons      0.50"}});
        ASSERT_TRUE(app->OpenFiles({Drop(QStringLiteral("zorgons.rep"), report)}).isEmpty());
        ASSERT_TRUE(WaitUntil(
            [&] {
                CZELKDoc* doc = games->Document(kGame);
                return doc && doc->Selection().Key().turn == 12 && Editor() && Editor()->InSync();
            },
            30000));
    }
    CGameWindowHost* Host() { return games->Host(kGame); }
    COrderEdit* Editor() {
        COrderBar* bar = COrderBar::Of(*games);
        return bar ? bar->Editor(games->Document(kGame)) : nullptr;
    }
    CGroupsView* Groups() { return dynamic_cast<CGroupsView*>(Host()->FindView(VIEWID::Groups)); }
    CMapWindow* Map() { return qobject_cast<CMapWindow*>(Host()->FindView(VIEWID::Map)); }
    // Types the lines at the end of the editor's text and waits for their verdict.
    void Type(const QStringList& lines) {
        COrderEdit* editor = Editor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        for (const QString& line : lines) {
            if (!editor->toPlainText().isEmpty()) QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, line);
        }
        ASSERT_TRUE(WaitUntil([&] { return editor->InSync(); }, 20000));
    }
    // The editor's message for the line that starts with the text; empty when none.
    QString MessageOf(const QString& start) {
        for (const S_ORDERLINE& l : Editor()->Core().Snapshot().lines)
            if (QString::fromStdU16String(l.line).startsWith(start))
                return QString::fromStdU16String(l.message).trimmed();
        return QStringLiteral("<no such line>");
    }
    bool SendEnabled() {
        app->MainFrame()->UpdateCommands();
        QAction* send = app->MainFrame()->Action(GAMECMD::SendNewOrders);
        return send && send->isEnabled();
    }
    // The groups table's rows, filled, with the text of one column each.
    QStringList Column(CGroupsView& view, int columnId) {
        QStringList out;
        const CTableHeader header = view.State().Header();
        const int cell = header.GetCellIndex(columnId);
        if (cell < 0 || !view.State().ViewData()) return out;
        for (const TableRow& row : view.State().Rows()) {
            S_TABLECELL c = row->m_cells[size_t(cell)];
            c.UpdateText();
            out << QString::fromStdU16String(c.m_text);
        }
        return out;
    }
    int RowOfGroup(CGroupsView& view, int number) {
        const QStringList numbers = Column(view, CGroupsTable::kNumberColumn);
        return int(numbers.indexOf(QString::number(number)));
    }
    CGroupsView* OpenGroups() {
        EXPECT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Groups));
        CGroupsView* view = Groups();
        EXPECT_NE(view, nullptr);
        if (view) EXPECT_TRUE(WaitUntil([&] { return RowOfGroup(*view, 3) >= 0; }, 30000));
        return view;
    }
    // Where a column's caption is drawn in the view.
    QPoint CaptionPoint(CGroupsView& view, int columnId) {
        const CTableHeader header = view.State().Header();
        int position = -1;
        const int cell = header.GetCellIndex(columnId);
        for (size_t i = 0; i < header.m_columns.size(); ++i)
            if (header.m_columns[i].m_cellIndex == cell) position = int(i);
        return view.Layout().CaptionRect(position).center();
    }
};

TEST_F(PlayProgramTest, ASendBeyondTheReachIsRefusedInTheEditorTheTableAndAtTheEndOfTheTurn) {
    Type({QStringLiteral("S 3 Rock 1"), QStringLiteral("S 3 Forge"), QStringLiteral("G 99 #5")});
    EXPECT_TRUE(MessageOf(QStringLiteral("S 3 Rock")).startsWith(kOutOfRange)) << MessageOf("S 3 Rock").toStdString();
    EXPECT_TRUE(MessageOf(QStringLiteral("S 3 Rock")).contains(QStringLiteral("20.00")));
    EXPECT_TRUE(MessageOf(QStringLiteral("S 3 Forge")).isEmpty()) << "an own planet is always within reach";
    EXPECT_EQ(MessageOf(QStringLiteral("G 99")), QStringLiteral("Group 99 not found."));

    // The groups table shows group 3 sent to Forge as a whole, and no part of it launched to Rock.
    CGroupsView* view = OpenGroups();
    ASSERT_NE(view, nullptr);
    view->RequestRefill();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const int row = RowOfGroup(*view, 3);
            return row >= 0 && Column(*view, CGroupsTable::kDestinationColumn).value(row) == QStringLiteral("Forge");
        },
        30000));
    EXPECT_EQ(RowOfGroup(*view, 8), -1) << "no ship of group 3 was split off for Rock";

    // The end of the turn stops at the check dialog, which names the reason.
    QString reasons, title;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
        } else if (auto* check = dynamic_cast<COrderValidator*>(modal)) {
            title = check->windowTitle();
            reasons = check->Summary()->text();
            for (int i = 0; i < check->List()->topLevelItemCount(); ++i)
                reasons += QLatin1Char('\n') + check->List()->topLevelItem(i)->text(2);
            check->done(COrderValidator::Abandon);
        }
    });
    answer.start(20);
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::EndTurn));
    ASSERT_TRUE(WaitUntil([&] { return !reasons.isEmpty(); }, 20000));
    answer.stop();
    EXPECT_TRUE(reasons.contains(kOutOfRange)) << reasons.toStdString();
    EXPECT_TRUE(reasons.contains(QStringLiteral("Group 99 not found."))) << reasons.toStdString();
    EXPECT_TRUE(title.contains(LoadResString(COrderValidator::TextBeforeEndOfTurn))) << title.toStdString();
    EXPECT_TRUE(SendEnabled()) << "the orders were not sent";
}

TEST_F(PlayProgramTest, SendOnTheMapBeyondTheReachSaysWhy) {
    ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
    Host()->WindowOf(VIEWID::Map)->showMaximized();
    CZELKView& map = Map()->View();
    ASSERT_TRUE(WaitUntil([&] { return map.Store().Count() > 0 && map.Canvas().HasPicture(); }, 30000));
    CGroupsView* view = OpenGroups();
    ASSERT_NE(view, nullptr);
    view->State().SetMark(RowOfGroup(*view, 3), true);
    view->RunCommand(CGroupCommands::CMD_SEND_DIRECTLY);
    ASSERT_EQ(map.Send().DragKind(), CMapDragSend::DRAG_SEND_DIRECTLY);
    ASSERT_TRUE(map.Pointer().Mode() == MAPMODE::GROUP_DRAG || map.Pointer().Mode() == MAPMODE::GROUP_DRAG_SCROLL)
        << map.Pointer().Mode();
    QStringList texts;
    QObject::connect(&map, &CZELKView::statusText, &map, [&](const QString& text) { texts << text; });
    // Mystery (#11, at 150, 20) was seen in a battle: 60.83 from Zorgonia across the map's edge.
    const QPoint mystery = map.Viewport().MapToScreen(QPointF(150, 20));
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(mystery), map.mapToGlobal(QPointF(mystery)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&map, &e);
    }
    const QString said = texts.filter(kOutOfRange).value(0);
    EXPECT_TRUE(said.startsWith(kOutOfRange))
        << texts.join(u'|').toStdString() << " / " << map.Send().DragStatus().toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Mystery"))) << said.toStdString();
    EXPECT_EQ(QToolTip::text(), said) << "the reason shows at the pointer";
    EXPECT_EQ(map.Send().DragKind(), CMapDragSend::DRAG_SEND_DIRECTLY) << "the drag goes on for another planet";
    QTest::qWait(300);
    EXPECT_FALSE(Editor()->toPlainText().contains(QStringLiteral("Mystery"))) << Editor()->toPlainText().toStdString();
}

// A double click on a group in the groups window shows its destination on the
// game's map: the map comes forward with that planet selected.
TEST_F(PlayProgramTest, ADoubleClickOnAGroupShowsItsDestinationOnTheMap) {
    CGroupsView* view = OpenGroups();
    ASSERT_NE(view, nullptr);
    Host()->WindowOf(VIEWID::Groups)->showMaximized();
    QCoreApplication::processEvents();
    const int row = RowOfGroup(*view, 3);
    ASSERT_GE(row, 0);
    view->ScrollToRow(row);
    const QString search = CGroupsTable::MapSearchText(view->State().Header(), view->State().Rows()[size_t(row)]);
    ASSERT_TRUE(search.startsWith(u'#')) << search.toStdString();
    CZELKDoc* doc = games->Document(kGame);
    const S_GAMEKEY key = doc->Selection().Key();
    doc->Selection().SelectOne(S_STORAGELINK(-1, 0), key);
    const int shown = row - view->State().FirstRow();
    ASSERT_TRUE(shown >= 0 && shown < view->RowsPerPage()) << "the group's row is on screen";
    const QPoint point(view->RowsRect().left() + 20,
                       view->RowsRect().top() + view->RowHeight() * shown + view->RowHeight() / 2);
    auto selectedNumber = [&] {
        std::list<S_SELECTIONITEM> selection;
        doc->Selection().Get(selection);
        if (selection.empty()) return -1;
        auto db = doc->GameData().Registry()->Find(key);
        if (!db) return -1;
        CObjectLock<CGameDB> lock(db.Get());
        DROP::S_DROPPLANET planet;
        return CTurnReader(*db).GetPlanet(selection.front().link, planet) ? int(planet.planet.number) : -1;
    };
    ASSERT_EQ(selectedNumber(), -1);
    QTest::mouseClick(view, Qt::LeftButton, {}, point);
    QTest::mouseDClick(view, Qt::LeftButton, {}, point);
    ASSERT_TRUE(WaitUntil([&] { return selectedNumber() >= 0; }, 10000)) << "nothing selected";
    EXPECT_EQ(QStringLiteral("#%1").arg(selectedNumber()), search);
    EXPECT_EQ(games->ActiveContext(nullptr).viewId, VIEWID::Map);
}

// Groups dragged from the groups window onto the game's map are taken there at
// once: the map goes on with its send mode for them (through the send dialog).
TEST_F(PlayProgramTest, GroupsDraggedOntoTheMapAreSentFromThere) {
    CZELKView& map = Map()->View();
    ASSERT_TRUE(WaitUntil([&] { return map.Store().Count() > 0 && map.Canvas().HasPicture(); }, 30000));
    CGroupsView* view = OpenGroups();
    ASSERT_NE(view, nullptr);
    const int row = RowOfGroup(*view, 3);
    ASSERT_GE(row, 0);
    view->ScrollToRow(row);
    const int shown = row - view->State().FirstRow();
    ASSERT_TRUE(shown >= 0 && shown < view->RowsPerPage()) << "the group's row is on screen";
    const QPoint point(view->RowsRect().left() + 20,
                       view->RowsRect().top() + view->RowHeight() * shown + view->RowHeight() / 2);
    ASSERT_TRUE(map.Pointer().Mode() != MAPMODE::GROUP_DRAG && map.Pointer().Mode() != MAPMODE::GROUP_DRAG_SCROLL);
    // A click marks the group; pressed again and moved with the button held, it is dragged.
    QTest::mouseClick(view, Qt::LeftButton, {}, point);
    QTest::mousePress(view, Qt::LeftButton, {}, point);
    const QPoint to = point + QPoint(0, 8);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(view->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    const S_MARKEDROWS dragged = view->DragRecord();
    ASSERT_EQ(dragged.rows.size(), 1u);
    // Over the map's picture the rows go over at once (the map's drag handler hands the
    // event to the rows' view, as here: the drag loop itself needs a display).
    ASSERT_TRUE(map.acceptDrops());
    CMarkedRowsMime mime(dragged, view);
    QDragMoveEvent over(QPoint(map.width() / 2, map.height() / 2), Qt::CopyAction | Qt::MoveAction, &mime,
                        Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(CTableView::RouteRowsDrag(&map, &over));
    ASSERT_TRUE(WaitUntil([&] { return !map.Send().DragList().items.empty(); }, 10000));
    EXPECT_EQ(map.Send().DragKind(), CMapDragSend::DRAG_SEND_DIALOG);
    EXPECT_TRUE(map.Pointer().Mode() == MAPMODE::GROUP_DRAG || map.Pointer().Mode() == MAPMODE::GROUP_DRAG_SCROLL)
        << map.Pointer().Mode();
}

// The fleets window's rows dragged over their game's map: taken beside its picture,
// refused on it (fleets are sent by their command, not by a drop).
TEST_F(PlayProgramTest, FleetsDraggedOverTheirMapAreRefusedOnItsPictureAndTakenBesideIt) {
    CMapWindow* window = Map();
    ASSERT_NE(window, nullptr);
    CZELKView& map = window->View();
    auto* fleets = qobject_cast<CFleetsView*>(Host()->ShowView(VIEWID::Fleets));
    ASSERT_NE(fleets, nullptr);
    EXPECT_TRUE(fleets->CanDragRows());
    EXPECT_EQ(fleets->QueryDropTarget(&map, map.mapToGlobal(map.rect().center())), CTableView::DROP_AT_ONCE);
    EXPECT_EQ(fleets->QueryDropTarget(window, map.mapToGlobal(QPoint(-3, -3))), CTableView::DROP_ON_RELEASE);
}

TEST_F(PlayProgramTest, TheGroupsTableSortsAndFiltersAtOnce) {
    CGroupsView* view = OpenGroups();
    ASSERT_NE(view, nullptr);
    Host()->WindowOf(VIEWID::Groups)->showMaximized();
    QCoreApplication::processEvents();
    const QStringList before = Column(*view, CGroupsTable::kNumberColumn);
    ASSERT_GE(before.size(), 3);
    // A single click on the ships' caption changes nothing.
    const QPoint ships = CaptionPoint(*view, CGroupsTable::kShipsColumn);
    ASSERT_FALSE(ships.isNull()) << "the ships column is shown";
    QTest::mouseClick(view, Qt::LeftButton, {}, ships);
    QTest::qWait(200);
    EXPECT_EQ(Column(*view, CGroupsTable::kNumberColumn), before);
    // A double click sorts the larger groups first, at once.
    QTest::mouseDClick(view, Qt::LeftButton, {}, ships);
    auto descending = [&] {
        QList<int> numbers;
        for (const QString& n : Column(*view, CGroupsTable::kShipsColumn)) numbers << n.toInt();
        QList<int> sorted = numbers;
        std::sort(sorted.begin(), sorted.end(), std::greater<int>());
        return numbers.size() == before.size() && numbers == sorted && numbers.first() > numbers.last();
    };
    ASSERT_TRUE(WaitUntil(descending, 10000)) << Column(*view, CGroupsTable::kShipsColumn).join(u' ').toStdString();
    // The sorted column keeps its caption whole beside the arrow.
    {
        const CTableHeader header = view->State().Header();
        for (size_t i = 0; i < header.m_columns.size(); ++i) {
            if (header.m_columns[i].m_cellIndex != header.GetCellIndex(CGroupsTable::kShipsColumn)) continue;
            const QFontMetrics metrics(TableViewFont(view->DisplayOptions().display, FONT_TABLE_HEADER));
            const QString caption = ColumnCaption(header, header.m_columns[i]);
            // The caption's room: the width less the frame's inset and the arrow.
            EXPECT_GE(view->Layout().WidthAt(header, int(i)) - 4 - CTableColumnLayout::kArrowWidth,
                      metrics.horizontalAdvance(caption))
                << caption.toStdString();
        }
    }

    // "Show only these values" on the ships of group 3 (two, as no other group has) leaves its row alone, at once.
    ASSERT_GE(RowOfGroup(*view, 3), 0);
    auto runMenu = [&](int textId) {
        bool ran = false;
        QTimer pick;
        QObject::connect(&pick, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (a->text() == LoadResString(textId)) {
                    ran = true;
                    menu->close();
                    a->trigger();
                    return;
                }
            menu->close();
        });
        pick.start(20);
        // The right button on the ships of group 3: the menu comes once the marked groups are read.
        const int at = RowOfGroup(*view, 3);
        const QPoint cell(CaptionPoint(*view, CGroupsTable::kShipsColumn).x(),
                          view->RowsRect().top() + (at - view->State().FirstRow()) * view->Layout().RowHeight() +
                              view->Layout().RowHeight() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, cell, view->mapToGlobal(cell));
        QCoreApplication::sendEvent(view, &event);
        WaitUntil([&] { return ran; }, 5000);
        pick.stop();
        return ran;
    };
    ASSERT_TRUE(runMenu(STRID::TableAddToFirstList));
    ASSERT_TRUE(WaitUntil([&] { return Column(*view, CGroupsTable::kNumberColumn) == QStringList{"3"}; }, 10000))
        << Column(*view, CGroupsTable::kNumberColumn).join(u' ').toStdString();
    ASSERT_TRUE(runMenu(STRID::TableClearLists));
    ASSERT_TRUE(WaitUntil([&] { return Column(*view, CGroupsTable::kNumberColumn).size() == before.size(); }, 10000));
}

TEST_F(PlayProgramTest, TheEditorsTipStaysWholeInANarrowEditor) {
    app->MainFrame()->resize(480, 700);
    QCoreApplication::processEvents();
    Type({QStringLiteral("S 3 Rock")});
    COrderEdit* editor = Editor();
    const QString reason = MessageOf(QStringLiteral("S 3 Rock"));
    ASSERT_TRUE(reason.startsWith(kOutOfRange));
    QTextCursor line(editor->document()->lastBlock());
    const QRect at = editor->cursorRect(line);
    // The pointer near the right end of the line, where a long tip would run off.
    const QPoint point(editor->viewport()->width() - 20, at.center().y());
    QMouseEvent move(QEvent::MouseMove, QPointF(point), editor->viewport()->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &move);
    ASSERT_TRUE(WaitUntil([&] { return editor->Tip().IsShown(); }, 5000));
    EXPECT_EQ(editor->Tip().Text(), reason);
    const QRect tip = editor->Tip().geometry();
    const QRect room = editor->viewport()->rect();
    EXPECT_TRUE(room.contains(tip)) << tip.x() << "," << tip.y() << " " << tip.width() << "x" << tip.height() << " in "
                                    << room.width() << "x" << room.height();
    EXPECT_GT(tip.height(), QFontMetrics(editor->Tip().font()).height() + 2) << "the long reason is wrapped";
}

TEST_F(PlayProgramTest, TheSendCommandsFollowTheOrdersNotYetSentWhoeverWroteThem) {
    EXPECT_FALSE(SendEnabled()) << "no orders yet";
    auto menuSays = [&] {
        std::unique_ptr<QMenu> menu(Editor()->BuildContextMenu());
        for (QAction* a : menu->actions())
            if (a->data().isValid() && a->data().toInt() == ID_ORDERS_SENDNEW) return a->isEnabled();
        return false;
    };
    EXPECT_FALSE(menuSays());
    // Typed.
    Type({QStringLiteral("V Krell")});
    ASSERT_TRUE(WaitUntil([&] { return app->MainFrame()->Action(GAMECMD::SendNewOrders)->isEnabled(); }, 5000));
    EXPECT_TRUE(menuSays());
    // Cleared again, then written by a dialog of the groups table.
    Editor()->selectAll();
    QTest::keyClick(Editor(), Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([&] { return Editor()->InSync(); }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return !app->MainFrame()->Action(GAMECMD::SendNewOrders)->isEnabled(); }, 5000));
    EXPECT_FALSE(menuSays());
    CGroupsView* view = OpenGroups();
    ASSERT_NE(view, nullptr);
    view->SetDialogRunner([](QDialog& dialog) {
        dialog.accept();
        return true;
    });
    view->State().SetMark(RowOfGroup(*view, 3), true);
    view->RunCommand(CGroupCommands::CMD_BREAK);
    ASSERT_TRUE(WaitUntil([&] { return Editor()->toPlainText().contains(QStringLiteral("B 3")); }, 10000))
        << Editor()->toPlainText().toStdString();
    // The groups window stays the active one: nothing else refreshes the commands.
    ASSERT_TRUE(WaitUntil([&] { return app->MainFrame()->Action(GAMECMD::SendNewOrders)->isEnabled(); }, 5000));
    EXPECT_TRUE(menuSays());
}

TEST_F(PlayProgramTest, AnOrderLeftUnsentCanBeSentAfterARestart) {
    Type({QStringLiteral("V Krell")});
    const QString path = games->Document(kGame)->Paths().GetPathName();
    // The program ends and a new one starts over the same folders.
    program.reset();
    program = std::make_unique<CZELKProgram>(paths, Quiet(), false);
    host = &program->DocumentHost();
    games = &program->Games();
    app = &program->App();
    host->SetAnswerer([](int, const QString&, EAnswer def) { return def; });
    ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
    app->MainFrame()->show();
    if (!games->Document(kGame)) ASSERT_TRUE(OpenGameAgain(*games, path, app->MainFrame()->MdiArea()));
    ASSERT_TRUE(WaitUntil(
        [&] { return Editor() && Editor()->InSync() && Editor()->toPlainText().contains(QStringLiteral("V Krell")); },
        30000));
    QAction* send = app->MainFrame()->Action(GAMECMD::SendNewOrders);
    ASSERT_TRUE(WaitUntil([&] { return send->isEnabled(); }, 5000)) << "the order kept from before is not sent yet";
}

TEST_F(PlayProgramTest, TheVotesPieShowsThePlayersShare) {
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Races));
    auto* frame = dynamic_cast<CRacesFrame*>(Host()->FindView(VIEWID::Races));
    ASSERT_NE(frame, nullptr);
    CRacesGraph* graph = frame->Graph();
    graph->RunCommand(CRacesGraphCore::CMD_VOTES);
    // Zorgons 2500.50 of 3900.50 in population: 64 %, the caption's 3.90 votes.
    std::vector<std::pair<QString, int>> pie;
    for (const auto& s : graph->Model().Segments()) pie.emplace_back(s.label, s.percent);
    EXPECT_EQ(pie, (std::vector<std::pair<QString, int>>{{QStringLiteral("Zorgons"), 64}, {"Others", 36}}));
    EXPECT_TRUE(graph->Model().Caption().endsWith(QStringLiteral("total votes: 3.90")))
        << graph->Model().Caption().toStdString();
}

}  // namespace playtest
