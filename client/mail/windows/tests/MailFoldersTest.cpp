/*
 * Checks the folder side of the mail window in three layers, each on a temporary mail folder.
 * First single message files are turned into index entries, then whole folder trees are rebuilt,
 * created, renamed and deleted through CMailFoldersCore, and last the CMailFolders tree is driven
 * as a user would. Results are read back from the disk and the index files, not only from return
 * values. Several tests place a folder outside the mail folder and link to it, to show that
 * nothing beyond the link is touched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMenu>
#include <QMessageBox>

#include "client/foundation/FontsAndColors.h"
#include "client/mail/MailFoldersCore.h"
#include "client/mail/tests/MailTestSupport.h"
#include "client/mail/windows/MailFolders.h"
#include "client/widgets/tests/TestApp.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// Only the direct children, in the order the node holds them, so ElementsAre also checks the
// order.
std::vector<std::string> Names(const S_FOLDERNODE& node) {
    std::vector<std::string> out;
    for (const S_FOLDERNODE& c : node.children) out.push_back(c.name.toStdString());
    return out;
}
}  // namespace

// ---- index entries made from message files ------------------------------------------------------

using MailFileClassification = CMailFolderFixture;

// Each case is a file name, its text, whether an entry is made, and the entry's attributes. Known
// first lines decide the kind; with plain text the name does. Of the digits in "GM_012345.wal"
// turn 12 is taken, and case and a prefix do not matter, as "x_gm_012345.PRV" shows. The ending
// must fit exactly: ".wall" leaves an entry with the file name alone. "p2" starts like a private
// message but its second line does not fit, so it gets no entry.
TEST_F(MailFileClassification, FirstLineOrNameTellsTheKind) {
    struct Case {
        const char* name;
        const char* text;
        bool kept;
        std::string entry;
    } cases[] = {
        {"p1", ">#mail Gal pass\r\nGal turn 12 Private message for Me from Zorg (Gal)\r\nbody", true,
         "file=p1,type=private,turn=12,from_race=Zorg,from_game=Gal,to_race=Me,to_game=Gal"},
        {"p2", ">#mail Gal pass\nno second line here", false, ""},
        {"w", "Zorg has written message on vorlax Gal\n", true, "file=w,type=wall,from_race=Zorg"},
        {"h", "Hypercast have got on planet #7 from planets Home (#3) from race Zorg...\n", true,
         "file=h,type=hypercast,from_planet=Home (#3),to_planet=#7,from_race=Zorg"},
        {"t", "Me Command translation listing for Vorlax ZANDO Gal Turn 5\n", true,
         "file=t,type=translation,to_race=Me,to_game=Gal,turn=5"},
        {"i", "Welcome to new Ferund Vorlax game Nova!!\n", true, "file=i,type=invite,to_game=Nova"},
        {"GM_012345.wal", "plain text\n", true, "file=GM_012345.wal,type=gmswall,turn=12"},
        {"GM_012345.wall", "plain text\n", true, "file=GM_012345.wall"},
        {"GM_012345.prv", "plain text\n", true, "file=GM_012345.prv,type=gmsprivate,turn=12"},
        {"x_gm_012345.PRV", "plain text\n", true, "file=x_gm_012345.PRV,type=gmsprivate,turn=12"},
        {"notes.txt", "plain text\n", true, "file=notes.txt"},
    };
    for (const Case& c : cases) {
        WriteFile(m_mail + c.name, c.text);
        pugi::xml_document doc;
        pugi::xml_node e = doc.append_child("message");
        EXPECT_EQ(CMailFoldersCore::FillEntryFromFile(m_mail, c.name, e), c.kept) << c.name;
        if (!c.kept) continue;
        std::string s;
        // Attributes are joined in the order they were added, so a change of that order fails too.
        // "received" is left out because the case does not fix its value; its presence is checked
        // below.
        for (pugi::xml_attribute a : e.attributes()) {
            if (std::string(a.name()) == "received") continue;
            s += (s.empty() ? "" : ",") + std::string(a.name()) + "=" + a.value();
        }
        EXPECT_EQ(s, c.entry) << c.name;
        EXPECT_TRUE(e.attribute("received")) << c.name;
    }
}

// 0x8a cannot start a character in UTF-8, so the name has to be converted: the entry holds UTF-8
// whatever the message file used.
TEST_F(MailFileClassification, NamesInCodePage866AreReadAsCyrillic) {
    WriteFile(m_mail + "w", QByteArray("\x8a\xe0\xa0\xe1 has written message on vorlax Gal\n"));  // "Крас"
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("message");
    ASSERT_TRUE(CMailFoldersCore::FillEntryFromFile(m_mail, "w", e));
    EXPECT_EQ(QString::fromUtf8(e.attribute("from_race").value()), QString::fromUtf8("Крас"));
}

// The node exists before the call, but the answer false tells the caller not to keep it.
TEST_F(MailFileClassification, UnreadableFileGetsNoEntry) {
    pugi::xml_document doc;
    EXPECT_FALSE(CMailFoldersCore::FillEntryFromFile(m_mail, "missing", doc.append_child("message")));
}

// ---- keeping the indexes in step --------------------------------------------------------------------

using MailFoldersRebuild = CMailFolderFixture;

// Traces one damaged index through a rebuild. Of the two entries for "a" the first stays, the one
// without a file name goes, and "gone" stays as a sent message although its file is missing. "b"
// is new and is appended after the old entries, already classified from its first line.
TEST_F(MailFoldersRebuild, BrokenEntriesGoAndEveryUnlistedFileGetsOne) {
    WriteIndex(QString(),
               Msg("a", "normal") + "<message status=\"new\"/>" + Msg("a", "received") + Msg("gone", "sent"));
    WriteFile(m_mail + "a", "x");
    WriteFile(m_mail + "b", "Zorg has written message on vorlax Gal\n");
    // Neither an index in other letter case nor a damaged copy set aside may be listed as a
    // message.
    WriteFile(m_mail + "Index.XML", "not a message");
    WriteFile(m_mail + "index.xml.damaged", "kept aside");
    WriteFile(m_mail + "Box/Inner/c", "y");
    const S_FOLDERNODE root = CMailFoldersCore(m_mail, m_index).RebuildAll();
    EXPECT_EQ(root.name, "Root");
    EXPECT_THAT(Names(root), ElementsAre("Box"));
    EXPECT_THAT(Names(root.children[0]), ElementsAre("Inner"));
    EXPECT_THAT(Entries(),
                ElementsAre("file=a,status=normal", "file=gone,status=sent", "file=b,type=wall,from_race=Zorg"));
    EXPECT_THAT(Entries("Box/Inner/"), ElementsAre("file=c"));
    // "Box" holds a folder but no messages; it still gets an index file, only an empty one.
    EXPECT_THAT(Entries("Box/"), IsEmpty());
    EXPECT_TRUE(Exists("Box/index.xml"));
}

// Compares the file byte for byte, so a rewrite would show even if only the white space differed.
TEST_F(MailFoldersRebuild, IndexInStepIsNotRewritten) {
    const QByteArray text = "<root>\n  <message file=\"a\" status=\"normal\"/>\n</root>";
    WriteFile(m_mail + "index.xml", text);
    WriteFile(m_mail + "a", "x");
    CMailFoldersCore(m_mail, m_index).RebuildAll();
    EXPECT_EQ(ReadFile(m_mail + "index.xml"), text);
}

// The link points to a real folder with a file in it. It must not appear as a child, and no index
// may be written at its target.
TEST_F(MailFoldersRebuild, LinkedFoldersAreNotWalked) {
    QDir(m_temp.path()).mkpath("elsewhere");
    WriteFile(m_temp.path() + "/elsewhere/secret", "x");
    // An assertion, because without the link the checks below would pass without testing anything.
    ASSERT_TRUE(QFile::link(m_temp.path() + "/elsewhere", m_mail + "link"));
    const S_FOLDERNODE root = CMailFoldersCore(m_mail, m_index).RebuildAll();
    EXPECT_THAT(Names(root), IsEmpty());
    EXPECT_FALSE(QFile::exists(m_temp.path() + "/elsewhere/index.xml"));
}

// ---- new, rename, delete --------------------------------------------------------------------------

using MailFolderCommands = CMailFolderFixture;

// 1 and 2 are taken, so 3 is used; the answer is the bare name, not a path.
TEST_F(MailFolderCommands, NewFolderTakesTheFirstFreeNumber) {
    QDir(m_mail).mkpath("Unnamed.1");
    QDir(m_mail).mkpath("Unnamed.2");
    CMailFoldersCore core(m_mail, m_index);
    EXPECT_EQ(core.CreateFolder(m_mail), "Unnamed.3");
    EXPECT_TRUE(Exists("Unnamed.3"));
    EXPECT_TRUE(core.CreateFolder(m_temp.path() + "/").isEmpty());  // outside the mail folder
}

// The refused names are one already taken, ones with separators or parent steps, an empty one and
// a blank. An empty answer means refusal.
TEST_F(MailFolderCommands, RenameRefusesTakenNamesAndNamesThatLeaveTheFolder) {
    QDir(m_mail).mkpath("A");
    QDir(m_mail).mkpath("B");
    CMailFoldersCore core(m_mail, m_index);
    for (const char* bad : {"B", "../X", "a/b", "", "..", " "})
        EXPECT_TRUE(core.RenameFolder(m_mail + "A/", bad).isEmpty()) << bad;
    EXPECT_TRUE(core.RenameFolder(m_mail, "Other").isEmpty());  // the mail folder keeps its name
    // This works only if none of the refused names moved "A" before. The answer is the new path
    // with its closing slash.
    EXPECT_EQ(core.RenameFolder(m_mail + "A/", "C"), m_mail + "C/");
    EXPECT_TRUE(Exists("C"));
    EXPECT_FALSE(Exists("A"));
}

// The count is 2: m1 in "Box" and m2 in "Sub". The index files do not count, in whatever letter
// case, nor does the file behind the link. Deleting removes the link itself while its target keeps
// its file.
TEST_F(MailFolderCommands, DeleteCountsMessagesBelowAndNeverFollowsLinks) {
    WriteIndex("Box/", "");
    WriteFile(m_mail + "Box/m1", "1");
    WriteFile(m_mail + "Box/Sub/m2", "2");
    WriteFile(m_mail + "Box/Sub/INDEX.xml", "");
    QDir(m_temp.path()).mkpath("elsewhere");
    WriteFile(m_temp.path() + "/elsewhere/keep", "x");
    ASSERT_TRUE(QFile::link(m_temp.path() + "/elsewhere", m_mail + "Box/link"));
    CMailFoldersCore core(m_mail, m_index);
    EXPECT_EQ(core.CountMessages(m_mail + "Box/"), 2);
    EXPECT_TRUE(core.DeleteFolder(m_mail + "Box/"));
    EXPECT_FALSE(Exists("Box"));
    EXPECT_TRUE(QFile::exists(m_temp.path() + "/elsewhere/keep"));
    // The mail folder itself is refused, even though it is a valid path.
    EXPECT_FALSE(core.DeleteFolder(m_mail));
    EXPECT_TRUE(QDir(m_mail).exists());
}

// ---- the tree ---------------------------------------------------------------------------------------

class MailFoldersView : public CMailFolderFixture, public WithTestApp {
protected:
    // Writing the two files also creates "Turns", "Turns/12" and "Friends", the folders the tests
    // below expect. The base set-up comes first because the paths start from m_mail.
    void SetUp() override {
        CMailFolderFixture::SetUp();
        WriteFile(m_mail + "Turns/12/m", "x");
        WriteFile(m_mail + "Friends/n", "y");
    }
    // The callbacks capture the fixture, so a view must not outlive its test. Each selection
    // reported is added to "selected" in order.
    std::unique_ptr<CMailFolders> View() {
        auto view = std::make_unique<CMailFolders>([this] { return m_mail; }, m_index);
        view->onFolderSelected = [this](const QString& f) { selected.push_back(f); };
        return view;
    }
    std::vector<QString> selected;
};

TEST_F(MailFoldersView, TreeMirrorsTheFoldersAndSelectsRoot) {
    auto view = View();
    view->resize(220, 240);
    view->InitialUpdate();
    // The first update need not be finished when InitialUpdate returns, so the test waits before
    // it looks at items.
    ASSERT_TRUE(WaitUntil([&] { return view->IsReady(); }));
    QTreeWidgetItem* root = view->RootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(view->currentItem(), root);
    ASSERT_EQ(root->childCount(), 2);
    // "Turns" was written first, yet "Friends" comes first in the tree.
    EXPECT_EQ(root->child(0)->text(0), "Friends");
    // FindItem takes a path with backslashes below the given item; FolderPath answers with slashes
    // and a closing one.
    EXPECT_EQ(view->FolderPath(view->FindItem(root, "Turns\\12")), m_mail + "Turns/12/");
    // Exactly one report: filling the tree must not announce the root twice.
    EXPECT_THAT(selected, ElementsAre(m_mail));
    view->expandAll();
    view->show();
    QTest::qWait(50);
    GrabToPng(*view, "mail_folders");
}

// A folder asked for before there are items is remembered and selected by the refresh, without
// regard to letter case: "turns/12" finds "Turns/12/". Once the tree is filled the change is
// immediate. An empty path means the root, and an unknown one ends at the root as well.
TEST_F(MailFoldersView, ShowingAFolderWaitsForTheRefresh) {
    auto view = View();
    view->ShowFolder("turns/12");
    EXPECT_TRUE(selected.empty());
    view->RefreshNow();
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.back(), m_mail + "Turns/12/");
    EXPECT_EQ(view->currentItem()->text(0), "12");
    view->ShowFolder("");
    EXPECT_EQ(selected.back(), m_mail);
    EXPECT_EQ(view->currentItem(), view->RootItem());
    view->ShowFolder("Nowhere");
    EXPECT_EQ(selected.back(), m_mail);
    EXPECT_EQ(view->currentItem(), view->RootItem());
}

// A drop needs both a started drag and a folder under the mouse. The drop on nothing does not end
// the drag, so the next one still delivers the files.
TEST_F(MailFoldersView, DroppedMessagesGoToTheFolderUnderTheMouse) {
    auto view = View();
    view->RefreshNow();
    QStringList files;
    QString target;
    view->onMoveMessages = [&](const QStringList& f, const QString& t) {
        files = f;
        target = t;
    };
    view->DropOn(view->FindItem(view->RootItem(), "Friends"));
    EXPECT_TRUE(files.isEmpty());  // nothing dragged
    view->StartDrag({m_mail + "a"});
    view->DropOn(nullptr);
    EXPECT_TRUE(files.isEmpty());
    view->DropOn(view->FindItem(view->RootItem(), "Friends"));
    EXPECT_EQ(files, QStringList({m_mail + "a"}));
    EXPECT_EQ(target, m_mail + "Friends/");
}

TEST_F(MailFoldersView, CommandsOnFoldersAndNoneOnRoot) {
    auto view = View();
    view->RefreshNow();
    QTreeWidgetItem* root = view->RootItem();
    QMenu* menu = view->ContextMenuFor(root);
    std::vector<bool> enabled;
    for (QAction* a : menu->actions()) enabled.push_back(a->isEnabled());
    // On the root the two entries in the middle are off, as it can be neither renamed nor deleted.
    EXPECT_THAT(enabled, ElementsAre(true, false, false, true));

    view->Execute(CMailFolders::kDeleteFolder, root);
    EXPECT_TRUE(QDir(m_mail).exists());
    view->Execute(CMailFolders::kNewFolder, root);
    EXPECT_TRUE(Exists("Unnamed.1"));
    QTreeWidgetItem* added = view->FindItem(root, "Unnamed.1");
    ASSERT_NE(added, nullptr);
    // Closes a label editor that may be open on the new item, so that it cannot interfere with the
    // direct calls to RenameItem.
    view->closePersistentEditor(added);
    // "Friends" exists, so the rename is refused and the label has to show the old name again.
    EXPECT_FALSE(view->RenameItem(added, "Friends"));
    EXPECT_EQ(added->text(0), "Unnamed.1");
    EXPECT_TRUE(view->RenameItem(added, "Allies"));
    EXPECT_TRUE(Exists("Allies"));
    EXPECT_EQ(added->text(0), "Allies");

    std::vector<QString> asked;
    // Answers every question with No instead of opening a dialog, which would block the test. The
    // hook is set outside this view, so the old one is put back at the end.
    QuestionHook old = SetQuestionHook([&](QWidget*, const QString& q) {
        asked.push_back(q);
        return int(QMessageBox::No);
    });
    view->Execute(CMailFolders::kDeleteFolder, added);  // empty: no question
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(Exists("Allies"));
    // The item is looked up afresh, as "added" was deleted with its folder. One message lies below
    // "Turns", hence the 1 in the question; after No its file must still be there.
    view->Execute(CMailFolders::kDeleteFolder, view->FindItem(root, "Turns"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains("1"));
    EXPECT_TRUE(Exists("Turns/12/m"));
    SetQuestionHook(old);

    bool rules = false;
    view->onEditRules = [&] { rules = true; };
    view->Execute(CMailFolders::kMailRules, root);
    EXPECT_TRUE(rules);
}
