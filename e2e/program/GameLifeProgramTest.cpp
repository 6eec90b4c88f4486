// The running client keeps what it shows of a game current while the game
// lives: the turns bar's tree follows every import, the orders written and
// the mail received at once; choosing a game on the bar brings its windows
// forward and puts the other game's back; a game's windows come back where
// they were; the route guess of a large turn shows in the status bar; mail
// to the races of marked groups is addressed to them; Close game closes the
// active game; a report opened again asks what becomes of its turn, and the
// question holds up no other game's import; a custom
// column outlives the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "client/document/DocumentGameData.h"
#include "client/mail/windows/MailDialogs.h"
#include "client/mail/windows/MailEditor.h"
#include "client/mail/windows/MailFrame.h"
#include "client/mail/windows/MailTable.h"
#include "client/objectviews/GroupCommands.h"
#include "client/objectviews/TurnsTreeCore.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/objectviews/windows/PlanetsView.h"
#include "client/objectviews/windows/RacesTable.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/objectviews/windows/TurnsBar.h"
#include "client/objectviews/windows/TurnsViewCtrl.h"
#include "client/program/GameWindowHost.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/ProgressPane.h"
#include "client/tables/TableCustom.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/widgets/InputDialogs.h"
#include "e2e/program/OpenGameAgain.h"
#include "e2e/program/ProgramFixture.h"

namespace {

struct GameLifeProgramTest : ProgramFixture {
    void SetUp() override { StartProgram(QStringLiteral("zelk-game-life")); }

    CTurnsBar* Bar() { return program->TurnsBar(); }
    CTurnsViewCtrl* Tree(CZELKDoc* doc) { return Bar() ? Bar()->TreeOf(doc) : nullptr; }
    // The texts of the tree's turn items, newest first.
    static QStringList TurnTexts(const CTurnsViewCtrl& tree) {
        QStringList out;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) out << tree.topLevelItem(i)->text(0);
        return out;
    }
    // The icon of the newest turn, either blink phase.
    static bool NewestIconIs(const CTurnsViewCtrl& tree, std::initializer_list<int> icons) {
        const int icon = tree.TurnItemIcon(0);
        return std::find(icons.begin(), icons.end(), icon) != icons.end();
    }
    // The races of the groups marked in the view, sorted by name.
    static QStringList RacesOfMarkedGroups(CGroupsView& view) {
        S_GAMEKEY key;
        uint32_t options = 0;
        std::set<std::u16string> races;
        for (const DROP::S_DROPGROUP& g : view.CollectMarkedGroups(key, options)) races.insert(g.owner.raceName);
        QStringList out;
        for (const std::u16string& race : races) out << QString::fromStdU16String(race);
        return out;
    }
    // The game's mail window, open with its folder listed; the recipient dialog it
    // opens is answered at once and the race it offered kept in `offered`.
    CMailFrame* MailWindowAnswering(CGameWindowHost* host, QStringList& offered) {
        app->MainFrame()->Action(GAMECMD::Mail)->trigger();
        auto* mail = dynamic_cast<CMailFrame*>(host->FindView(VIEWID::Mail));
        if (!mail ||
            !WaitUntil([&] { return !mail->Table()->Folder().isEmpty() && mail->Table()->State().ViewData(); }, 30000))
            return nullptr;
        mail->runRecipientDialog = [&offered](CSelectRecipient& dialog) {
            offered << dialog.RecipientBox()->currentText();
            dialog.accept();
            return dialog.result();
        };
        return mail;
    }
    // A received message of the race "Krell" to the game, as the transport hands it over.
    QByteArray ReceivedMessage(const QString& game, const QString& id) {
        const QString file = dir.filePath(id + QStringLiteral(".tmp"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Peace?");
        f.close();
        return QStringLiteral(
                   "<root type=\"mail\" file=\"%1\" id=\"%2\" turn=\"12\"><from game=\"%3\" race=\"Krell\" "
                   "planet=\"\"/><to game=\"%3\" race=\"Zorgons\" planet=\"\"/></root>")
            .arg(file, id, game)
            .toUtf8();
    }
    void ClickBand(int index) {
        const QRect band = Bar()->Layout().Bands()[size_t(index)];
        QTest::mouseClick(Bar(), Qt::LeftButton, {}, band.center());
    }
};

TEST_F(GameLifeProgramTest, TheTurnsTreeFollowsImportsOrdersAndMailAtOnce) {
    CZELKDoc* doc =
        ImportReport(QStringLiteral("g7_12.rep"), SampleGameReport("Galaxy7", 12), QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc);
    CTurnsViewCtrl* tree = Tree(doc);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return TurnTexts(*tree) == QStringList{QStringLiteral("12")}; }))
        << TurnTexts(*tree).join(u',').toStdString();

    // The next turn's report: at once the newest turn on top, and selected.
    doc = ImportReport(QStringLiteral("g7_13.rep"), SampleGameReport("Galaxy7", 13), QStringLiteral("galaxy7"), 13);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(WaitUntil([&] {
        return TurnTexts(*tree) == (QStringList{QStringLiteral("13"), QStringLiteral("12")});
    })) << TurnTexts(*tree).join(u',').toStdString();
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->parent(), tree->topLevelItem(0));
    EXPECT_TRUE(NewestIconIs(*tree, {CTurnsTreeCore::ICON_NO_ORDERS}));

    // Choosing the older turn in the tree shows it in the game's windows.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    ASSERT_TRUE(WaitUntil([&] { return doc->Selection().Key().turn == 12; }));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_TRUE(WaitUntil([&] { return doc->Selection().Key().turn == 13; }));

    // Orders written in a window of the game wait to be sent: the turn blinks.
    ASSERT_TRUE(doc->Orders().PostOrders(doc->Selection().Key(), u"A Krell\n"));
    ASSERT_TRUE(WaitUntil([&] {
        return NewestIconIs(*tree, {CTurnsTreeCore::ICON_ORDERS_WAITING_A, CTurnsTreeCore::ICON_ORDERS_WAITING_B});
    })) << tree->TurnItemIcon(0);
    EXPECT_TRUE(tree->Blinking());

    // A message arrives: the mail state wins over the orders on the newest turn.
    games->StoreReceivedMail(*doc, ReceivedMessage(QStringLiteral("galaxy7"), QStringLiteral("krell1.prv")));
    ASSERT_TRUE(WaitUntil([&] {
        return NewestIconIs(*tree, {CTurnsTreeCore::ICON_MAIL_RECEIVED_A, CTurnsTreeCore::ICON_MAIL_RECEIVED_B});
    })) << tree->TurnItemIcon(0);
    EXPECT_EQ(GameMailState(*doc), 1);
    // The older turn shows no mail.
    EXPECT_EQ(tree->TurnItemIcon(1), CTurnsTreeCore::ICON_NO_ORDERS);
}

