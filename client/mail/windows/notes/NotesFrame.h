#pragma once
// CNotesFrame: a game's notes window (view VIEWID::Notes): the game's treaties
// above; below, the tree of notes beside the note's text. The tree shows
// what the editor edits and takes its text back. The splitters' places are
// kept in the window context ("main_split", "bt_split"; 300 pixels for the
// treaties and 100 for the tree the first time). UI thread; the document
// outlives the frame.
#include "client/foundation/ViewIds.h"
#include "client/widgets/BaseFrame.h"

class CDisplaySettings;
class CExSplitterWnd;
class CNotesEditor;
class CNotesSections;
class CGameParts;

class CNotesFrame : public CBaseFrame {
public:
    static constexpr int kViewId = VIEWID::Notes;
    static constexpr int kTreatiesContextId = VIEWID::Treaties;

    // display: the program's fonts and colours (null: the built-in ones); they outlive the frame.
    explicit CNotesFrame(CGameParts& doc, QWidget* parent = nullptr, const CDisplaySettings* display = nullptr);
    ~CNotesFrame() override;

    CNotesSections* Tree() const { return m_tree; }
    CNotesEditor* Editor() const { return m_editor; }
    QWidget* Treaties() const { return m_treaties; }

    // The notes file of a game: its path up to the last dot, then ".misc/notes.xml"; empty without a dot.
    static QString NotesPath(const QString& gamePath);

protected:
    void OnSaveContext() override;
    void OnRestoreContext() override;

private:
    CExSplitterWnd* m_main;
    CExSplitterWnd* m_bottom;
    QWidget* m_treaties;
    CNotesSections* m_tree;
    CNotesEditor* m_editor;
};
