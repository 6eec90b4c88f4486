/*
 * Exercises the mail table against a real mail folder in a temporary directory. The fixture saves
 * a document there, then writes an index with three messages and a matching file for each. A test
 * gives the table that folder and calls RefillInLine, because the rows exist only after a refill;
 * it then marks rows and runs commands. Callbacks such as onCommand, askDelete and askDescription
 * stand in for the surrounding window and its dialogs. Results are checked both in the table and
 * on disk, in the index and the message files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMenu>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/FontsAndColors.h"
#include "client/mail/TemplatesCore.h"
#include "client/mail/tests/MailTestSupport.h"
#include "client/mail/windows/MailFolders.h"
#include "client/mail/windows/MailTable.h"
#include "client/script/TableItem.h"
#include "client/testsupport/TableRefill.h"
#include "client/widgets/tests/TestApp.h"

using ::testing::ElementsAre;

namespace {}  // namespace

// The member order matters: host is built from the path of m_temp and doc from host, so each must
// be declared after the one it uses, and they are destroyed in the reverse order.
class MailTableView : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(doc.SaveDocument(m_temp.path() + "/Alpha.gds"));
        // The document is saved before its mail folder is asked for. The folder string is used as
        // a prefix ending in a slash, so "Box" and file names are appended directly.
        m_mail = doc.Paths().MailFolder();
        QDir().mkpath(m_mail + "Box");
        // The three messages differ in type and status. Only a.prv has a description, which the
        // description test relies on.
        Write("index.xml",
              "<root><message file=\"a.prv\" type=\"private\" turn=\"3\" from_race=\"Zorg\" status=\"received\" "
              "received=\"01/02/2026 10:00:00\" description=\"peace offer\"/>"
              "<message file=\"b.wal\" type=\"wall\" turn=\"4\" from_race=\"Kri\" status=\"normal\"/>"
              "<message file=\"c.prv\" type=\"private\" turn=\"4\" to_race=\"Zorg\" status=\"new\"/></root>");
        Write("Box/index.xml", "<root/>");
        for (const char* f : {"a.prv", "b.wal", "c.prv"}) Write(f, f);
    }
    void Write(const QString& name, const QByteArray& text) {
        QFile f(m_mail + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Sets the flags on the row items themselves, clearing the old marks first so that exactly the
    // given rows stay marked. The indices refer to the current rows, so a refill must come before
    // it.
    void Mark(CMailTable& view, std::initializer_list<int> rows) {
        for (const TableRow& r : view.State().Rows()) r->m_selected = 0;
        for (int i : rows) view.State().Rows()[size_t(i)]->m_selected = 1;
    }
    QString Status(const char* file) {
        pugi::xml_document d;
        d.load_file((m_mail + "index.xml").toStdString().c_str());
        for (pugi::xml_node n : d.child("root").children("message"))
            if (std::string(n.attribute("file").value()) == file) return n.attribute("status").value();
        return "<none>";
    }

    QTemporaryDir m_temp;
    CFakeHost host{m_temp.path()};
    CZELKDoc doc{host};
    QString m_mail;
};

TEST_F(MailTableView, ListsTheFolderAndMarksTheOnlyMarkedMessageReadAfterTheDelay) {
    CMailTable view(doc);
    view.resize(760, 160);
    RefillInLine(view);
    EXPECT_TRUE(view.State().Rows().empty());  // no folder yet
    view.SetFolder(m_mail);
    RefillInLine(view);
    ASSERT_EQ(view.State().Rows().size(), 3u);
    int changed = 0;
    view.onMailChanged = [&] { ++changed; };
    QStringList told;
    view.onMarkedRows = [&](const QStringList& rows) { told = rows; };
    // Marked as the player marks it (a click selects the row alone).
    view.SelectRow(0);
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(view.ReadTimerActive());
    view.ReadTimerFired();
    // The told row is a full path, while the index stores bare names, so the part after the last
    // slash is looked up: ".../a.prv" becomes "a.prv".
    EXPECT_EQ(Status(told.front().mid(told.front().lastIndexOf('/') + 1).toUtf8().constData()), "normal");
    EXPECT_EQ(changed, 1);
    // The rows filled again for the new status: the message read stays marked.
    RefillInLine(view);
    EXPECT_EQ(view.MarkedNames(), told);
    Mark(view, {0, 1});
    view.ReadTimerFired();  // two marked: nothing
    EXPECT_EQ(changed, 1);
    view.show();
    QTest::qWait(50);
    GrabToPng(view, "mail_table");
}

TEST_F(MailTableView, MenuOffersOnlyTheTablesOwnCommandsUntilComposingIsWired) {
    CMailTable view(doc);
    view.SetFolder(m_mail);
    RefillInLine(view);
    // A single marked row, with neither onCommand nor programTemplates set yet.
    Mark(view, {0});
    QMenu menu;
    view.BuildMenu(menu);
    QStringList items;
    for (QAction* a : menu.actions())
        if (!a->isSeparator()) items << QString::number(a->data().toInt()) + (a->isEnabled() ? "+" : "-");
    // Each entry is a command number followed by + for enabled or - for disabled, so one
    // comparison covers order, presence and state.
    EXPECT_EQ(items, QStringList({"266+", "267-", "265+", "270+"}));

    CMailTemplateContainer program(TemplateTypeNames());
    program.AddTemplate(1);
    program.AddTemplate(2);
    view.programTemplates = &program;
    std::vector<std::pair<int, QString>> commands;
    // The choice is null for commands that use no template, so it is tested before its name is
    // read.
    view.onCommand = [&](int command, const QStringList&, const S_TEMPLATECHOICE* choice) {
        commands.push_back({command, choice ? choice->name : QString()});
    };
    QMenu full;
    view.BuildMenu(full);
    EXPECT_EQ(full.actions().size(), 15);  // 11 commands, 2 separators, 2 template menus
    view.Execute(CMailTableCore::kFirstWallTemplate);
    view.Execute(CMailTableCore::kPrivateReply);
    ASSERT_EQ(commands.size(), 2u);
    // The template command arrives with the chosen template's name, so the receiver need not map
    // the number back to a template.
    EXPECT_EQ(commands[0], std::make_pair(int(CMailTableCore::kFirstWallTemplate), QString("New.1")));
    EXPECT_EQ(commands[1].first, CMailTableCore::kPrivateReply);
}

TEST_F(MailTableView, DeleteAsksAndDescriptionsAreEdited) {
    CMailTable view(doc);
    view.SetFolder(m_mail);
    RefillInLine(view);
    Mark(view, {0, 1});
    bool answer = false;
    int asked = 0;
    // The answer is captured by reference, so setting it to true further down changes the reply
    // without installing the callback again.
    view.askDelete = [&](int count) {
        asked = count;
        return answer;
    };
    view.Execute(CMailTableCore::kDelete);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(QFile::exists(m_mail + "a.prv"));
    // Two messages are marked but only one has a description, and that one is offered as the
    // starting text.
    view.askDescription = [](QString& text) {
        EXPECT_EQ(text, "peace offer");
        text = "war";
        return true;
    };
    view.Execute(CMailTableCore::kEditDescription);
    // The rows are filled again after the edit, so the marks are set anew before the names are
    // read.
    RefillInLine(view);
    Mark(view, {0, 1});
    EXPECT_EQ(CMailTableCore(*doc.Data().GetMailIndex(), m_mail).DescriptionProposal(view.MarkedNames()), "war");
    answer = true;
    view.Execute(CMailTableCore::kDelete);
    EXPECT_FALSE(QFile::exists(m_mail + "a.prv"));
    EXPECT_FALSE(QFile::exists(m_mail + "b.wal"));
}

TEST_F(MailTableView, RowsDroppedOnTheFolderTreeMoveThere) {
    CMailTable view(doc);
    CMailFolders folders([this] { return m_mail; }, *doc.Data().GetMailIndex());
    folders.RefreshNow();
    // The tree only reports which files were dropped where; the table does the move.
    folders.onMoveMessages = [&](const QStringList& files, const QString& target) { view.MoveMessages(files, target); };
    S_MARKEDROWS rows;
    rows.rows.push_back({S_STORAGELINK(), (m_mail + "c.prv").toStdU16String()});
    EXPECT_EQ(view.QueryDropTarget(folders.viewport(), folders.mapToGlobal(QPoint(5, 5))), CTableView::DROP_AT_ONCE);
    // The drop takes two steps: DropRows hands over the rows, then DropOn names the target folder
    // and sets off onMoveMessages.
    view.DropRows(folders.viewport(), rows);
    folders.DropOn(folders.FindItem(folders.RootItem(), "Box"));
    EXPECT_TRUE(QFile::exists(m_mail + "Box/c.prv"));
    EXPECT_EQ(Status("c.prv"), "<none>");
}
