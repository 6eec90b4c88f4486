/*
 * Links the notes tool to the map window and runs its in-place text editor. The tool asks for
 * capture, repaints and editors through the host methods; a closed editor comes back through
 * EditorClosed, which passes its text to the tool.
 */
#include "client/mapview/windows/MapNoteEditing.h"

#include "client/foundation/DisplaySettings.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/windows/ZELKView.h"

CMapNoteEditing::CMapNoteEditing(CZELKView& map, IMapDocument& document) : m_Map(map), m_Doc(document) {
    m_Tool =
        std::make_unique<CMapNotesTool>(m_Map.Viewport(), m_Map.Store(), m_Doc, static_cast<IMapNotesHost&>(*this));
}

CMapNoteEditing::~CMapNoteEditing() {
    // The editor writes into the notes tool when it closes: it goes first, quietly.
    if (m_Editor) {
        // Without this, the closed signal could still reach EditorClosed while the editor is being
        // deleted.
        m_Editor->disconnect(this);
        delete m_Editor.data();
    }
}

void CMapNoteEditing::ToggleEditing() {
    if (m_Editing == 0 || m_Editing == 1) m_Editing = 1 - m_Editing;
    m_Tool->Reset();
    if (m_Editor) m_Editor->clearFocus();
    m_Map.Pointer().SetNoteEditing(m_Editing == 1);
    m_Map.Invalidate(true);
    m_Map.setFocus();
}

QFont CMapNoteEditing::LabelFont() const {
    S_FONTSETTING f = FontOf(m_Map.Canvas().Display(), FONT_MAP);
    if (f.face.empty()) f = DefaultFont(FONT_MAP);
    QFont font(QString::fromStdU16String(f.face));
    // Truncated as the label height on screen: the note's text lines up with the drawn labels.
    const int height =
        int(-(double(f.size) * m_Map.Canvas().ObjectsFactor() * m_Map.Viewport().Snapshot().scale) - 0.5);
    // Qt needs a pixel size above 0. Size 12 at factor 1 and scale 1.4 gives 16.8, so -17.3, cut
    // to -17 and used as 17.
    font.setPixelSize(std::max(1, -height));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}

void CMapNoteEditing::SetCapture(bool on) { m_Map.Input().SetCapture(on); }

void CMapNoteEditing::Invalidate() { m_Map.Invalidate(false); }

void CMapNoteEditing::NotesChanged() {
    m_Map.Canvas().PushSettings();
    m_Map.Renderer().RequestRebuild();
}

void CMapNoteEditing::OpenEditor(int32_t id, QPoint anchor) {
    // The old editor goes first: if it closes now, EditorClosed clears m_Editor before the new one
    // is stored there.
    if (m_Editor) m_Editor->clearFocus();
    S_MAPNOTE note;
    if (!m_Doc.FindNote(id, note)) return;
    auto* editor = new CMapTextEdit(&m_Map, anchor, id, LabelFont(), QString::fromStdU16String(note.text));
    connect(editor, &CMapTextEdit::closed, this, &CMapNoteEditing::EditorClosed);
    m_Editor = editor;
    editor->setFocus(Qt::OtherFocusReason);
}

void CMapNoteEditing::EditorClosed(int32_t id, bool modified, const QString& text) {
    m_Editor = nullptr;
    const std::u16string typed = text.toStdU16String();
    // Null tells the tool that nothing was changed, as distinct from a text that was emptied.
    m_Tool->EditorClosed(id, modified ? &typed : nullptr);
    if (m_Map.isVisible()) m_Map.setFocus(Qt::OtherFocusReason);
}
