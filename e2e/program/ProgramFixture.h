#pragma once
// The running program for end-to-end tests: the program object main() runs,
// started over the test folders with its main window shown (no transport),
// and a document host whose questions are recorded and get `answer` (the
// question's default while it is empty).
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "client/program/DocumentHost.h"
#include "client/program/GameWindows.h"
#include "client/program/Program.h"
#include "client/shell/Application.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/widgets/tests/TestApp.h"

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

    // Makes the test folders under the name and starts the program.
    void StartProgram(const QString& folders) {
        ASSERT_TRUE(Make(folders));
        if (beforeStart) beforeStart();
        program = std::make_unique<CZELKProgram>(paths, Quiet(), false);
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
    void TearDown() override {
        program.reset();
        app = nullptr;
        games = nullptr;
        host = nullptr;
    }
};
