#pragma once
// The running program with its personal server listening on loopback: the
// first start makes the local game (the player's race, Pioneers, with one home
// planet at turn 0, and two races the server's automated player plays) and
// opens it. The test plays it only through the program's windows, dialogs,
// commands and keys: the player ends the turn, and the server makes it once
// the automated races have sent their orders too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "client/document/ZELKDoc.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/OrderWindows.h"
#include "client/program/Program.h"
#include "client/program/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkerLinks.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/tables/TableView.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "server/host/KorbastApi.h"

namespace playturns {

inline const QString kGame = QStringLiteral("local");

inline int FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    return probe.serverPort();
}

// Runs the action once on the first modal dialog of the kind shown (polled
// while a command's dialog runs its own event loop).
template <typename T>
void WhenModal(std::function<void(T&)> action) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* t = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(*t);
        }
    });
    timer->start(10);
}

// The text of a table row's cell of a column.
inline QString Cell(const CTableView& view, const TableRow& row, int column) {
    // The view's state has no const access; reading its column set changes nothing.
    const CTableHeader header = const_cast<CTableView&>(view).State().Header();
    const int index = header.GetCellIndex(column);
    if (index < 0 || size_t(index) >= row->m_cells.size()) return {};
    S_TABLECELL c = row->m_cells[size_t(index)];
    c.UpdateText();
    return QString::fromStdU16String(c.m_text);
}

struct PlayTurnsFixture : ::testing::Test, WithTestApp, CAppTestFolders {
    QString serverFolder;
    std::unique_ptr<CZELKProgram> program;
    CGameWindows* games = nullptr;
    CZELKApp* app = nullptr;
    CZELKDoc* doc = nullptr;

