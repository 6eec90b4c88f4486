#pragma once
// The running program for end-to-end tests: the program object main() runs,
// started over the test folders with its main window shown (no transport),
// and a document host whose questions are recorded and get `answer` (the
// question's default while it is empty).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/document/ZELKDoc.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindows.h"
#include "client/program/Program.h"
#include "client/shell/app/Application.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"

// The sample report (the Zorgons' turn 12 of Galaxy7) as an ordinary report: the sample is the
// race's last one, so its final states are cut. `game` and `turn` rename its game and turn;
// each edit replaces the first occurrence of a text.
inline std::string SampleGameReport(const std::string& game = "Galaxy7", int turn = 12,
                                    const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/client/turndata/report/tests/data/zorgons_t12.rep",
                     std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t final = text.find("Here the final races states");
    if (final != std::string::npos) text.resize(final);
    const std::string from = "Galaxy7 Turn 12";
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), game + " Turn " + std::to_string(turn));
    for (const auto& [was, now] : edits) {
        const size_t pos = text.find(was);
        EXPECT_NE(pos, std::string::npos) << was;
        if (pos != std::string::npos) text.replace(pos, was.size(), now);
    }
    return text;
}

struct ProgramFixture : ::testing::Test, WithTestApp, CAppTestFolders {
    std::unique_ptr<CZELKProgram> program;
    CProgramDocumentHost* host = nullptr;
    CGameWindows* games = nullptr;
    CZELKApp* app = nullptr;
    QStringList questions;
    std::optional<EAnswer> answer;

    // Runs after the test folders are made and before the program starts
    // (files a start reads: macros, settings).
    std::function<void()> beforeStart;

    // Makes the test folders under the name and starts the program; with its
    // transport, as main() starts it, when the test asks for it.
    void StartProgram(const QString& folders, bool withTransport = false) {
        ASSERT_TRUE(Make(folders));
        if (beforeStart) beforeStart();
        program = std::make_unique<CZELKProgram>(paths, Quiet(), withTransport);
        host = &program->DocumentHost();
        games = &program->Games();
        app = &program->App();
        host->SetAnswerer([this](int, const QString& text, EAnswer def) {
            questions << text;
            return answer.value_or(def);
        });
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->resize(1000, 700);
        app->MainFrame()->show();
    }
    // Writes the text as in/<name> of the test folder; its path.
    QString Drop(const QString& name, const std::string& text) {
        const QString path = dir.filePath(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        return path;
    }
    // Opens the report as File Open does and waits until the game's document is at the turn
    // with its windows; the document (null, with a failure, when it did not come).
    CZELKDoc* ImportReport(const QString& name, const std::string& text, const QString& game, int turn = 12) {
        const QStringList failed = app->OpenFiles({Drop(name, text)});
        EXPECT_TRUE(failed.isEmpty()) << failed.join(u' ').toStdString();
        const bool shown = WaitUntil(
            [&] {
                CZELKDoc* doc = games->Document(game);
                return doc && doc->Selection().Key().turn == turn && games->Host(game);
            },
            30000);
        EXPECT_TRUE(shown) << game.toStdString() << " turn " << turn;
        return shown ? games->Document(game) : nullptr;
    }
    void TearDown() override {
        program.reset();
        app = nullptr;
        games = nullptr;
        host = nullptr;
    }
};
