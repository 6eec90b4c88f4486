/*
 * Tests the mail templates at three levels: the tree core that lists and changes them in memory,
 * the game's store that commits them to disk, and the widgets that show and edit them. AddNamed
 * seeds a CMailTemplateContainer, a test acts through the core or a widget, and many tests then
 * read the container back, so a change that stopped at the widget would be noticed. The window
 * tests share a fixture whose program container is built and filled anew for each test. Where two
 * widgets have to hear of each other, both are given the same CTemplatesBroadcast.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/FontsAndColors.h"
#include "client/mail/GameTemplates.h"
#include "client/mail/windows/TemplateEditor.h"
#include "client/mail/windows/TemplatesBroadcast.h"
#include "client/mail/windows/TemplatesFolders.h"
#include "client/mail/windows/TemplatesFrame.h"
#include "client/widgets/tests/TestApp.h"

using ::testing::ElementsAre;

namespace {
// Keeps the order of the nodes, so an ElementsAre on the result checks the sorting as well as the
// content.
std::vector<QString> Texts(const std::vector<S_TEMPLATENODE>& nodes) {
    std::vector<QString> out;
    for (const S_TEMPLATENODE& n : nodes) out.push_back(n.text);
    return out;
}
// AddTemplate chooses the name itself, so the wanted name needs a rename afterwards. ASSERT_TRUE
// requires a void function and leaves only this helper: after a failed rename the calling test
// still goes on.
void AddNamed(CMailTemplateContainer& store, int type, const QString& name, const QString& text = {}) {
    const QString made = store.AddTemplate(type);
    ASSERT_TRUE(store.RenameTemplate(type, made.toStdU16String(), name.toStdU16String()));
    // Read, change and write back, so the record keeps whatever else the store put in it and only
    // the text is replaced.
    S_MAILTEMPLATE t;
    store.GetTemplate(type, name.toStdU16String(), t);
    t.text = text.toStdU16String();
    store.UpdateTemplate(type, t);
}
}  // namespace

// ---- the tree's content and commands -----------------------------------------------------------

TEST(TemplatesTreeCore, ProgramStoreThenGameStoreEachWithEveryTypeInOrder) {
    CMailTemplateContainer program(TemplateTypeNames()), game(TemplateTypeNames());
    // "b" goes in before "a", so the expected order a, b can only come from sorting and not from
    // the order of adding.
    AddNamed(program, 1, "b");
    AddNamed(program, 1, "a");
    AddNamed(game, 4, "x");
    CTemplatesTreeCore core(&program, &game, "Alpha");
    const std::vector<S_TEMPLATENODE> roots = core.Build();
    // An ASSERT, because the lines below index roots[0] and roots[1] and must not run on a shorter
    // vector.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_TRUE(roots[0].common);
    EXPECT_EQ(roots[1].text, "Alpha");
    EXPECT_FALSE(roots[1].common);
    ASSERT_EQ(roots[0].children.size(), 5u);
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(roots[0].children[size_t(t)].type, t);
        EXPECT_EQ(roots[0].children[size_t(t)].text, TemplateTypeNames().at(t));
    }
    EXPECT_THAT(Texts(roots[0].children[1].children), ElementsAre("a", "b"));
    EXPECT_THAT(Texts(roots[1].children[4].children), ElementsAre("x"));
    // Depth counts from the root: 0 for a store, 1 for a type, 2 for a template. CommandEnabled
    // takes the same numbers.
    EXPECT_EQ(roots[1].children[4].children[0].depth, 2);
    EXPECT_EQ(CTemplatesTreeCore(&program, nullptr, "").Build().size(), 1u);  // no game: the program's only
}

// One row for each command, with the expected answer at depths 0, 1 and 2. A new template can be
// asked for on a type or on a template in it, emptying only on the type, and a store item offers
// none of the five. The streamed command number tells which row failed.
TEST(TemplatesTreeCore, CommandsApplyByDepth) {
    struct Case {
        int command;
        bool depth0, depth1, depth2;
    } cases[] = {{CTemplatesTreeCore::kNew, false, true, true},
                 {CTemplatesTreeCore::kCopy, false, false, true},
                 {CTemplatesTreeCore::kRename, false, false, true},
                 {CTemplatesTreeCore::kDelete, false, false, true},
                 {CTemplatesTreeCore::kDeleteAll, false, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(CTemplatesTreeCore::CommandEnabled(c.command, 0), c.depth0) << c.command;
        EXPECT_EQ(CTemplatesTreeCore::CommandEnabled(c.command, 1), c.depth1) << c.command;
        EXPECT_EQ(CTemplatesTreeCore::CommandEnabled(c.command, 2), c.depth2) << c.command;
    }
}

TEST(TemplatesTreeCore, RenamingOntoATakenOrEmptyNameFailsAndUnknownTypesDoNothing) {
    CMailTemplateContainer program(TemplateTypeNames());
    CTemplatesTreeCore core(&program, nullptr, "");
    AddNamed(program, 0, "a");
    AddNamed(program, 0, "b");
    // The first argument picks the store, true for the program's and false for the game's. The
    // target name "b" is taken, so nothing may change.
    EXPECT_FALSE(core.RenameTemplate(true, 0, "a", "b"));
    // Two blanks, not an empty string: a name made only of spaces counts as empty too.
    EXPECT_FALSE(core.RenameTemplate(true, 0, "a", "  "));
    EXPECT_TRUE(core.RenameTemplate(true, 0, "a", "c"));
    // Type -1 is how Item reports that there is no such template. The old name must be gone, not
    // kept beside the new one.
    EXPECT_EQ(core.Item(true, 0, "a").type, -1);
    EXPECT_EQ(core.Item(true, 0, "c").type, 0);
    // An empty name is the sign that nothing was added, here because -1 is no type.
    EXPECT_TRUE(core.AddTemplate(true, -1).isEmpty());
    EXPECT_TRUE(core.AddTemplate(false, 0).isEmpty());  // no game store
    // The copy comes back under a new name in the same type, so type 0 now holds "b", "c" and the
    // copy for ClearType to remove.
    const QString copy = core.CopyTemplate(true, 0, "c");
    EXPECT_FALSE(copy.isEmpty());
    EXPECT_EQ(core.Item(true, 0, copy).type, 0);
    core.ClearType(true, 0);
    // Only the templates go; the type's own node is still built, with no children.
    EXPECT_TRUE(core.Build()[0].children[0].children.empty());
}

// ---- the game's store on disk ---------------------------------------------------------------------

class GameTemplatesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test works on a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }
    // Must stay declared before host: members are initialised in this order, and host takes its
    // path from here.
    QTemporaryDir m_temp;
    CFakeHost host{m_temp.path()};
};

TEST_F(GameTemplatesTest, ChangeIsWrittenAtOnceIntoANewMiscFolderAndHandedToTheGame) {
    CZELKDoc doc(host);
    // Saving gives the document a file name, and the store's place, Alpha.misc beside Alpha.gds,
    // follows from it.
    ASSERT_TRUE(doc.SaveDocument(m_temp.path() + "/Alpha.gds"));
    // With the folder gone, Commit has to create it before it can write.
    QDir(m_temp.path() + "/Alpha.misc").removeRecursively();
    std::shared_ptr<CGameTemplates> game = CGameTemplates::For(doc);
    EXPECT_EQ(CGameTemplates::For(doc), game);  // one store per game
    AddNamed(game->Store(), 2, "hello", "line 1\r\nline 2");
    ASSERT_TRUE(game->Commit());
    QFile file(m_temp.path() + "/Alpha.misc/templates.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Commit must leave the same bytes in the file as in the document's own copy.
    EXPECT_EQ(file.readAll().toStdString(), doc.Treaties().TemplatesXml());
    EXPECT_TRUE(doc.IsModified());

    // Constructed directly, since For would hand back the store already in memory and prove
    // nothing about what was committed.
    CGameTemplates again(doc);
    S_MAILTEMPLATE t;
    ASSERT_TRUE(again.Store().GetTemplate(2, u"hello", t));
    // XML reading folds CR LF into LF; the lines themselves survive.
    EXPECT_EQ(QString::fromStdU16String(t.text).remove(u'\r'), "line 1\nline 2");
}

// ---- the windows --------------------------------------------------------------------------------

class TemplatesWindows : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        // Type 0 starts with two templates, which the child counts below build on. This one holds
        // a CR LF so that tests can follow line ends into the editor and back.
        AddNamed(program, 0, "greeting", "Hello\r\nfriends");
        AddNamed(program, 0, "farewell", "Bye");
    }
    // Looks only among the program's templates of type 0 and gives null when the tree has no such
    // item.
    QTreeWidgetItem* Find(CTemplatesFolders& tree, const char* name) { return tree.FindTemplate(true, 0, name); }

    CMailTemplateContainer program{TemplateTypeNames()};
};

TEST_F(TemplatesWindows, SelectingShowsTheTemplateAndEditsGoBackWithCrLf) {
    CTemplatesFrame frame(&program, nullptr, "");
    frame.resize(640, 360);
    // Fills the tree before returning, so the item can be looked up on the next line without
    // running the event loop.
    frame.Tree()->RebuildNow();
    ASSERT_NE(Find(*frame.Tree(), "greeting"), nullptr);
    frame.Tree()->setCurrentItem(Find(*frame.Tree(), "greeting"));
    // Stored as CR LF, shown as a single LF; the way back is checked at the end of the test.
    EXPECT_EQ(frame.Editor()->toPlainText(), "Hello\nfriends");
    EXPECT_FALSE(frame.Editor()->isReadOnly());
    EXPECT_TRUE(frame.Editor()->HeaderText().startsWith("Name: greeting Created: "));
    frame.show();
    // Lets the event loop run so the window is laid out and painted before its picture is taken.
    QTest::qWait(50);
    GrabToPng(frame, "templates_frame");

    frame.Editor()->setPlainText("Hi\nall\nthree");
    // Qt does not count text set from code as an edit, so the flag is raised by hand to stand for
    // typing.
    frame.Editor()->document()->setModified(true);
    frame.Tree()->setCurrentItem(frame.Tree()->topLevelItem(0));  // a store item: no template
    EXPECT_TRUE(frame.Editor()->isReadOnly());
    EXPECT_EQ(frame.Editor()->Shown().type, -1);
    S_MAILTEMPLATE t;
    // Nobody asked for a save: moving the selection away was enough to store the text, with each
    // LF turned back into CR LF.
    ASSERT_TRUE(program.GetTemplate(0, u"greeting", t));
    EXPECT_EQ(t.text, u"Hi\r\nall\r\nthree");
}

TEST_F(TemplatesWindows, LoneCarriageReturnsAndLineFeedsEachEndALine) {
    // One line end of each kind. The CR LF has to count as one break, so four lines come out and
    // not five.
    AddNamed(program, 1, "mixed", "a\rb\nc\r\nd");
    CTemplateEditor editor(&program, nullptr);
    editor.ShowTemplate(CTemplatesTreeCore(&program, nullptr, "").Item(true, 1, "mixed"));
    EXPECT_EQ(editor.toPlainText(), "a\nb\nc\nd");
    // Converting the line ends on loading must not look like an edit, or merely showing a template
    // would mark it for saving.
    EXPECT_FALSE(editor.document()->isModified());
}

TEST_F(TemplatesWindows, RenameKeepsTheEditedTextAndATakenNameKeepsTheOldOne) {
    CTemplatesFrame frame(&program, nullptr, "");
    frame.Tree()->RebuildNow();
    QTreeWidgetItem* item = Find(*frame.Tree(), "greeting");
    frame.Tree()->setCurrentItem(item);
    frame.Editor()->setPlainText("changed");
    frame.Editor()->document()->setModified(true);
    // "farewell" exists already, so the rename is refused and the label stays as it was.
    EXPECT_FALSE(frame.Tree()->RenameItem(item, "farewell"));
    EXPECT_EQ(item->text(0), "greeting");
    EXPECT_TRUE(frame.Tree()->RenameItem(item, "welcome"));
    EXPECT_EQ(item->text(0), "welcome");
    S_MAILTEMPLATE t;
    ASSERT_TRUE(program.GetTemplate(0, u"welcome", t));
    // The text was still unsaved when the rename came; it has to arrive in the store under the new
    // name.
    EXPECT_EQ(t.text, u"changed");
    EXPECT_EQ(frame.Editor()->Shown().tpl.name, u"welcome");
    // An in-place edit of the label renames the same way.
    item->setText(0, "farewell");
    // The name is taken, so the label has to return to the name the store still has.
    EXPECT_EQ(item->text(0), "welcome");
}

TEST_F(TemplatesWindows, MenuCommandsAddCopyDeleteAndEmptyAType) {
    CTemplatesFolders tree(&program, nullptr, "");
    tree.RebuildNow();
    // The first top-level item is the program's store, and its child n is type n.
    QTreeWidgetItem* typeItem = tree.topLevelItem(0)->child(0);
    QMenu* menu = tree.ContextMenuFor(typeItem);
    ASSERT_NE(menu, nullptr);
    std::vector<bool> enabled;
    for (QAction* a : menu->actions()) enabled.push_back(a->isEnabled());
    // The entries stand in the order new, copy, rename, delete, delete all, and match the depth 1
    // column of CommandsApplyByDepth.
    EXPECT_THAT(enabled, ElementsAre(true, false, false, false, true));
    EXPECT_TRUE(menu->actions().back()->text().contains(typeItem->text(0)));

    tree.Execute(CTemplatesTreeCore::kNew, typeItem);
    EXPECT_EQ(typeItem->childCount(), 3);
    tree.Execute(CTemplatesTreeCore::kCopy, Find(tree, "farewell"));
    EXPECT_EQ(typeItem->childCount(), 4);
    S_MAILTEMPLATE copy;
    // The copy is looked for at index 3, the last place, after the two seeded templates and the
    // new one.
    ASSERT_TRUE(program.GetTemplate(0, typeItem->child(3)->text(0).toStdU16String(), copy));
    EXPECT_EQ(copy.text, u"Bye");

    tree.Execute(CTemplatesTreeCore::kDelete, Find(tree, "farewell"));
    EXPECT_EQ(Find(tree, "farewell"), nullptr);
    EXPECT_EQ(typeItem->childCount(), 3);

    // The hook answers in place of a message box, which would block the test. The former hook is
    // kept and put back, so later tests are not answered by this one.
    QuestionHook old = SetQuestionHook([](QWidget*, const QString&) { return int(QMessageBox::No); });
    tree.Execute(CTemplatesTreeCore::kDeleteAll, typeItem);
    EXPECT_EQ(typeItem->childCount(), 3);
    SetQuestionHook([](QWidget*, const QString&) { return int(QMessageBox::Yes); });
    tree.Execute(CTemplatesTreeCore::kDeleteAll, typeItem);
    SetQuestionHook(old);
    EXPECT_EQ(typeItem->childCount(), 0);
    // The tree alone could look empty while the store is not, so the store is asked as well.
    std::list<QString> names;
    program.GetTemplateNames(0, names);
    EXPECT_TRUE(names.empty());

    // A tree that is not editable gives no menu at all, instead of one with every entry disabled.
    tree.editable = false;
    EXPECT_EQ(tree.ContextMenuFor(typeItem), nullptr);
}

TEST_F(TemplatesWindows, SecondEditorTakesOverUnsavedChangesOfTheSameTemplate) {
    // Read before the edit, so it still carries the old text; "unsaved" can reach the second
    // editor only by way of the first.
    const S_MAILTEMPLATEITEM item = CTemplatesTreeCore(&program, nullptr, "").Item(true, 0, "greeting");
    CTemplatesBroadcast broadcast;
    CTemplateEditor first(&program, nullptr, &broadcast), second(&program, nullptr, &broadcast);
    first.ShowTemplate(item);
    first.setPlainText("unsaved");
    first.document()->setModified(true);
    second.ShowTemplate(item);
    EXPECT_EQ(second.toPlainText(), "unsaved");
    // The change has been stored on the first editor's behalf, so it no longer has anything to
    // save.
    EXPECT_FALSE(first.document()->isModified());
    S_MAILTEMPLATE t;
    program.GetTemplate(0, u"greeting", t);
    EXPECT_EQ(t.text, u"unsaved");
}

TEST_F(TemplatesWindows, OtherTreesRebuildWhenTheProgramTemplatesChange) {
    CTemplatesBroadcast broadcast;
    CTemplatesFolders one(&program, nullptr, "", &broadcast), two(&program, nullptr, "", &broadcast);
    one.RebuildNow();
    // Filled through the event loop and not at once, hence the wait before the change is made.
    two.InitialUpdate();
    ASSERT_TRUE(WaitUntil([&] { return Find(two, "greeting") != nullptr; }));
    // Type 2 starts out empty, so a count of 1 in the other tree can only be this new template.
    one.Execute(CTemplatesTreeCore::kNew, one.topLevelItem(0)->child(2));
    EXPECT_TRUE(WaitUntil([&] { return two.topLevelItem(0)->child(2)->childCount() == 1; }));
}

TEST_F(TemplatesWindows, DoubleClickOnATemplateHandsItOn) {
    CTemplatesFolders tree(&program, nullptr, "");
    tree.RebuildNow();
    std::u16string activated;
    tree.onActivated = [&](const S_MAILTEMPLATEITEM& item) { activated = item.tpl.name; };
    // Emitting the signal needs neither a visible window nor a mouse position.
    emit tree.itemDoubleClicked(Find(tree, "farewell"), 0);
    EXPECT_EQ(activated, u"farewell");
    activated.clear();
    // A store item is no template, so the callback must stay silent; the name was cleared first so
    // that the earlier one cannot mislead the check.
    emit tree.itemDoubleClicked(tree.topLevelItem(0), 0);
    EXPECT_TRUE(activated.empty());
}
