/*
 * Builds the notes window from two nested splitters and joins the tree to the editor. Picking an
 * item in the tree pushes one note or all notes into the editor, and edited text comes back
 * through onNoteText into the tree's store. The callbacks hold plain pointers to the panes, so
 * they are wired after both exist and cut before the panes go.
 */
#include "client/mail/windows/notes/NotesFrame.h"

#include "client/document/DocumentPaths.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/mail/windows/notes/NotesEditor.h"
#include "client/mail/windows/notes/NotesSections.h"
#include "client/tables/sections/TreatiesView.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"

// "/games/a.b.gam" gives "/games/a.b.misc/notes.xml": only the part after the last dot is
// replaced.
QString CNotesFrame::NotesPath(const QString& gamePath) {
    const int dot = gamePath.lastIndexOf(u'.');
    return dot < 0 ? QString() : gamePath.left(dot) + QStringLiteral(".misc/notes.xml");
}

CNotesFrame::CNotesFrame(CGameParts& doc, QWidget* parent, const CDisplaySettings* display) : CBaseFrame(parent) {
    viewId = kViewId;
    setObjectName(QStringLiteral("NotesFrame"));
    m_main = new CExSplitterWnd(2, 1, this);
    auto* treaties = new CTreatiesView(doc);
    m_treaties = treaties;
    m_bottom = new CExSplitterWnd(1, 2);
    // The turn is asked for at each call, so a new note starts from the turn shown then, not from
    // the one shown when the window opened.
    m_tree = new CNotesSections(
        NotesPath(doc.Paths().GetPathName()), [&doc] { return int(doc.Selection().Key().turn); }, nullptr, display);
    m_editor = new CNotesEditor(nullptr, display);
    m_bottom->SetPane(0, 0, m_tree);
    m_bottom->SetPane(0, 1, m_editor);
    m_main->SetPane(0, 0, m_treaties);
    m_main->SetPane(1, 0, m_bottom);
    m_main->SetRowInfo(0, 300, 0);
    m_bottom->SetColumnInfo(0, 100, 0);
    setCentralWidget(m_main);
    m_tree->onShowNote = [this](const S_NOTE& note) { m_editor->ShowNote(note); };
    m_tree->onShowAll = [this](const std::vector<S_NOTE>& notes) { m_editor->ShowAllNotes(notes); };
    m_editor->onNoteText = [this](int turn, const std::u16string& text) { m_tree->NoteText(turn, text); };
    // The tree selected its root while it was being constructed, before onShowAll was set, so the
    // editor has to be given the first text here.
    m_editor->ShowAllNotes(m_tree->Store().ReadAllNotes());
    UpdateCaption(QStringLiteral("Notes"));
}

CNotesFrame::~CNotesFrame() {
    // The open note reaches the store before the panes go.
    m_editor->SaveNote();
    // The panes are destroyed after this body; a focus loss during that must not call into m_tree,
    // which may already be gone.
    m_editor->onNoteText = nullptr;
}

void CNotesFrame::OnSaveContext() {
    CBaseFrame::OnSaveContext();
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    m_main->SaveState(context, QStringLiteral("main_split"));
    m_bottom->SaveState(context, QStringLiteral("bt_split"));
}

void CNotesFrame::OnRestoreContext() {
    CBaseFrame::OnRestoreContext();
    S_WINDOWCONTEXT& context = WindowContext(kViewId);
    // The answer for "main_split" decides for both splitters: without it both get their first
    // sizes and are laid out anew.
    if (m_main->RestoreState(context, QStringLiteral("main_split"))) {
        m_bottom->RestoreState(context, QStringLiteral("bt_split"));
    } else {
        m_main->SetRowInfo(0, 300, 0);
        m_bottom->SetColumnInfo(0, 100, 0);
        m_main->RecalcLayout();
        m_bottom->RecalcLayout();
    }
}
