// The filter texts the player types are the application's input history:
// they are written to the profile at exit and offered again at the next start.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>

#include "client/foundation/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/shell/base/AppSettings.h"
#include "client/tables/FilterStringEdit.h"
#include "e2e/program/ProgramFixture.h"

namespace {

struct FilterHistoryProgramTest : ProgramFixture {
    // A filter edit of the planets table, as its window opens it with the application's history;
    // the text accepted with OK.
    void TypeFilter(const QString& text) {
        CFilterStringEdit edit(app->Settings().tableCatalog, VIEWID::Planets, &app->Settings().history);
        edit.SetFilterText(text);
        edit.accept();
    }
    QStringList Offered() {
        CFilterStringEdit edit(app->Settings().tableCatalog, VIEWID::Planets, &app->Settings().history);
        QStringList texts;
        for (int i = 0; i < edit.Text()->count(); ++i) texts << edit.Text()->itemText(i);
        return texts;
    }
};

TEST_F(FilterHistoryProgramTest, TypedFiltersAreOfferedAgainAfterARestart) {
    StartProgram(QStringLiteral("zelk-program-filters"));
    TypeFilter(QStringLiteral("{Mass} > 3"));
    TypeFilter(QStringLiteral("{Mass} < 9"));
    ASSERT_EQ(Offered(), (QStringList{"{Mass} < 9", "{Mass} > 3"}));

    program.reset();  // the exit writes the settings
    {
        QSettings ini(paths.profilePath, QSettings::IniFormat);
        const QString table = QStringLiteral("History/%1/").arg(VIEWID::Planets);
        EXPECT_EQ(ini.value(table + QStringLiteral("Count")).toInt(), 50);
        EXPECT_EQ(ini.value(table + QStringLiteral("1")).toString(), QStringLiteral("{Mass} < 9"));
    }

    program = std::make_unique<CZELKProgram>(paths, Quiet(), false);
    app = &program->App();
    ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
    // The padding of the stored list is not offered as texts.
    EXPECT_EQ(Offered(), (QStringList{"{Mass} < 9", "{Mass} > 3"}));
}

}  // namespace
