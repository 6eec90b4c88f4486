#pragma once
// CMapTextEdit: the in-place editor of a text note on the map. It grows to the
// right and upward from its anchor as the text grows and shrinks back when it
// is far too large; losing the focus or Escape ends it, always keeping what
// was typed (closed reports the note and the text once). It deletes itself.
#include <QPlainTextEdit>

class CMapTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    // anchor: the bottom-left corner in the parent's coordinates; text: the note's text.
    CMapTextEdit(QWidget* parent, QPoint anchor, int32_t noteId, const QFont& font, const QString& text);
    int32_t NoteId() const { return m_NoteId; }
    // The size the text needs: the text's width (at least 40) with a "W" and 4 more, its height and 4.
    QSize NeededSize() const;
    void FitToText();

signals:
    void closed(int32_t noteId, bool modified, QString text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Finish();
    QPoint m_Anchor;
    int32_t m_NoteId;
    QSize m_W;
    QString m_Original;
    bool m_Done = false;
};