TEST_F(GameLifeProgramTest, ChoosingAGameOnTheTurnsBarBringsItsWindowsForward) {
    // Each game's import has reached the bar (its tree shows the turn) before the next one starts.
    CZELKDoc* alpha = ImportReport(QStringLiteral("alpha.rep"), SampleGameReport("Alpha"), QStringLiteral("alpha"));
    ASSERT_TRUE(alpha);
    ASSERT_TRUE(WaitUntil([&] { return Tree(alpha) && Tree(alpha)->topLevelItemCount() == 1; }));
    CZELKDoc* beta = ImportReport(QStringLiteral("beta.rep"), SampleGameReport("Beta"), QStringLiteral("beta"));
    ASSERT_TRUE(beta);
    ASSERT_TRUE(WaitUntil([&] { return Tree(beta) && Tree(beta)->topLevelItemCount() == 1; }));
    ASSERT_EQ(Bar()->BandCount(), 2);
    auto visible = [&](const QString& game) {
        int shown = 0, hidden = 0;
        CGameWindowHost* host = games->Host(game);
        for (int id : host->ViewIds()) (host->WindowOf(id)->isVisible() ? shown : hidden)++;
        return std::pair(shown, hidden);
    };
    // The game opened last is in front; the other's windows are put back.
    ASSERT_TRUE(WaitUntil([&] { return Bar()->Selected() == 1 && visible(QStringLiteral("alpha")).first == 0; }));
    EXPECT_EQ(visible(QStringLiteral("beta")).second, 0);
    EXPECT_TRUE(Bar()->Tree(1)->isVisible() || !Bar()->isVisible());

    // A click on the first band: its game's windows come back, the map active; the other's go.
    ClickBand(0);
    EXPECT_EQ(Bar()->Selected(), 0);
    EXPECT_EQ(visible(QStringLiteral("alpha")).second, 0);
    EXPECT_EQ(visible(QStringLiteral("beta")).first, 0);
    EXPECT_EQ(games->ActiveContext(nullptr).document, alpha);
    EXPECT_EQ(games->ActiveContext(nullptr).viewId, VIEWID::Map);
}

