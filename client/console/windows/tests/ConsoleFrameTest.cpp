// The console frame with its four panes, offscreen.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "client/console/ConsoleMacros.h"
#include "client/console/tests/ConsoleTestSupport.h"
#include "client/console/windows/ConsoleEdit.h"
#include "client/console/windows/ConsoleFrame.h"
#include "client/console/windows/ConsoleTrees.h"
#include "client/foundation/FontsAndColors.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"

namespace {

// Drives the whole console frame, with its macro tree, editor and screen, through widget calls and
// events. The fixture creates two macros before the frame, so the tree starts with macro1 and
// macro2, and replaces the question box with a hook returning a chosen answer. Tests act on one
// pane and check its effect on the others or on the shared macro map. Focus, layout and closing
// are waited for, since they need not be finished when the call returns.
class ConsoleFrameTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        SetConsoleTexts();
        profile = CProfile::FromFile(dir.path() + QStringLiteral("/zelk.ini"));
        // The size must be in the profile before the frame is made. 40 by 10 cells is small enough
        // to leave room around the console in a 900 by 700 frame.
        profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("ConsoleWidth"), 40);
        profile->WriteInt(QStringLiteral("Settings"), QStringLiteral("ConsoleHeight"), 10);
        ConsoleMacros::Create(macros, false, Folder());
        ConsoleMacros::Create(macros, false, Folder());
        // The hook reads the member at each question, so a test can change the answer halfway. No
        // real message box opens to block the run.
        previousHook = SetQuestionHook([this](QWidget*, const QString&) { return answer; });
        frame = std::make_unique<CConsoleFrame>(&game, macros, game.tables, dir.path(), S_SCRIPTOBJECTS{}, nullptr,
                                                profile.get());
        frame->resize(900, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // Both macros must be in the tree before a test looks one up by name.
        ASSERT_TRUE(WaitUntil([&] { return frame->Functions()->MacroItem()->childCount() == 2; }));
    }
    void TearDown() override {
        // The frame goes while the hook is still set, so a question asked during its destruction
        // would not open a real box.
        frame.reset();
        SetQuestionHook(previousHook);
    }
    std::u16string Folder() const { return dir.path().toStdU16String(); }

    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CFakeConsoleGame game;
    MACRO_MAP macros;
    std::unique_ptr<CConsoleFrame> frame;
    QuestionHook previousHook;
    int answer = QMessageBox::Yes;
};

}  // namespace

TEST_F(ConsoleFrameTest, FirstLayoutAndAPicture) {
    frame->RestoreFromContext();
    QTest::qWait(50);
    EXPECT_EQ(frame->MainSplitter()->sizes().at(0), CConsoleFrame::kLeftWidth);
    EXPECT_EQ(frame->LeftSplitter()->sizes().at(0), CConsoleFrame::kFunctionsHeight);
    EXPECT_EQ(frame->RightSplitter()->sizes().at(0), CConsoleFrame::kScreenHeight);
    frame->Functions()->expandAll();
    frame->Editor()->ShowMacro(QStringLiteral("macro1"));
    const QString path = GrabToPng(*frame, QStringLiteral("console_frame"));
    EXPECT_FALSE(QImage(path).isNull());
}

TEST_F(ConsoleFrameTest, SmallConsoleIsCentredAndALargeOneScrolls) {
    frame->RestoreFromContext();
    QTest::qWait(50);
    CConsoleWindow* console = frame->Console();
    QWidget* viewport = frame->View()->viewport();
    ASSERT_LT(console->width(), viewport->width());
    // One pixel of tolerance covers the halving of an odd gap: 201 spare pixels give 100 on one
    // side and 101 on the other.
    EXPECT_NEAR(console->x(), (viewport->width() - console->width()) / 2, 1);
    console->Console().SetSizeForAll(400, 100, profile.get());
    ASSERT_TRUE(WaitUntil([&] { return console->width() > viewport->width(); }));
    // Centring would give a negative position here, for example -200 for a console 400 pixels
    // wider than its viewport. The left edge must stay at 0 so that scrolling can reach every
    // column.
    EXPECT_EQ(console->x(), 0);
    EXPECT_GT(frame->View()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ConsoleFrameTest, DoubleClickShowsTheMacroAndEditsAreStoredOnLeaving) {
    CConsoleFunctions* tree = frame->Functions();
    QTreeWidgetItem* item = tree->FindMacro(QStringLiteral("macro1"));
    ASSERT_TRUE(item);
    // Emits the tree's signal directly, so the test does not depend on where the item is drawn.
    emit tree->itemDoubleClicked(item, 0);
    CConsoleEdit* editor = frame->Editor();
    ASSERT_TRUE(editor->HasMacro());
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_TRUE(editor->toPlainText().startsWith(QStringLiteral("proc macro1")));
    // With everything selected, the insertion replaces the whole text as typing would, and so
    // counts as an edit to be stored.
    editor->selectAll();
    editor->insertPlainText(QStringLiteral("proc macro1\nprint 5"));
    // Showing a second macro stores the first one's change.
    editor->ShowMacro(QStringLiteral("macro2"));
    S_MACRO stored;
    // Reads from the macro map rather than the editor, which proves that the change was really
    // stored.
    ASSERT_TRUE(ConsoleMacros::Load(macros, u"macro1", stored));
    EXPECT_EQ(N(stored.m_text), "proc macro1\nprint 5");
    EXPECT_EQ(N(editor->Macro().m_name), "macro2");
    // Leaving the editor stores too; and the console runs the stored text.
    frame->activateWindow();
    // The editor must truly hold the focus first, otherwise moving it to the console would not be
    // a leave and nothing would be stored.
    editor->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return editor->hasFocus(); }));
    editor->selectAll();
    editor->insertPlainText(QStringLiteral("proc macro2\nprint 6"));
    frame->Console()->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return !editor->hasFocus(); }));
    ASSERT_TRUE(ConsoleMacros::Load(macros, u"macro2", stored));
    EXPECT_EQ(N(stored.m_text), "proc macro2\nprint 6");
}

