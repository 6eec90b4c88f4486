#pragma once
// The running program for end-to-end tests: the application started over the
// test folders with its game windows and main window shown, and a document
// host whose questions are recorded and get `answer` (the question's default
// while it is empty).
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <optional>

#include "client/DocumentHost.h"
#include "client/GameWindows.h"
#include "client/shell/Application.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"

struct ProgramFixture : ::testing::Test, WithTestApp, CAppTestFolders {
    std::unique_ptr<CProgramDocumentHost> host;
    std::unique_ptr<CGameWindows> games;
    std::unique_ptr<CZELKApp> app;
    QStringList questions;
    std::optional<EAnswer> answer;

    // Makes the test folders under the name and starts the program.
    void StartProgram(const QString& folders) {
        ASSERT_TRUE(Make(folders));
        host = std::make_unique<CProgramDocumentHost>();
        host->SetAnswerer([this](int, const QString& text, EAnswer def) {
            questions << text;
            return answer.value_or(def);
        });
        games = std::make_unique<CGameWindows>(*host);
        app = std::make_unique<CZELKApp>(paths, Quiet());
        app->SetGameWindows(games.get());
        app->SetFrameSetup([this](CZELKMainFrame& frame) { games->SetFrame(&frame); });
        ASSERT_EQ(app->InitInstance({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->resize(1000, 700);
        app->MainFrame()->show();
    }
    void TearDown() override {
        if (app) {
            games->CloseAll();
            app->ExitInstance();
        }
        app.reset();
        games.reset();
        host.reset();
    }
};