TEST_F(GameLifeProgramTest, AGamesWindowsComeBackWhereTheyWere) {
    CZELKDoc* doc = ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc);
    const QString path = doc->Paths().GetPathName();
    CGameWindowHost* host = games->Host(QStringLiteral("galaxy7"));
    // The user moves and sizes two windows: a frame (planets) and a table window (groups).
    struct S_PLACE {
        int viewId;
        QRect where;
    };
    const std::vector<S_PLACE> places = {{VIEWID::Planets, QRect(20, 30, 520, 400)},
                                         {VIEWID::Groups, QRect(60, 90, 500, 360)}};
    for (const S_PLACE& p : places) {
        ASSERT_NE(host->ShowView(p.viewId), nullptr) << p.viewId;
        QMdiSubWindow* sub = host->WindowOf(p.viewId);
        ASSERT_NE(sub, nullptr) << p.viewId;
        sub->showNormal();
        sub->setGeometry(p.where);
    }
    games->CloseGame(QStringLiteral("galaxy7"));
    ASSERT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));

    ASSERT_TRUE(OpenGameAgain(*games, path, app->MainFrame()->MdiArea()));
    host = games->Host(QStringLiteral("galaxy7"));
    for (const S_PLACE& p : places) {
        QMdiSubWindow* sub = host->WindowOf(p.viewId);
        ASSERT_NE(sub, nullptr) << p.viewId;
        EXPECT_EQ(sub->geometry(), p.where) << p.viewId;
    }
}

