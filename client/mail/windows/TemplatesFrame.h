#pragma once
// CTemplatesFrame: the templates window: the template tree on the left and
// the template's text on the right, the tree's selection shown in the
// editor. The splitter's place is kept in the window context under
// "main_split" (150 pixels for the tree the first time).
//
// The main frame opens it for a game (kViewId): the program's store is the
// application's CMailTemplateContainer (made with TemplateTypeNames()), the
// game's comes from CGameTemplates::For(doc). UI thread.
#include <memory>

#include "client/foundation/ViewIds.h"
#include "client/mail/GameTemplates.h"
#include "client/widgets/BaseFrame.h"

class CDisplaySettings;
class CEvent;
class CExSplitterWnd;
class CTemplatesBroadcast;
class CTemplatesFolders;
class CTemplateEditor;

class CTemplatesFrame : public CBaseFrame {
public:
    static constexpr int kViewId = VIEWID::Templates;  // the templates window's command

    // shutdown: the program's shutdown event, handed to the tree's worker (null: none);
    // broadcast: the program's template windows, handed to the tree and the editor (null: none).
    // display: the program's fonts and colours (null: the built-in ones); they outlive the frame.
    CTemplatesFrame(CMailTemplateContainer* program, std::shared_ptr<CGameTemplates> game, const QString& gameName,
                    CEvent* shutdown = nullptr, CTemplatesBroadcast* broadcast = nullptr, QWidget* parent = nullptr,
                    const CDisplaySettings* display = nullptr);
    // Stops the tree's worker while every pane is still whole.
    ~CTemplatesFrame() override;

    CTemplatesFolders* Tree() const { return m_tree; }
    CTemplateEditor* Editor() const { return m_editor; }
    CExSplitterWnd* Splitter() const { return m_split; }

protected:
    void OnSaveContext() override;
    void OnRestoreContext() override;

private:
    CExSplitterWnd* m_split;
    CTemplatesFolders* m_tree;
    CTemplateEditor* m_editor;
};
