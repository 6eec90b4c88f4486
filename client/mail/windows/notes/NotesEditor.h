#pragma once
// CNotesEditor: the text of the open note, or all notes one after another
// (read-only, each under a banner with its turn, urgent ones in dark red).
// The edited text goes back through onNoteText (with LF line ends) when the
// editor loses the focus or before it shows something else. Only plain text
// is pasted or dropped in. UI thread.
#include <functional>
#include <vector>

#include "client/mail/notes/NotesStore.h"
#include "client/widgets/ExRichEditView.h"

class CNotesEditor : public CExRichEditView {
public:
    // display: the program's fonts (null: the notes font's default); they outlive the editor.
    explicit CNotesEditor(QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);
    ~CNotesEditor() override;

    std::function<void(int turn, const std::u16string& text)> onNoteText;

    void ShowNote(const S_NOTE& note);
    void ShowAllNotes(const std::vector<S_NOTE>& notes);
    // Hands a changed text of the open note on.
    void SaveNote();
    int OpenTurn() const { return m_turn; }
    QString HeaderText() const { return m_header; }
    // Paste and drop: plain text only.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QTextCharFormat NotesFormat() const;
    int m_turn = -1;
    QString m_header;
};
