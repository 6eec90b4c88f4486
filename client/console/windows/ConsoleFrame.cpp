/*
 * Assembles the console window out of its panes and ties their lifetimes together. The constructor
 * nests two splitters inside a third, routes macro events from the function tree to the editor,
 * and starts the tree with InitialUpdate once its signals are connected and it has the shutdown
 * event. Text for a batch run passes straight through to the console widget. Teardown runs in a
 * fixed order: the editor saves, the tree's worker stops, then the command thread stops, while the
 * panes and the game are still alive.
 */
#include "client/console/windows/ConsoleFrame.h"

#include "client/console/windows/ConsoleEdit.h"
#include "client/console/windows/ConsoleTrees.h"
#include "client/foundation/DisplaySettings.h"
#include "client/widgets/ExSplitterWnd.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/WindowHelpers.h"

namespace {
const QString kMainSplit = QStringLiteral("main_split");
const QString kLeftSplit = QStringLiteral("left_split");
const QString kRightSplit = QStringLiteral("right_split");
}  // namespace

// The console is created without a parent because setWidget below hands it to the scroll area,
// which then owns and deletes it; m_console is a plain pointer for access.
CConsoleView::CConsoleView(IConsoleGame* game, MACRO_MAP& macros, CTableCatalog& tables, CProfile* profile,
                           QWidget* parent, CEvent* shutdown, const CDisplaySettings* display)
    : CBaseViewOf<QScrollArea>(parent),
      m_console(new CConsoleWindow(game, macros, tables, nullptr, profile, shutdown, display)) {
    viewId = CConsoleFrame::kViewId;
    setObjectName(QStringLiteral("ConsoleView"));
    setAlignment(Qt::AlignCenter);
    // The console fixes its own size from its cell grid, so the scroll area must not stretch it.
    // Left at that size it is centred when smaller than the viewport and scrolled when larger.
    setWidgetResizable(false);
    setWidget(m_console);
    // Focus given to the view goes on to the console, which is the widget that handles the keys
    // and draws the caret.
    setFocusProxy(m_console);
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromRef(ScreenColorOf(display, COLOR_TABLE_EVEN)));
    setPalette(p);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

CConsoleFrame::CConsoleFrame(IConsoleGame* game, MACRO_MAP& macros, CTableCatalog& tables, const QString& macroFolder,
                             const S_SCRIPTOBJECTS& objects, QWidget* parent, CProfile* profile, CEvent* shutdown,
                             const CDisplaySettings* display)
    : CBaseFrame(parent) {
    viewId = kViewId;
    setObjectName(QStringLiteral("ConsoleFrame"));
    m_main = new CExSplitterWnd(1, 2, this);
    m_left = new CExSplitterWnd(2, 1);
    m_right = new CExSplitterWnd(2, 1);
    m_functions = new CConsoleFunctions(macros, macroFolder, nullptr, display);
    m_objects = new CConsoleObjects(objects, nullptr, display);
    m_view = new CConsoleView(game, macros, tables, profile, nullptr, shutdown, display);
    m_editor = new CConsoleEdit(macros, tables, nullptr, display);
    m_left->SetPane(0, 0, m_functions);
    m_left->SetPane(1, 0, m_objects);
    m_right->SetPane(0, 0, m_view);
    m_right->SetPane(1, 0, m_editor);
    m_main->SetPane(0, 0, m_left);
    m_main->SetPane(0, 1, m_right);
    m_main->SetColumnInfo(0, kLeftWidth, 0);
    m_left->SetRowInfo(0, kFunctionsHeight, 0);
    m_right->SetRowInfo(0, kScreenHeight, 0);
    setCentralWidget(m_main);
    SetActiveView(m_view);

    QObject::connect(m_functions, &CConsoleFunctions::showMacro, m_editor, &CConsoleEdit::ShowMacro);
    QObject::connect(m_functions, &CConsoleFunctions::macroDeleted, m_editor, &CConsoleEdit::MacroDeleted);
    // Esc on the command line closes the console.
    QObject::connect(Console(), &CConsoleWindow::closeRequested, this, [this] {
        if (!KeepsOpenOnEscape()) CloseFrame();
    });
    m_functions->SetShutdownEvent(shutdown);
    m_functions->InitialUpdate();
    UpdateCaption(QStringLiteral("Console"));
}

// The constructor takes a raw game pointer, so the game is made first and handed to the frame
// afterwards. Moving the unique_ptr does not move the object, and the pointer the console already
// holds stays valid.
CConsoleFrame* CConsoleFrame::ForDocument(CGameParts& doc, MACRO_MAP& macros, CTableCatalog& tables,
                                          const QString& macroFolder, const S_SCRIPTOBJECTS& objects,
                                          std::function<void(bool restart)> simulatorChanged, QWidget* parent,
                                          CEvent* shutdown, const CDisplaySettings* display) {
    auto game = std::make_unique<CDocumentConsoleGame>(doc, std::move(simulatorChanged));
    auto* frame =
        new CConsoleFrame(game.get(), macros, tables, macroFolder, objects, parent, nullptr, shutdown, display);
    frame->m_ownedGame = std::move(game);
    return frame;
}

CConsoleFrame::~CConsoleFrame() {
    // The editor's last change is kept; the tree's worker must not outlive it.
    m_editor->SaveIfChanged();
    m_functions->StopWorker();
    // The command thread ends before the game it runs against goes (the
    // panes themselves are deleted after the frame's own members).
    Console()->Console().Stop();
}

bool CConsoleFrame::Run(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request,
                        const std::u16string& macroName) {
    return Console()->Run(request, macroName);
}

void CConsoleFrame::OnActivated(bool active) {
    CBaseFrame::OnActivated(active);
    if (active) {
        // The console becomes the active view again on each activation, and typing goes to the
        // command line even if another pane had the focus before.
        SetActiveView(m_view);
        Console()->setFocus();
    }
}

// The three splitters share one window context, and the separate keys keep their states apart.
void CConsoleFrame::OnSaveContext() {
    CBaseFrame::OnSaveContext();
    S_WINDOWCONTEXT& context = WindowContext(int(kViewId));
    m_main->SaveState(context, kMainSplit);
    m_left->SaveState(context, kLeftSplit);
    m_right->SaveState(context, kRightSplit);
}

void CConsoleFrame::OnRestoreContext() {
    CBaseFrame::OnRestoreContext();
    S_WINDOWCONTEXT& context = WindowContext(int(kViewId));
    // The main splitter's state decides for all three: if it is restored, the inner ones are
    // restored too and the first layout below is skipped.
    if (m_main->RestoreState(context, kMainSplit)) {
        m_left->RestoreState(context, kLeftSplit);
        m_right->RestoreState(context, kRightSplit);
        return;
    }
    // Without a stored main split the sizes of the constructor apply again: a left column of 150
    // pixels, functions 200 high and the screen 400 high. RecalcLayout follows once the sizes are
    // set.
    m_main->SetColumnInfo(0, kLeftWidth, 0);
    m_left->SetRowInfo(0, kFunctionsHeight, 0);
    m_right->SetRowInfo(0, kScreenHeight, 0);
    m_main->RecalcLayout();
    m_left->RecalcLayout();
    m_right->RecalcLayout();
}