    void SetUp() override {
        ASSERT_TRUE(Make(QStringLiteral("zelk-play-turns")));
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg/config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg/data")).toUtf8());
        const QString instance = paths.instanceName;
        paths = S_APPPATHS::ForProgram(paths.programFolder);
        paths.instanceName = instance;
        ASSERT_TRUE(paths.dataRoot.startsWith(dir.path())) << paths.dataRoot.toStdString();
        serverFolder = paths.dataRoot + QStringLiteral("SrvRoot/");
        QDir().mkpath(serverFolder);
        const int port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        QFile ini(serverFolder + QStringLiteral("korbast.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The automated player from the build tree; every turn's listings stay to be read.
        ini.write("[Settings]\nRoot=" + serverFolder.toUtf8() +
                  "\nListen=1\nListenAddress=127.0.0.1\nListenPort=" + QByteArray::number(port) +
                  "\nLocator=0\nHistoryDepth=20\nAIPlayer=" TROMLET_PROGRAM " " TELDPLAY_PROGRAM "\nAITimeLimit=120\n");
        ini.close();
        // The automated players' lock, which every program of the user shares, is this test's own.
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toUtf8());

        CZELKApp::S_OPTIONS options = Quiet();
        options.personalServer = true;
        options.serverLibrary = QStringLiteral(ZELK_KORBAST_LIBRARY);
        program = std::make_unique<CZELKProgram>(paths, options, true);
        games = &program->Games();
        app = &program->App();
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->resize(1200, 860);
        app->MainFrame()->show();
        ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 120000)) << ProgramLog().toStdString();
        doc = games->Document(kGame);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(
            WaitUntil([&] { return doc->Selection().Key().turn == 0 && Editor() && Editor()->InSync(); }, 60000))
            << ProgramLog().toStdString();
        ASSERT_EQ(doc->Data().GetConnectionMode().transferMode, 1) << ProgramLog().toStdString();
    }
    void TearDown() override {
        if (app) {
            EXPECT_TRUE(app->SaveAllModified());
        }
        program.reset();
    }

    QString ProgramLog() const { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }
    QString TransportLog() const { return app->MainFrame()->NotifyBar()->Log(0)->toPlainText(); }
    QString ServerLog() const {
        QFile f(serverFolder + QStringLiteral("korbast.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    CGameWindowHost* Host() { return games->Host(kGame); }
    COrderEdit* Editor() {
        COrderBar* bar = COrderBar::Of(*games);
        return bar && doc ? bar->Editor(doc) : nullptr;
    }
    QString Orders() { return Editor()->toPlainText(); }
    int Turn() const { return doc->Selection().Key().turn; }

    // Waits until the editor shows a line that begins with the text, checked; its verdict (empty: accepted).
    std::optional<QString> Verdict(const QString& line, int timeoutMs = 15000) {
        std::optional<QString> verdict;
        WaitUntil(
            [&] {
                if (!Editor()->InSync()) return false;
                for (const S_ORDERLINE& l : Editor()->Core().Snapshot().lines)
                    if (QString::fromStdU16String(l.line).trimmed().startsWith(line)) {
                        verdict = QString::fromStdU16String(l.message);
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return verdict;
    }

    // The server's listing lines of a race's orders of a turn: each order line as the server read it
    // ("> " and the line) with the line after it (its verdict). The server names a listing by the
    // race's first three letters, the turn and a sequence number; an empty prefix takes every race's.
    std::vector<std::pair<QString, QString>> Listing(int turn, const QString& race = QStringLiteral("Pio"),
                                                     QStringList* races = nullptr) const {
        std::vector<std::pair<QString, QString>> out;
        const QRegularExpression name(QStringLiteral("^(%1[A-Za-z]*)%2")
                                          .arg(race.isEmpty() ? QStringLiteral("[A-Za-z]{3}") : race)
                                          .arg(turn, 3, 10, QLatin1Char('0')),
                                      QRegularExpression::CaseInsensitiveOption);
        for (QDirIterator it(serverFolder + kGame, {QStringLiteral("*.irp")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            const QRegularExpressionMatch match = name.match(QFileInfo(path).fileName());
            if (!match.hasMatch()) continue;
            // A race's own listings are in its numbered folder (copies on their way elsewhere are not).
            bool raceFolder = false;
            QFileInfo(path).dir().dirName().toInt(&raceFolder);
            if (!raceFolder) continue;
            if (races && !races->contains(match.captured(1), Qt::CaseInsensitive)) races->append(match.captured(1));
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QStringList lines = QString::fromLatin1(f.readAll()).remove(u'\r').split(u'\n');
            // A blank line or a command line ("#...") is echoed without a verdict.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                if (!lines[i].startsWith(QLatin1String("> ")) || lines[i].startsWith(QLatin1String("> #")) ||
                    lines[i].mid(2).trimmed().isEmpty())
                    continue;
                out.emplace_back(lines[i].mid(2), lines[i + 1]);
            }
        }
        return out;
    }

    // Sends all orders through the program's command; the validator, when the
    // lines differ from their checked forms, gets `choice`.
    void SendAll(int choice, int* validated = nullptr) {
        // The game's commands follow its active window, which a closing dialog hands back a moment later.
        ASSERT_TRUE(WaitUntil([&] {
            app->MainFrame()->UpdateCommands();
            return app->MainFrame()->Action(GAMECMD::SendAllOrders)->isEnabled();
        }));
        int shown = 0;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* v = dynamic_cast<COrderValidator*>(QApplication::activeModalWidget())) {
                ++shown;
                v->done(choice);
            }
        });
        answer.start(20);
        const qsizetype sent = Orders().count(QStringLiteral("-- Sent at "));
        ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::SendAllOrders));
        // The document marks what it queued, and the transport's completion what went out.
        ASSERT_TRUE(WaitUntil([&] { return Orders().count(QStringLiteral("-- Sent at ")) > sent; }, 60000))
            << Orders().toStdString() << ProgramLog().toStdString();
        if (validated) *validated = shown;
    }

    // The ways a player ends the turn.
    enum class EEnd { Menu, HotKey, OrderBar };

    QString Status() const { return app->MainFrame()->StatusPane(0)->text(); }
    // The title of the game's active window.
    QString ActiveTitle() const {
        QMdiSubWindow* sub = games->Area() ? games->Area()->activeSubWindow() : nullptr;
        return sub ? sub->windowTitle() : QString();
    }

    // The player ends the turn (the orders not sent yet go with it); the server makes the turn
    // once its automated races have sent their orders, the report comes back into the open game
    // on its own, and the program says so in its status bar and its windows' titles.
    void EndTurn(EEnd way) {
        const int next = Turn() + 1;
        CZELKMainFrame& frame = *app->MainFrame();
        // Orders not sent yet go with the end of the turn: the validator, when it shows, gets the checked forms.
        QTimer validate;
        QObject::connect(&validate, &QTimer::timeout, [&] {
            if (auto* v = dynamic_cast<COrderValidator*>(QApplication::activeModalWidget()))
                v->done(COrderValidator::UseNormalized);
        });
        validate.start(20);
        // The player looks at the game whose turn he ends (a report of another game may have come to the front).
        CGameWindowHost* game = games->HostOf(doc);
        ASSERT_NE(game, nullptr);
        if (!game->Owns(games->Area()->activeSubWindow())) {
            const std::vector<int> views = game->ViewIds();
            ASSERT_FALSE(views.empty());
            ASSERT_TRUE(game->ActivateView(views.back()));
        }
        ASSERT_TRUE(WaitUntil([&] {
            frame.UpdateCommands();
            return frame.Action(GAMECMD::EndTurn) && frame.Action(GAMECMD::EndTurn)->isEnabled();
        }));
        switch (way) {
            case EEnd::Menu:
                frame.Action(GAMECMD::EndTurn)->trigger();
                break;
            case EEnd::HotKey: {
                // The default key reaches the command wherever the focus is in the main window.
                frame.activateWindow();
                QApplication::setActiveWindow(&frame);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &frame;
                QTest::keyClick(target, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            }
            case EEnd::OrderBar: {
                QToolButton* button = nullptr;
                for (QToolBar* bar : frame.findChildren<QToolBar*>(QStringLiteral("orderCommands")))
                    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(frame.Action(GAMECMD::EndTurn))))
                        button = b;
                ASSERT_NE(button, nullptr) << "the order bar has no end-of-turn button";
                ASSERT_TRUE(button->isVisible() && button->isEnabled());
                button->click();
                break;
            }
        }
        // Nothing but the program: the turn comes on its own.
        ASSERT_TRUE(WaitUntil(
            [&] { return Turn() == next && Editor()->InSync() && Editor()->Core().SnapshotKey().turn == next; },
            120000))
            << "turn " << Turn() << "\n"
            << Orders().toStdString() << ProgramLog().toStdString() << TransportLog().toStdString()
            << ServerLog().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return Status().contains(QStringLiteral("Turn %1 received").arg(next)); }, 10000))
            << Status().toStdString();
        EXPECT_TRUE(WaitUntil(
            [&] {
                return ActiveTitle().endsWith(QStringLiteral(", turn %1").arg(next)) ||
                       ActiveTitle().contains(QStringLiteral(", turn %1 ").arg(next));
            },
            10000))
            << ActiveTitle().toStdString();
        EXPECT_TRUE(ActiveTitle().contains(QString::fromStdU16String(doc->Paths().GetGameName()), Qt::CaseInsensitive))
            << ActiveTitle().toStdString();
    }
    // Ends the turn through the Game menu.
    void MakeTurn() { EndTurn(EEnd::Menu); }
};

}  // namespace playturns
