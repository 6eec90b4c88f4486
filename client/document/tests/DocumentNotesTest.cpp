// The player's map notes in the document: ids, look-ups that never make a
// note, the revision the map watches, and notes kept across saving and
// opening the game's file.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"

namespace {

class DocumentNotesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    QString Path(const char* name) { return dir.path() + u'/' + QString::fromUtf8(name); }
};

TEST_F(DocumentNotesTest, AddedNotesTakeTheNextIdAndStartBeingEdited) {
    CZELKDoc doc(host);
    doc.SetModifiedFlag(false);
    const uint64_t before = doc.NotesRevision();
    const int32_t text = doc.AddNote(1, 12.5f, 40, 0, 0);
    const int32_t arrow = doc.AddNote(2, 3, 4, -5, 6);
    EXPECT_EQ(arrow, text + 1);
    EXPECT_GT(doc.NotesRevision(), before);
    EXPECT_TRUE(doc.IsModified());
    const auto note = doc.FindNote(arrow);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->kind, 2);
    EXPECT_EQ(note->value, 1);  // being edited
    EXPECT_TRUE(note->label.empty());
    EXPECT_FLOAT_EQ(note->x2, -5);
    EXPECT_FLOAT_EQ(note->y2, 6);
}

TEST_F(DocumentNotesTest, ALookUpOfARemovedNoteMakesNothing) {
    CZELKDoc doc(host);
    const int32_t id = doc.AddNote(1, 1, 1, 0, 0);
    EXPECT_TRUE(doc.RemoveNote(id));
    EXPECT_FALSE(doc.FindNote(id));
    EXPECT_FALSE(doc.UpdateNote(id, S_MAPITEM{}));
    EXPECT_FALSE(doc.RemoveNote(id));
    EXPECT_TRUE(doc.CopyNotes().empty());
}

TEST_F(DocumentNotesTest, AnUnchangedUpdateLeavesTheRevision) {
    CZELKDoc doc(host);
    const int32_t id = doc.AddNote(1, 1, 1, 0, 0);
    S_MAPITEM note = *doc.FindNote(id);
    note.label = u"Fleet meets here";
    note.value = 0;
    ASSERT_TRUE(doc.UpdateNote(id, note));
    uint64_t revision = 0;
    const auto notes = doc.CopyNotes(&revision);
    EXPECT_EQ(revision, doc.NotesRevision());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.at(id).label, u"Fleet meets here");
    EXPECT_TRUE(doc.UpdateNote(id, note));
    EXPECT_EQ(doc.NotesRevision(), revision);
}

TEST_F(DocumentNotesTest, NotesComeBackWithTheGameFile) {
    QString path = Path("notes.gds");
    {
        CZELKDoc doc(host);
        const int32_t a = doc.AddNote(1, 10, 20, 0, 0);
        S_MAPITEM note = *doc.FindNote(a);
        note.label = u"Home \u00e9";
        note.value = 2;
        doc.UpdateNote(a, note);
        doc.AddNote(2, 100, 150, 30, -40);
        doc.RemoveNote(doc.AddNote(1, 5, 5, 0, 0));
        ASSERT_TRUE(doc.SaveDocument(path)) << doc.LastError().toStdString();
    }
    CZELKDoc reread(host);
    ASSERT_TRUE(reread.OnOpenDocument(path)) << reread.LastError().toStdString();
    const auto notes = reread.CopyNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes.at(1).label, u"Home \u00e9");
    EXPECT_EQ(notes.at(1).value, 2);
    EXPECT_EQ(notes.at(2).kind, 2);
    EXPECT_FLOAT_EQ(notes.at(2).y2, -40);
    // The next note follows the ones read.
    EXPECT_EQ(reread.AddNote(1, 0, 0, 0, 0), 3);
}

}  // namespace
