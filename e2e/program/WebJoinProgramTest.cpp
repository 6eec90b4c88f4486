// Requests to join web games in the running program (with the transport,
// its default transfer mode the web, a real access point on loopback): an
// accepted request leads to the question whether to create its game; Yes
// opens the joined game with the race and password of the request and the
// request is done with, No keeps it for the next time.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <mutex>

#include "client/document/ZELKDoc.h"
#include "client/program/GameWindows.h"
#include "client/program/Program.h"
#include "client/shell/app/Application.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/program/WebJoinSupport.h"
#include "transport/core/tests/WebServers.h"

namespace {

using namespace webjoin;

// The running program with the transport, its default transfer mode the web.
struct WebJoinProgramTest : ::testing::Test, WithTestApp, CAppTestFolders {
    webservers::AccessPoint ap;
    std::unique_ptr<CZELKProgram> program;
    CZELKApp* app = nullptr;
    QStringList questions;
    int answer = QMessageBox::Yes;

    void Start() {
        ASSERT_TRUE(Make(QStringLiteral("zelk-webjoin-program")));
        WriteWebDefaults(paths.profilePath, ap.Url());
        CZELKApp::S_OPTIONS options = Quiet();
        options.localGame = false;
        options.askJoinedGames = [this](const QString& question) {
            questions << question;
            return answer;
        };
        program = std::make_unique<CZELKProgram>(paths, options, true);
        app = &program->App();
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
    }
    void TearDown() override { program.reset(); }

    // A request the player sent earlier, and a change of the options that makes the checker look at once.
    void AddRequestAndApplyOptions() {
        {
            std::lock_guard lock(app->Accounts().m_cs);
            app->Accounts().requests[Key(u"Alpha")] = Request(CRequestItem::Sent, ap.Url());
        }
        app->MainFrame()->OnOptionsChanged(true);
    }
    int32_t StateOfAlpha() {
        std::lock_guard lock(app->Accounts().m_cs);
        const auto it = app->Accounts().requests.find(Key(u"Alpha"));
        return it == app->Accounts().requests.end() ? -1 : it->second.state;
    }
};

TEST_F(WebJoinProgramTest, AnAcceptedRequestIsAskedAboutAndYesOpensTheJoinedGame) {
    ap.Answer("query=state", Statuses({{"Alpha", "Ok"}}));
    Start();
    AddRequestAndApplyOptions();
    ASSERT_TRUE(WaitUntil([&] { return program->Games().Document(QStringLiteral("alpha")) != nullptr; }, 30000))
        << questions.join(u'\n').toStdString();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(u'1')) << questions[0].toStdString();
    CZELKDoc* doc = program->Games().Document(QStringLiteral("alpha"));
    bool raceFound = false;
    for (const auto& race : doc->Races().All())
        if (race.info.race == u"Ab") {
            raceFound = true;
            EXPECT_EQ(race.info.password, u"pw1234");
        }
    EXPECT_TRUE(raceFound);
    // The game follows the program's transport settings (the web).
    EXPECT_EQ(doc->Data().GetConnectionMode().transferMode, -1);
    EXPECT_TRUE(program->Games().Host(QStringLiteral("alpha")) != nullptr);
    // Its request is done with.
    EXPECT_EQ(StateOfAlpha(), -1);
}

TEST_F(WebJoinProgramTest, NoKeepsTheAcceptedRequestForTheNextTime) {
    ap.Answer("query=state", Statuses({{"Alpha", "Ok"}}));
    answer = QMessageBox::No;
    Start();
    AddRequestAndApplyOptions();
    ASSERT_TRUE(WaitUntil([&] { return !questions.isEmpty(); }, 30000));
    EXPECT_EQ(program->Games().Document(QStringLiteral("alpha")), nullptr);
    EXPECT_EQ(StateOfAlpha(), CRequestItem::Accepted);
    // The next delivery (a later start posts one) asks again; Yes then makes the game.
    answer = QMessageBox::Yes;
    app->MainFrame()->PostWebJoinAccepted(false);
    ASSERT_TRUE(WaitUntil([&] { return program->Games().Document(QStringLiteral("alpha")) != nullptr; }, 10000));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(StateOfAlpha(), -1);
}

}  // namespace