// A turn with many planets: their pairs are tested in steps the status bar's progress pane shows.
TEST_F(GameLifeProgramTest, TheRouteGuessOfALargeTurnShowsInTheStatusBar) {
    std::string planets;
    for (int n = 13; n < 93; ++n)
        planets += std::to_string(n) + "   " + std::to_string(n * 2) + ".00   " + std::to_string((n * 37) % 190) +
                   ".00  Stone" + std::to_string(n) + "   10.00  1.00  0.00  0.00\n";
    const std::string report = SampleGameReport(
        "Large", 12,
        {{"Planets: 12", "Planets: 92"}, {" 9   60.00   150.00  Rock", planets + " 9   60.00   150.00  Rock"}});
    // One guess of the turn as the status bar showed it; a new game may be
    // guessed twice (once when its document first looks over its turns).
    struct S_PASS {
        qint64 pairs = -1;
        std::vector<float> shown;  // the progress pane's position after each step
        bool cleared = false;
    };
    S_PASS current;
    std::vector<S_PASS> passes;
    CZELKMainFrame* frame = app->MainFrame();
    // Connected after the frame: each runs once the frame has taken the same notice.
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessStarted, frame,
        [&](quint64 owner, qint64) {
            current = S_PASS();
            if (frame->Progress().Owner() == owner) current.pairs = qint64(frame->Progress().Total());
        },
        Qt::QueuedConnection);
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessProgress, frame,
        [&](quint64 owner, qint64) {
            if (frame->Progress().Owner() != owner) return;
            current.pairs = qint64(frame->Progress().Total());
            current.shown.push_back(frame->Progress().Position());
        },
        Qt::QueuedConnection);
    QObject::connect(
        host, &CProgramDocumentHost::routeGuessEnded, frame,
        [&](quint64 owner) {
            current.cleared = frame->Progress().Owner() != owner;
            passes.push_back(current);
            current = S_PASS();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(ImportReport(QStringLiteral("large.rep"), report, QStringLiteral("large")));
    // The import lets the pane go before it asks for the guess, so the guess
    // that follows it always shows its progress.
    auto shownPass = [&]() -> const S_PASS* {
        for (const S_PASS& pass : passes)
            if (!pass.shown.empty()) return &pass;
        return nullptr;
    };
    ASSERT_TRUE(WaitUntil([&] { return shownPass() != nullptr; }, 60000)) << passes.size() << " guesses ended";
    const S_PASS& seen = *shownPass();
    EXPECT_TRUE(seen.cleared);
    // 92 planets: 4186 pairs, told every 16.
    EXPECT_EQ(seen.pairs, 92 * 91 / 2);
    EXPECT_TRUE(std::is_sorted(seen.shown.begin(), seen.shown.end()));
    EXPECT_GT(seen.shown.back(), 0.f);
}

// "Write mail to their races" on marked groups opens a new private message to
// each of their races in turn: the recipient dialog comes up with each race,
// and each message made from it is addressed to that race.
TEST_F(GameLifeProgramTest, MailToTheRacesOfMarkedGroupsIsAddressedToThem) {
    CZELKDoc* doc = ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc);
    CGameWindowHost* host = games->Host(QStringLiteral("galaxy7"));
    // The mail window is open and has listed its folder.
    QStringList offered;
    CMailFrame* mail = MailWindowAnswering(host, offered);
    ASSERT_NE(mail, nullptr);

    app->MainFrame()->Action(GAMECMD::Groups)->trigger();
    auto* view = dynamic_cast<CGroupsView*>(host->FindView(VIEWID::Groups));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->State().ViewData() && !view->State().Rows().empty(); }, 30000));
    // Every group marked: a message goes to each of their races.
    const auto& rows = view->State().Rows();
    for (size_t i = 0; i < rows.size(); ++i) view->State().SetMark(int(i), true);
    const QStringList expected = RacesOfMarkedGroups(*view);
    ASSERT_FALSE(expected.empty());
    view->RunCommand(CGroupCommands::CMD_MAIL);

    ASSERT_TRUE(WaitUntil([&] { return offered.size() >= expected.size(); }, 30000));
    EXPECT_EQ(offered, expected);
    ASSERT_TRUE(WaitUntil([&] { return mail->Editor()->ShownStatus() == QStringLiteral("new"); }, 30000));
    pugi::xml_document index;
    ASSERT_TRUE(index.load_file((doc->Paths().MailFolder() + QStringLiteral("index.xml")).toStdString().c_str()));
    QStringList addressed;
    for (pugi::xml_node m : index.child("root").children("message"))
        if (QString::fromUtf8(m.attribute("type").value()) == QStringLiteral("private"))
            addressed << QString::fromUtf8(m.attribute("to_race").value());
    addressed.sort();
    EXPECT_EQ(addressed, expected);
    EXPECT_EQ(games->ActiveContext(nullptr).viewId, VIEWID::Mail);
}

// The tables in the tabs under the planets table command as their own windows
// do: the groups marked there and a rival race marked there each start a
// message to their races in the game's mail window.
TEST_F(GameLifeProgramTest, TheTabsUnderThePlanetsStartMailToTheirRaces) {
    CZELKDoc* doc = ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc);
    CGameWindowHost* host = games->Host(QStringLiteral("galaxy7"));
    QStringList offered;
    CMailFrame* mail = MailWindowAnswering(host, offered);
    ASSERT_NE(mail, nullptr);

    // Every planet marked in the planets window: its tabs show what stands at them.
    auto* frame = dynamic_cast<CPlanetsFrame*>(host->ShowView(VIEWID::Planets));
    ASSERT_NE(frame, nullptr);
    CPlanetsView* planets = frame->Planets();
    ASSERT_TRUE(WaitUntil([&] { return planets->State().ViewData() && !planets->State().Rows().empty(); }, 30000));
    planets->SelectAll();
    auto* groups = qobject_cast<CGroupsView*>(frame->Tabs()->View(1));
    auto* races = qobject_cast<CRacesView*>(frame->Tabs()->View(3));
    ASSERT_TRUE(groups && races);

    frame->Tabs()->SelectView(1);
    ASSERT_TRUE(WaitUntil([&] { return groups->State().ViewData() && !groups->State().Rows().empty(); }, 30000));
    groups->SelectAll();
    const QStringList expected = RacesOfMarkedGroups(*groups);
    ASSERT_FALSE(expected.empty());
    groups->RunCommand(CGroupCommands::CMD_MAIL);
    ASSERT_TRUE(WaitUntil([&] { return offered.size() >= expected.size(); }, 30000));
    EXPECT_EQ(offered, expected);

    frame->Tabs()->SelectView(3);
    ASSERT_TRUE(WaitUntil([&] { return races->State().ViewData() && !races->State().Rows().empty(); }, 30000));
    const S_GAMEKEY key = doc->Selection().Key();
    std::u16string rival;
    for (int i = 0; i < int(races->State().Rows().size()) && rival.empty(); ++i) {
        races->SelectRow(i);
        const auto marked = CRacesTable::MarkedRaces(doc->GameData().Registry().Get(), key, races->MarkedRows());
        if (marked.size() == 1 && marked.front().name != key.raceName) rival = marked.front().name;
    }
    ASSERT_FALSE(rival.empty());
    offered.clear();
    races->RunCommand(CRacesTable::CMD_MAIL);
    ASSERT_TRUE(WaitUntil([&] { return !offered.isEmpty(); }, 30000));
    EXPECT_EQ(offered, QStringList{QString::fromStdU16String(rival)});
}

