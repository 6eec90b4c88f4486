#pragma once
// CMapNoteEditing: editing the game's notes on the map. The frame's note-editing command
// turns it on and off; while it is on, the left button runs the notes tool (choose, move,
// write a text note, draw an arrow) and a text note is written in place in an editor over
// the map at the labels' font. Owned by the map window; user-interface thread only.
#include <QFont>
#include <QObject>
#include <QPointer>
#include <memory>

#include "client/mapview/MapNotesTool.h"
#include "client/mapview/windows/MapTextEdit.h"

class CZELKView;
class IMapDocument;

class CMapNoteEditing : public QObject, private IMapNotesHost {
    Q_OBJECT
public:
    CMapNoteEditing(CZELKView& map, IMapDocument& document);
    ~CMapNoteEditing() override;

    CMapNotesTool& Tool() { return *m_Tool; }
    // 1 while notes are edited on the map.
    int Editing() const { return m_Editing; }
    // The frame's note-editing command (33013): on and off; the note tool goes back to choosing.
    void ToggleEditing();
    CMapTextEdit* Editor() const { return m_Editor; }
    // The font of a note being edited in place: the "Map" font at the labels' size on screen.
    QFont LabelFont() const;

private:
    // IMapNotesHost
    void SetCapture(bool on) override;
    void Invalidate() override;
    void NotesChanged() override;
    void OpenEditor(int32_t id, QPoint anchor) override;
    void EditorClosed(int32_t id, bool modified, const QString& text);

    CZELKView& m_Map;
    IMapDocument& m_Doc;
    std::unique_ptr<CMapNotesTool> m_Tool;
    int m_Editing = 0;
    QPointer<CMapTextEdit> m_Editor;
};