TEST_F(ConsoleFrameTest, DeletingTheShownMacroEmptiesTheEditor) {
    CConsoleFunctions* tree = frame->Functions();
    frame->Editor()->ShowMacro(QStringLiteral("macro1"));
    // The delete command works on the tree's current item, so the item is chosen before the
    // command is sent.
    tree->setCurrentItem(tree->FindMacro(QStringLiteral("macro2")));
    tree->OnCommand(CConsoleFunctions::ID_DELETE);
    EXPECT_FALSE(ConsoleMacros::Exists(macros, u"macro2"));
    EXPECT_FALSE(tree->FindMacro(QStringLiteral("macro2")));
    EXPECT_TRUE(frame->Editor()->HasMacro());  // another macro: unchanged
    // A refused question must leave the macro in place.
    answer = QMessageBox::No;
    tree->setCurrentItem(tree->FindMacro(QStringLiteral("macro1")));
    tree->OnCommand(CConsoleFunctions::ID_DELETE);
    EXPECT_TRUE(ConsoleMacros::Exists(macros, u"macro1"));
    answer = QMessageBox::Yes;
    // The item is still current after the refusal, so the same command now deletes macro1, the one
    // being shown.
    tree->OnCommand(CConsoleFunctions::ID_DELETE);
    EXPECT_FALSE(frame->Editor()->HasMacro());
    EXPECT_TRUE(frame->Editor()->isReadOnly());
    EXPECT_TRUE(frame->Editor()->toPlainText().isEmpty());
}

TEST_F(ConsoleFrameTest, LabelEditsRenameOrAreUndone) {
    CConsoleFunctions* tree = frame->Functions();
    QTreeWidgetItem* item = tree->FindMacro(QStringLiteral("macro1"));
    // Setting the text raises the same change signal as an edit in place. "proc" opens a macro's
    // text, so it is refused as a name, in capitals too.
    item->setText(0, QStringLiteral("PROC"));  // refused: the label goes back
    EXPECT_EQ(item->text(0), QStringLiteral("macro1"));
    item->setText(0, QStringLiteral("macro2"));  // another macro's name
    EXPECT_EQ(item->text(0), QStringLiteral("macro1"));
    item->setText(0, QStringLiteral("Tool.One"));
    // An accepted name is normalised: the dot is dropped and the letters become lower case, so the
    // label can differ from what was typed.
    EXPECT_EQ(item->text(0), QStringLiteral("toolone"));
    EXPECT_TRUE(ConsoleMacros::Exists(macros, u"toolone"));
    EXPECT_EQ(N(frame->Editor()->Macro().m_name), "toolone");  // the editor shows it under its new name
}

TEST_F(ConsoleFrameTest, ContextMenuOnlyOnTheMacroBranch) {
    CConsoleFunctions* tree = frame->Functions();
    // The built-in functions cannot be edited, so neither their branch nor its children offer a
    // menu.
    EXPECT_EQ(tree->MakeContextMenu(tree->FunctionsItem()), nullptr);
    EXPECT_EQ(tree->MakeContextMenu(tree->FunctionsItem()->child(0)), nullptr);
    // The caller owns the returned menu, hence the smart pointer.
    std::unique_ptr<QMenu> onBranch(tree->MakeContextMenu(tree->MacroItem()));
    ASSERT_TRUE(onBranch);
    const auto actions = onBranch->actions();
    // Asserted rather than expected, because the lines below index up to action 3.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());  // empty and delete need a macro
    EXPECT_FALSE(actions[3]->isEnabled());
    std::unique_ptr<QMenu> onMacro(tree->MakeContextMenu(tree->FindMacro(QStringLiteral("macro1"))));
    EXPECT_TRUE(onMacro->actions()[3]->isEnabled());
    // A new function appears as the last macro, its file made.
    tree->setCurrentItem(tree->MacroItem());
    tree->OnCommand(CConsoleFunctions::ID_NEW_FUNCTION);
    // macro1 and macro2 are taken, so the new function is named macro3.
    EXPECT_TRUE(tree->FindMacro(QStringLiteral("macro3")));
    EXPECT_TRUE(ConsoleMacros::Exists(macros, u"macro3"));
}

TEST_F(ConsoleFrameTest, EscapeOnTheCommandLineClosesTheFrame) {
    frame->Console()->setFocus();
    QTest::keyClick(frame->Console(), Qt::Key_Escape);
    // Checks that the frame is hidden, not destroyed, as the fixture still owns it.
    ASSERT_TRUE(WaitUntil([&] { return !frame->isVisible(); }));
}