// Game > Close game closes the active game as closing its map does; a game
// that is not on the personal server is closed without a question and its
// file stays for File > Open.
TEST_F(GameLifeProgramTest, CloseGameInTheGameMenuClosesTheActiveGame) {
    CZELKDoc* alpha = ImportReport(QStringLiteral("alpha.rep"), SampleGameReport("Alpha"), QStringLiteral("alpha"));
    ASSERT_TRUE(alpha);
    CZELKDoc* beta = ImportReport(QStringLiteral("beta.rep"), SampleGameReport("Beta"), QStringLiteral("beta"));
    ASSERT_TRUE(beta);
    const QString path = beta->Paths().GetPathName();
    games->Host(QStringLiteral("beta"))->ActivateView(VIEWID::Map);
    ASSERT_EQ(games->ActiveContext(nullptr).document, beta);
    app->MainFrame()->UpdateCommands();
    QAction* close = app->MainFrame()->Action(GAMECMD::CloseGame);
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isEnabled());
    close->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !games->IsGameOpen(QStringLiteral("beta")); }));
    EXPECT_TRUE(games->IsGameOpen(QStringLiteral("alpha")));
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_TRUE(OpenGameAgain(*games, path, app->MainFrame()->MdiArea()));
    EXPECT_TRUE(games->IsGameOpen(QStringLiteral("beta")));
}

// A race's turn opened again asks what becomes of it: Cancel imports nothing,
// No keeps the turn and adds the report as a new revision.
TEST_F(GameLifeProgramTest, AReportOpenedAgainAsksWhatBecomesOfTheTurnImportedBefore) {
    CZELKDoc* doc = ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc);
    auto registry = doc->GameData().Registry();
    ASSERT_EQ(registry->GetLastRevision(12), 0);
    struct S_ANSWER {
        int button;
        uint16_t lastRevision;
    };
    for (const S_ANSWER& a : {S_ANSWER{CQueryDuplicate::IDCANCEL, 0}, S_ANSWER{CQueryDuplicate::IDNO, 1}}) {
        SCOPED_TRACE(a.button);
        QString asked;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* query = dynamic_cast<CQueryDuplicate*>(QApplication::activeModalWidget())) {
                asked = query->message;
                query->Button(a.button)->click();
            }
        });
        answer.start(20);
        const QStringList failed = app->OpenFiles({Drop(QStringLiteral("g7.rep"), SampleGameReport())});
        ASSERT_TRUE(failed.isEmpty());
        ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }, 30000));
        // The race, the game and the turn with the revision imported before.
        EXPECT_TRUE(asked.contains(QStringLiteral("Zorgons")) &&
                    asked.contains(QStringLiteral("galaxy7"), Qt::CaseInsensitive) &&
                    asked.contains(QStringLiteral("12 (revision 0)")))
            << asked.toStdString();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return registry->GetLastRevision(12) == a.lastRevision &&
                       !app->MainFrame()->Queues().activeImports.Count();
            },
            30000))
            << registry->GetLastRevision(12);
    }
}

