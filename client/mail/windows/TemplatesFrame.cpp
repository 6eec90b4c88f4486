/*
 * Puts the template tree and the editor side by side in a splitter and connects them: a template
 * chosen in the tree goes to the editor's ShowTemplate, any other choice to ShowNone. Both panes
 * get the same stores and the same broadcast, so the tree lists what the editor writes. The tree's
 * worker has to stop before the panes are taken down.
 */
#include "client/mail/windows/TemplatesFrame.h"

#include "client/mail/windows/TemplateEditor.h"
#include "client/mail/windows/TemplatesFolders.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"

namespace {
const QString kSplitKey = QStringLiteral("main_split");
constexpr int kTreeWidth = 150;
}  // namespace

CTemplatesFrame::CTemplatesFrame(CMailTemplateContainer* program, std::shared_ptr<CGameTemplates> game,
                                 const QString& gameName, CEvent* shutdown, CTemplatesBroadcast* broadcast,
                                 QWidget* parent, const CDisplaySettings* display)
    : CBaseFrame(parent) {
    viewId = kViewId;
    setObjectName(QStringLiteral("TemplatesFrame"));
    m_split = new CExSplitterWnd(1, 2, this);
    m_tree = new CTemplatesFolders(program, game, gameName, broadcast, nullptr, display);
    m_editor = new CTemplateEditor(program, game, broadcast, nullptr, display);
    m_split->SetPane(0, 0, m_tree);
    m_split->SetPane(0, 1, m_editor);
    m_split->SetColumnInfo(0, kTreeWidth, 0);
    setCentralWidget(m_split);
    // The handlers are in place before InitialUpdate, so that no selection made from then on is
    // missed.
    m_tree->onSelected = [this](const S_MAILTEMPLATEITEM& item) { m_editor->ShowTemplate(item); };
    m_tree->onNone = [this] { m_editor->ShowNone(); };
    m_tree->SetShutdownEvent(shutdown);
    m_tree->InitialUpdate();
    UpdateCaption(QStringLiteral("Templates"));
}

CTemplatesFrame::~CTemplatesFrame() { m_tree->StopWorker(); }

void CTemplatesFrame::OnSaveContext() {
    CBaseFrame::OnSaveContext();
    m_split->SaveState(WindowContext(kViewId), kSplitKey);
}

void CTemplatesFrame::OnRestoreContext() {
    CBaseFrame::OnRestoreContext();
    // If no saved state can be restored, the tree column goes back to its starting width.
    if (!m_split->RestoreState(WindowContext(kViewId), kSplitKey)) {
        m_split->SetColumnInfo(0, kTreeWidth, 0);
        m_split->RecalcLayout();
    }
}
