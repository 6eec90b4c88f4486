#pragma once
// The running program with its personal server listening on loopback: the
// first start makes the local game (the player's race, Pioneers, with one home
// planet at turn 0) and opens it. The test plays it through the program's
// windows, dialogs and commands; the server is only asked to make the turn
// now, as its scheduler would once every race sent orders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QTcpServer>
#include <QTimer>
#include <functional>

#include "client/document/ZELKDoc.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/OrderWindows.h"
#include "client/program/Program.h"
#include "client/program/ViewIds.h"
#include "client/script/ScriptGlobals.h"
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
    const CTableHeader header = CopyTableHeader(view.TableId());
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
        ini.write("[Settings]\nRoot=" + serverFolder.toUtf8() +
                  "\nListen=1\nListenAddress=127.0.0.1\nListenPort=" + QByteArray::number(port) + "\nLocator=0\n");
        ini.close();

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
            WaitUntil([&] { return doc->GetCurrentGameKey().turn == 0 && Editor() && Editor()->InSync(); }, 60000))
            << ProgramLog().toStdString();
        ASSERT_EQ(doc->GetConnectionMode().transferMode, 1) << ProgramLog().toStdString();
    }
    void TearDown() override {
        if (app) EXPECT_TRUE(app->SaveAllModified());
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
    int Turn() const { return doc->GetCurrentGameKey().turn; }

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

    // The server's listing lines of the race's orders of a turn: each order line as
    // the server read it ("> " and the line) with the line after it (its verdict).
    std::vector<std::pair<QString, QString>> Listing(int turn) const {
        std::vector<std::pair<QString, QString>> out;
        // The server names a listing by the race's first three letters, the turn and a sequence number.
        const QString prefix = QStringLiteral("Pio%1").arg(turn, 3, 10, QLatin1Char('0'));
        for (QDirIterator it(serverFolder + kGame, {QStringLiteral("*.irp")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (!QFileInfo(path).fileName().startsWith(prefix, Qt::CaseInsensitive)) continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QStringList lines = QString::fromLatin1(f.readAll()).remove(u'\r').split(u'\n');
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                if (lines[i].startsWith(QLatin1String("> ")) && !lines[i].startsWith(QLatin1String("> #")))
                    out.emplace_back(lines[i].mid(2), lines[i + 1]);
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

    // The server makes the next turn now; the program hears of it, fetches the
    // report over loopback and the open game shows the turn.
    void MakeTurn() {
        const int next = Turn() + 1;
        CServerBridge* bridge = app->Workers() ? app->Workers()->Bridge() : nullptr;
        ASSERT_NE(bridge, nullptr);
        bridge->Post([](KORBAST_HOST::IKorbastHost& host) {
            int turn = 0;
            host.MakeTurn("local", turn);
        });
        // The order editor shows the new turn's (empty) orders.
        ASSERT_TRUE(WaitUntil(
            [&] { return Turn() == next && Editor()->InSync() && Editor()->Core().SnapshotKey().turn == next; },
            120000))
            << "turn " << Turn() << "\n"
            << ProgramLog().toStdString() << TransportLog().toStdString() << ServerLog().toStdString();
    }
};

}  // namespace playturns
