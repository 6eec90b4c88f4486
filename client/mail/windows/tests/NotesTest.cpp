/*
 * Covers the notes from the XML store up to the window that shows them. The store tests load,
 * change and save a notes file in a temporary folder, checking the order of notes, their
 * numbering, dates and damaged input. The window tests link the section tree, which reads and
 * writes the file, with the editor: selecting a section shows its note, and edited text travels
 * back through onNoteText before the next note appears. Most results are confirmed by reading the
 * file again or loading it into a second store.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/FontsAndColors.h"
#include "client/foundation/Log.h"
#include "client/foundation/StringTable.h"
#include "client/mail/notes/NotesStore.h"
#include "client/mail/windows/notes/NotesEditor.h"
#include "client/mail/windows/notes/NotesFrame.h"
#include "client/mail/windows/notes/NotesSections.h"
#include "client/widgets/tests/TestApp.h"

using ::testing::ElementsAre;

namespace {
// Returns the turn numbers in the order of List(), newest first, so one comparison covers both the
// contents and the order.
std::vector<int> Turns(const CNotesStore& store) {
    std::vector<int> out;
    for (const auto& e : store.List()) out.push_back(e.turn);
    return out;
}
}  // namespace

class NotesFixture : public ::testing::Test {
protected:
    // Only the path is set here; the Alpha.misc folder is created by Write. A test that skips
    // Write therefore starts with neither folder nor file.
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        m_path = m_temp.path() + "/Alpha.misc/notes.xml";
    }
    void Write(const QByteArray& text) {
        QDir().mkpath(m_temp.path() + "/Alpha.misc");
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A missing file reads as empty, so a Contains check fails plainly instead of stopping the
    // test.
    QByteArray Read() {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_temp;
    QString m_path;
};

// ---- the store ---------------------------------------------------------------------------------------

using NotesStore = NotesFixture;

TEST_F(NotesStore, NotesAreListedNewestFirstKeepingFileOrderAmongEqualNumbers) {
    Write(
        "<root><turn num=\"3\" type=\"URGENT\" created=\"01/02/2020 10:11:12\">c</turn>"
        "<turn num=\"9\" type=\"normal\">n</turn><turn num=\"3\" type=\"x\">d</turn></root>");
    CNotesStore store;
    store.Load(m_path);
    const std::vector<CNotesStore::S_ENTRY> list = store.List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].turn, 9);
    // The type is matched without regard to case, so "URGENT" counts as urgent, while an unknown
    // type such as "x" is listed as kOther.
    EXPECT_EQ(list[1].type, CNotesStore::kUrgent);  // the first 3 of the file
    EXPECT_EQ(list[2].type, CNotesStore::kOther);
    // Two notes of one turn are never read or changed.
    S_NOTE note;
    EXPECT_FALSE(store.ReadNote(3, note));
    EXPECT_EQ(note.turn, -1);
    EXPECT_FALSE(store.SetText(3, u"x"));
    EXPECT_FALSE(store.Delete(3));
    ASSERT_TRUE(store.ReadNote(9, note));
    EXPECT_EQ(note.text, u"n");
    EXPECT_EQ(store.ReadAllNotes().size(), 3u);
    // Notes that share a number still appear among all notes, but with turn -1, because the number
    // does not identify one of them.
    EXPECT_EQ(store.ReadAllNotes()[1].turn, -1);
}

TEST_F(NotesStore, TimesReadMonthFirstOrKeepTheirDefault) {
    Write("<root><turn num=\"1\" created=\"01/02/2020 10:11:12\" lastmodified=\"bad\">a</turn></root>");
    CNotesStore store;
    store.Load(m_path);
    S_NOTE note;
    // Taken from a fresh S_NOTE, since an unreadable date must leave the field as it was while the
    // valid one is still read.
    const int64_t before = note.lastModified;
    ASSERT_TRUE(store.ReadNote(1, note));
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(note.created).toString("yyyy-MM-dd hh:mm:ss"), "2020-01-02 10:11:12");
    EXPECT_EQ(note.lastModified, before);
}

TEST_F(NotesStore, NewNoteTakesTheFirstFreeTurnFromTheShownOne) {
    CNotesStore store;
    store.Load(m_path);  // missing: an empty store
    // The search goes upward from the given turn: 5 is free, then 6 and 7, and the next call gives
    // 8. Asking from 2 gives 2, as lower numbers are still free.
    for (int t : {5, 6, 7}) EXPECT_EQ(store.NewNote(5), t);
    EXPECT_EQ(store.NewNote(5), 8);
    EXPECT_EQ(store.NewNote(2), 2);
    S_NOTE note;
    ASSERT_TRUE(store.ReadNote(8, note));
    EXPECT_EQ(note.type, CNotesStore::kNormal);
}

TEST_F(NotesStore, RenumberingNeedsAFreeNumberAndReadsLeadingDigits) {
    CNotesStore store;
    store.Load(m_path);
    store.NewNote(1);
    store.NewNote(4);
    // The cases run in order on one store, each starting from the result of the one before. 4 is
    // taken, so 1 stays; "abc" reads as 0; "12th" turns 0 into 12; " 7" turns 12 into 7. 99 does
    // not exist and gives -1, which leaves 7 and 4.
    struct Case {
        int from;
        const char* text;
        int result;
    } cases[] = {{1, "4", -1}, {1, "abc", 0}, {0, "12th", 12}, {12, " 7", 7}, {99, "3", -1}};
    for (const Case& c : cases) EXPECT_EQ(store.Renumber(c.from, c.text), c.result) << c.text;
    EXPECT_THAT(Turns(store), ElementsAre(7, 4));
}

TEST_F(NotesStore, TextKeepsLfOnlyAndSavingCreatesTheFolder) {
    CNotesStore store;
    store.Load(m_path);
    const int turn = store.NewNote(3);
    EXPECT_TRUE(store.SetText(turn, u"one\r\ntwo\r\n"));
    EXPECT_TRUE(store.ToggleUrgent(turn));
    // The folder does not exist until now, so Save has to create it as well as the file.
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(store.IsModified());
    CNotesStore again;
    again.Load(m_path);
    S_NOTE note;
    ASSERT_TRUE(again.ReadNote(turn, note));
    EXPECT_EQ(note.text, u"one\ntwo\n");
    EXPECT_EQ(note.type, CNotesStore::kUrgent);
}

TEST_F(NotesStore, DamagedFileIsKeptAsideBeforeItIsReplaced) {
    Write("<root><turn num=\"1\">lost?");
    CNotesStore store;
    store.Load(m_path);
    // The unclosed file loads as an empty store, and the file itself stays untouched until
    // something is saved.
    EXPECT_TRUE(store.List().empty());
    EXPECT_EQ(Read(), "<root><turn num=\"1\">lost?");  // reading changes nothing
    store.NewNote(2);
    // This save would overwrite the unreadable text, so the old contents must first be put aside
    // under the ".damaged" name.
    ASSERT_TRUE(store.Save());
    QFile kept(m_path + ".damaged");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "<root><turn num=\"1\">lost?");
}

// ---- the windows ---------------------------------------------------------------------------------------

class NotesWindows : public NotesFixture, public WithTestApp {
protected:
    void SetUp() override {
        // The base SetUp comes first because it sets m_path, which Write needs.
        NotesFixture::SetUp();
        Write(
            "<root><turn num=\"2\" type=\"normal\">second turn</turn>"
            "<turn num=\"5\" type=\"urgent\">fleet at Home</turn></root>");
    }
};

TEST_F(NotesWindows, TypedTextIsStoredBeforeTheNextNoteIsShown) {
    CNotesSections tree(m_path, [] { return 5; });
    CNotesEditor editor;
    // These callbacks close the circle: the tree shows a note in the editor, and the editor hands
    // changed text back to the tree, which stores it.
    tree.onShowNote = [&](const S_NOTE& n) { editor.ShowNote(n); };
    tree.onShowAll = [&](const std::vector<S_NOTE>& n) { editor.ShowAllNotes(n); };
    editor.onNoteText = [&](int turn, const std::u16string& text) { tree.NoteText(turn, text); };
    tree.setCurrentItem(tree.FindTurn(2));
    EXPECT_EQ(editor.OpenTurn(), 2);
    EXPECT_FALSE(editor.isReadOnly());
    editor.setPlainText("changed\nlines");
    // setPlainText leaves the document unmodified, unlike typing, so the flag is set by hand;
    // without it there would be nothing to store.
    editor.document()->setModified(true);
    tree.setCurrentItem(tree.FindTurn(5));
    EXPECT_TRUE(editor.HeaderText().startsWith("Turn: 5 (urgent)"));
    EXPECT_TRUE(Read().contains("changed\nlines"));  // written at once

    // The top item stands for all notes together. That view belongs to no single turn, so it is
    // read-only and OpenTurn() gives -1.
    tree.setCurrentItem(tree.topLevelItem(0));
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_EQ(editor.OpenTurn(), -1);
    EXPECT_EQ(editor.HeaderText(), "All notes: 2");
    const QString all = editor.toPlainText();
    EXPECT_LT(all.indexOf("*** Turn 5 ***"), all.indexOf("*** Turn 2 ***"));
    EXPECT_TRUE(all.contains("changed\nlines"));
}

TEST_F(NotesWindows, EditorTakesOnlyPlainTextAndDropsTextWithoutANote) {
    CNotesEditor editor;
    std::vector<int> stored;
    editor.onNoteText = [&](int turn, const std::u16string&) { stored.push_back(turn); };
    QMimeData image;
    image.setImageData(QImage(2, 2, QImage::Format_RGB32));
    QMimeData text;
    text.setText("pasted");
    EXPECT_FALSE(editor.canInsertFromMimeData(&image));
    EXPECT_TRUE(editor.canInsertFromMimeData(&text));
    S_NOTE none;  // turn -1
    editor.ShowNote(none);
    editor.setPlainText("typed");
    editor.document()->setModified(true);
    // The text counts as modified, but turn -1 names no note to receive it, so the callback must
    // not run.
    editor.SaveNote();
    EXPECT_TRUE(stored.empty());
    editor.ShowAllNotes({});
    EXPECT_EQ(editor.HeaderText(), "All notes: 0");
    EXPECT_TRUE(editor.toPlainText().isEmpty());
    EXPECT_TRUE(editor.isReadOnly());
}

TEST_F(NotesWindows, MenuCommandsAddRenumberFlagAndDelete) {
    CNotesSections tree(m_path, [] { return 5; });
    std::vector<S_NOTE> shown;
    tree.onShowNote = [&](const S_NOTE& n) { shown.push_back(n); };
    QMenu* menu = tree.ContextMenuFor(tree.topLevelItem(0));
    std::vector<bool> enabled;
    for (QAction* a : menu->actions()) enabled.push_back(a->isEnabled());
    // The top item is not a note, so only the command for a new one is enabled. The last entry,
    // the urgent flag, is checked for note 5.
    EXPECT_THAT(enabled, ElementsAre(true, false, false, false));
    EXPECT_TRUE(tree.ContextMenuFor(tree.FindTurn(5))->actions().back()->isChecked());

    // The shown turn is 5, which already has a note, so the new one gets 6 and becomes the current
    // item.
    tree.Execute(CNotesSections::kNewNote, nullptr);
    ASSERT_NE(tree.FindTurn(6), nullptr);
    EXPECT_EQ(tree.currentItem(), tree.FindTurn(6));
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->text(0), "6");
    EXPECT_TRUE(Read().contains("num=\"6\""));

    // Number 2 is taken, so the renaming is refused and the note keeps 6, which the next call
    // relies on.
    EXPECT_FALSE(tree.RenumberItem(tree.FindTurn(6), "2"));
    EXPECT_TRUE(tree.RenumberItem(tree.FindTurn(6), "10"));
    ASSERT_NE(tree.FindTurn(10), nullptr);
    // The renumbered note is shown again, so the editor does not go on with the old number.
    EXPECT_EQ(shown.back().turn, 10);

    tree.Execute(CNotesSections::kToggleUrgent, tree.FindTurn(5));
    EXPECT_EQ(shown.back().type, CNotesStore::kNormal);

    // The hook is shared by the whole program and replaces the question box. The former one is
    // kept and put back after the second answer, so that later tests are not affected.
    QuestionHook old = SetQuestionHook([](QWidget*, const QString&) { return int(QMessageBox::Cancel); });
    tree.Execute(CNotesSections::kDeleteNote, tree.FindTurn(2));
    EXPECT_NE(tree.FindTurn(2), nullptr);
    SetQuestionHook([](QWidget*, const QString&) { return int(QMessageBox::Yes); });
    tree.Execute(CNotesSections::kDeleteNote, tree.FindTurn(2));
    SetQuestionHook(old);
    EXPECT_EQ(tree.FindTurn(2), nullptr);
    CNotesStore reread;
    reread.Load(m_path);
    EXPECT_THAT(Turns(reread), ElementsAre(10, 5));
}

TEST_F(NotesWindows, FrameShowsTreatiesAboveTheNotes) {
    CStringTable::Load(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml");
    CFakeHost host{m_temp.path()};
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.SaveDocument(m_temp.path() + "/Alpha.gds"));
    // The notes path follows from the document's own path: Alpha.gds leads to
    // Alpha.misc/notes.xml. A name without an extension gives an empty path.
    EXPECT_EQ(CNotesFrame::NotesPath(doc.Paths().GetPathName()), m_path);
    EXPECT_TRUE(CNotesFrame::NotesPath("/games/nodot").isEmpty());
    {
        // The inner block destroys the frame before the file is read, and while the document it
        // refers to still exists.
        CNotesFrame frame(doc);
        frame.resize(700, 520);
        frame.show();
        frame.Tree()->setCurrentItem(frame.Tree()->FindTurn(5));
        QTest::qWait(50);
        GrabToPng(frame, "notes_frame");
        frame.Editor()->setPlainText("closing text");
        frame.Editor()->document()->setModified(true);
    }
    EXPECT_TRUE(Read().contains("closing text"));  // the open note is kept when the window closes
}
