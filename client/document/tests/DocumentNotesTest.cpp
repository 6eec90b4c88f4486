// The player's map notes in the document: ids, look-ups that never make a
// note, the revision the map watches, and notes kept across saving and
// opening the game's file.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"

namespace {

class DocumentNotesTest : public ::testing::Test {
protected:
    // Declared before host because host's initializer reads dir.path(), and destroyed after it, so
    // the folder outlives the host.
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    QString Path(const char* name) { return dir.path() + u'/' + QString::fromUtf8(name); }
};

TEST_F(DocumentNotesTest, AddedNotesTakeTheNextIdAndStartBeingEdited) {
    CZELKDoc doc(host);
    // Clearing the flag first means that the IsModified check below can only be met by the two
    // notes.
    doc.SetModifiedFlag(false);
    const uint64_t before = doc.Notes().Revision();
    const int32_t text = doc.Notes().Add(1, 12.5f, 40, 0, 0);
    const int32_t arrow = doc.Notes().Add(2, 3, 4, -5, 6);
    EXPECT_EQ(arrow, text + 1);
    EXPECT_GT(doc.Notes().Revision(), before);
    EXPECT_TRUE(doc.IsModified());
    const auto note = doc.Notes().Find(arrow);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->kind, 2);
    EXPECT_EQ(note->value, 1);  // being edited
    EXPECT_TRUE(note->label.empty());
    EXPECT_FLOAT_EQ(note->x2, -5);
    EXPECT_FLOAT_EQ(note->y2, 6);
}

TEST_F(DocumentNotesTest, ALookUpOfARemovedNoteMakesNothing) {
    CZELKDoc doc(host);
    const int32_t id = doc.Notes().Add(1, 1, 1, 0, 0);
    // Remove answers whether the note was there: true here, false when the same id is removed
    // again below.
    EXPECT_TRUE(doc.Notes().Remove(id));
    EXPECT_FALSE(doc.Notes().Find(id));
    // Update must refuse an unknown id instead of adding it, otherwise the copy taken at the end
    // would hold a note.
    EXPECT_FALSE(doc.Notes().Update(id, S_MAPITEM{}));
    EXPECT_FALSE(doc.Notes().Remove(id));
    EXPECT_TRUE(doc.Notes().Copy().empty());
}

TEST_F(DocumentNotesTest, AnUnchangedUpdateLeavesTheRevision) {
    CZELKDoc doc(host);
    const int32_t id = doc.Notes().Add(1, 1, 1, 0, 0);
    // This is a copy, so the edits below reach the document only through Update.
    S_MAPITEM note = *doc.Notes().Find(id);
    note.label = u"Fleet meets here";
    note.value = 0;
    ASSERT_TRUE(doc.Notes().Update(id, note));
    uint64_t revision = 0;
    // Copy also hands out the revision that belongs to the copied notes, which lets a caller tell
    // later whether its copy is out of date.
    const auto notes = doc.Notes().Copy(&revision);
    EXPECT_EQ(revision, doc.Notes().Revision());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.at(id).label, u"Fleet meets here");
    // The result says that the note exists, not that it changed; only the revision shows that
    // equal content was no change.
    EXPECT_TRUE(doc.Notes().Update(id, note));
    EXPECT_EQ(doc.Notes().Revision(), revision);
}

TEST_F(DocumentNotesTest, NotesComeBackWithTheGameFile) {
    QString path = Path("notes.gds");
    {
        CZELKDoc doc(host);
        const int32_t a = doc.Notes().Add(1, 10, 20, 0, 0);
        S_MAPITEM note = *doc.Notes().Find(a);
        note.label = u"Home \u00e9";
        note.value = 2;
        doc.Notes().Update(a, note);
        doc.Notes().Add(2, 100, 150, 30, -40);
        // This note takes id 3 and is gone before the save, so the file holds ids 1 and 2 only.
        // The reread document therefore hands out 3 again.
        doc.Notes().Remove(doc.Notes().Add(1, 5, 5, 0, 0));
        ASSERT_TRUE(doc.SaveDocument(path)) << doc.Paths().LastError().toStdString();
    }
    CZELKDoc reread(host);
    ASSERT_TRUE(reread.OnOpenDocument(path)) << reread.Paths().LastError().toStdString();
    const auto notes = reread.Notes().Copy();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes.at(1).label, u"Home \u00e9");
    EXPECT_EQ(notes.at(1).value, 2);
    EXPECT_EQ(notes.at(2).kind, 2);
    EXPECT_FLOAT_EQ(notes.at(2).y2, -40);
    // The next note follows the ones read.
    EXPECT_EQ(reread.Notes().Add(1, 0, 0, 0, 0), 3);
}

}  // namespace