// The duplicate question waits for the user, not the import: while the
// question about one game's report is open, another game's report is
// imported, and the answer then settles the first report.
TEST_F(GameLifeProgramTest, AnotherGamesReportIsImportedWhileADuplicateQuestionIsOpen) {
    CZELKDoc* alpha = ImportReport(QStringLiteral("alpha.rep"), SampleGameReport("Alpha"), QStringLiteral("alpha"));
    ASSERT_TRUE(alpha);
    auto registry = alpha->GameData().Registry();
    ASSERT_EQ(registry->GetLastRevision(12), 0);
    bool betaQueued = false;
    bool betaImportedWhileAsked = false;
    bool answered = false;
    int ticks = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* query = dynamic_cast<CQueryDuplicate*>(QApplication::activeModalWidget());
        if (!query || answered) return;
        if (!betaQueued) {
            betaQueued = true;
            EXPECT_TRUE(app->OpenFiles({Drop(QStringLiteral("beta.rep"), SampleGameReport("Beta"))}).isEmpty());
            return;
        }
        const CZELKDoc* beta = games->Document(QStringLiteral("beta"));
        betaImportedWhileAsked = beta && beta->Selection().Key().turn == 12;
        // Answered once the other game's report is in, or after about 30 s.
        if (betaImportedWhileAsked || ++ticks > 1500) {
            answered = true;
            query->Button(CQueryDuplicate::IDNO)->click();
        }
    });
    answer.start(20);
    ASSERT_TRUE(app->OpenFiles({Drop(QStringLiteral("alpha.rep"), SampleGameReport("Alpha"))}).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return answered; }, 60000));
    EXPECT_TRUE(betaImportedWhileAsked) << "the other game's report waited for the question";
    // No: the report opened again becomes the turn's next revision.
    ASSERT_TRUE(WaitUntil(
        [&] { return registry->GetLastRevision(12) == 1 && !app->MainFrame()->Queues().activeImports.Count(); }, 30000))
        << registry->GetLastRevision(12);
}

// A custom column made in a table's custom-columns dialog (added, copied, the
// copy deleted, renamed, given a formula) is kept in the profile: after a
// restart the list is the same and the table shows the column again.
TEST_F(GameLifeProgramTest, ACustomColumnSurvivesARestart) {
    CZELKDoc* doc = ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), QStringLiteral("galaxy7"));
    ASSERT_TRUE(doc);
    app->MainFrame()->Action(GAMECMD::Groups)->trigger();
    auto* view = dynamic_cast<CGroupsView*>(games->Host(QStringLiteral("galaxy7"))->FindView(VIEWID::Groups));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return bool(view->State().ViewData()); }, 30000));
    bool edited = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CTableCustom*>(QApplication::activeModalWidget());
        if (!dialog) return;
        answer.stop();
        dialog->AddColumn();
        dialog->List()->setCurrentItem(dialog->List()->topLevelItem(0));
        dialog->CopySelected();
        ASSERT_EQ(dialog->List()->topLevelItemCount(), 2);
        dialog->List()->setCurrentItem(dialog->List()->topLevelItem(1));
        dialog->DeleteSelected();
        ASSERT_EQ(dialog->List()->topLevelItemCount(), 1);
        dialog->List()->topLevelItem(0)->setText(1, QStringLiteral("Doubled"));
        EXPECT_TRUE(dialog->SetEditedExpression(0, QStringLiteral("2*3")));
        edited = true;
        dialog->accept();
    });
    answer.start(20);
    view->Columns().EditCustomColumns();
    ASSERT_TRUE(edited);
    const std::vector<S_NAMEDEXPRESSION> made = app->Settings().tables.CustomColumns(VIEWID::Groups);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, QStringLiteral("Doubled"));
    EXPECT_EQ(made[0].expression, u"2*3");

    // The program ends and a new one starts over the same folders, its lists read from the profile.
    program.reset();
    program = std::make_unique<CZELKProgram>(paths, Quiet(), false);
    host = &program->DocumentHost();
    games = &program->Games();
    app = &program->App();
    ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
    EXPECT_EQ(app->Settings().tables.CustomColumns(VIEWID::Groups), made);
    const CTableHeader header = app->Settings().tableCatalog.Header(VIEWID::Groups);
    EXPECT_TRUE(std::any_of(header.m_columns.begin(), header.m_columns.end(), [](const S_TABLECELLHEADER& c) {
        return c.m_customNumber >= 0;
    })) << "the groups table lost its custom column";
}

}  // namespace
