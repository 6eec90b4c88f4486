/*
 * Builds the map window's splitters and panes and links the map view to commands, hot keys and
 * stored settings. The constructor picks the arrangement once, and m_wide then steers saving and
 * restoring, while m_side stays null in the two-row form. Mode commands and picture rebuilding go
 * through MapView, which answers null for a placeholder pane, so they then do nothing. Activation
 * also registers the digit hot keys for this map, and a document can refuse the close.
 */
#include "client/widgets/ChildFrame.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMessageBox>
#include <QTimer>

#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/ExToolBar.h"
#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"

namespace {
// Serves both as the toolbar's object name, by which Qt matches saved state, and as the profile
// section; changing it loses what is stored.
const QString kToolbarState = QStringLiteral("MapsToolbarFrame");
}

CChildFrame::CChildFrame(PaneFactory factory, int wideScreen, QWidget* parent) : CBaseFrame(parent) {
    if (wideScreen < 0) {
        CProfile* profile = CProfile::App();
        wideScreen = profile ? profile->GetInt(QStringLiteral("Settings"), QStringLiteral("WideScreen"), 0) : 0;
    }
    m_wide = wideScreen;
    // A missing factory or a null answer yields a plain widget, so SetPane gets a real widget
    // either way.
    auto make = [&](PaneKind kind, QWidget* parentWidget) -> QWidget* {
        QWidget* w = factory ? factory(kind, parentWidget) : nullptr;
        return w ? w : new QWidget(parentWidget);
    };
    if (m_wide) {
        m_main = new CExSplitterWnd(1, 2, this);
        m_side = new CExSplitterWnd(3, 1, m_main);
        m_main->SetPane(0, 0, make(PaneMapView, m_main));
        m_main->SetPane(0, 1, m_side);
        m_side->SetPane(0, 0, make(PaneMapTables, m_side));
        m_side->SetPane(1, 0, make(PaneMapExtension, m_side));
        m_side->SetPane(2, 0, make(PaneMapTablesSecond, m_side));
    } else {
        m_main = new CExSplitterWnd(2, 1, this);
        m_main->SetPane(0, 0, make(PaneMapView, m_main));
        m_main->SetPane(1, 0, make(PaneMapTables, m_main));
    }
    m_main->keepLastSize = true;
    setCentralWidget(m_main);
    auto* toolBar = new CExToolBar(this);
    // Its close button hides it; the frame's layout brings it back with the rest.
    connect(toolBar, &CExToolBar::closeClicked, toolBar, &QWidget::hide);
    m_toolBar = toolBar;
    // The name must be set and the toolbar added before restoreState below, which finds toolbars
    // by object name.
    m_toolBar->setObjectName(kToolbarState);
    addToolBar(Qt::LeftToolBarArea, m_toolBar);
    setDockNestingEnabled(false);
    if (CProfile* profile = CProfile::App()) restoreState(profile->GetBinary(kToolbarState, QStringLiteral("State")));
}

IMapFrameView* CChildFrame::MapView() const { return dynamic_cast<IMapFrameView*>(MapViewPane()); }

// With a document and a view the caption is built from them and passed is ignored; otherwise
// passed is used, and an empty one leaves the title alone.
void CChildFrame::UpdateCaption(const QString& passed) {
    auto* view = CBaseView::FromWidget(MapViewPane());
    if (!Document() || !view) {
        if (!passed.isEmpty()) setWindowTitle(passed);
        return;
    }
    const S_GAMEKEY key = Document()->CurrentGameKey();
    setWindowTitle(QStringLiteral("Game: %1  Turn:%2(%3)  Race: %4%5")
                       .arg(Document()->GameName())
                       .arg(key.turn)
                       .arg(key.revision)
                       .arg(QString::fromStdU16String(key.raceName), view->GetTitleSuffix()));
}

// The second-mode commands are enabled only while the first mode is 1. Unknown commands, or a pane
// without the map interface, come out disabled and unchecked.
void CChildFrame::UpdateCommand(int command, bool& enabled, bool& checked) const {
    IMapFrameView* view = MapView();
    enabled = checked = false;
    if (!view) return;
    switch (command) {
        case kCommandFirstMode:
            enabled = true;
            checked = view->FirstMode() == 1;
            break;
        case kCommandToggleSecond:
            enabled = view->FirstMode() == 1;
            checked = view->SecondMode() == 1;
            break;
        case kCommandSecondTwo:
            enabled = view->FirstMode() == 1;
            checked = view->SecondMode() == 2;
            break;
        default:
            break;
    }
}

void CChildFrame::ExecuteCommand(int command) {
    IMapFrameView* view = MapView();
    if (!view) return;
    switch (command) {
        case kCommandFirstMode:
            view->OnFirstModeCommand();
            break;
        case kCommandToggleSecond:
            // Mode 1 goes to 0, while 0 and 2 both go to 1.
            view->SetSecondMode(view->SecondMode() == 1 ? 0 : 1);
            break;
        case kCommandSecondTwo:
            view->SetSecondMode(2);
            break;
        default:
            break;
    }
}

void CChildFrame::OnActivated(bool active) {
    CBaseFrame::OnActivated(active);
    FocusHotKeys(active);
    if (active)
        if (IMapFrameView* view = MapView()) view->RebuildPicture();
}

void CChildFrame::FocusHotKeys(bool focus) {
    QWidget* map = MapViewPane();
    CGlobalHotKeys* registry = GlobalHotKeys();
    if (!map || !registry) return;
    // Both sets are dropped first, so repeated activation does not register them twice, and losing
    // the focus needs no more than this.
    registry->UnregisterGlobalHotKeys(HOTKEYS_MAPDIGITS);
    registry->UnregisterGlobalHotKeys(HOTKEYS_MAPDIGITS_SHIFTED);
    if (!focus) return;
    for (uint32_t digit = '0'; digit <= '9'; ++digit) {
        registry->RegisterGlobalHotKey(map, HOTKEYS_MAPDIGITS, MOD_CONTROL | MOD_SHIFT, digit);
        registry->RegisterGlobalHotKey(map, HOTKEYS_MAPDIGITS_SHIFTED, MOD_CONTROL, digit);
    }
}

void CChildFrame::SaveLayout(CWindowLayout& layout) {
    // The visibility has to be read before the hide below, or RestoreLayout would find 0 and leave
    // the toolbar hidden.
    layout.SetValue(kMainSplitterId, QStringLiteral("maps_toolbars_visible"), m_toolBar->isVisible() ? 1 : 0);
    m_toolBar->hide();
    // The map spreads once the main window has finished its own part of the change.
    QTimer::singleShot(0, m_main, [main = m_main] { main->Spread(0); });
}

void CChildFrame::RestoreLayout(CWindowLayout& layout) {
    m_toolBar->setVisible(layout.GetFlag(kMainSplitterId, QStringLiteral("maps_toolbars_visible")) != 0);
    m_main->Unspread();
}

// A refusal by CanCloseFrame ends with the event ignored; OnCloseDocument runs only for an
// accepted close.
void CChildFrame::closeEvent(QCloseEvent* event) {
    if (Document() && !Document()->CanCloseFrame(this)) {
        event->ignore();
        return;
    }
    event->accept();
    if (Document()) Document()->OnCloseDocument();
}

// Without the option the map stays open and no question appears. With it, only Yes lets the map
// close; dismissing the question keeps it.
bool CChildFrame::KeepsOpenOnEscape() {
    if (!(ProgramOptionFlags() & OPTION_ASK_BEFORE_ESCAPE_CLOSES_MAP)) return true;
    return AskQuestion(this, LoadResString(kEscapeQuestion)) != QMessageBox::Yes;
}

void CChildFrame::AdjustNormalPosition(QRect& normal) {
    const QRect fixed = m_main->GetFixedExtent();
    // The frame around the panes: what the host window adds to the client area.
    QWidget* host = HostWindow();
    // Window decoration plus whatever the host shows around this frame. A host of 816 x 639
    // outside and 800 x 600 inside with a frame of 780 x 560 gives 16 x 39 plus 20 x 40, so 36 x
    // 79.
    const QSize border = host->frameGeometry().size() - host->size() + (host != this ? host->size() - size() : QSize());
    normal.setWidth(std::max(normal.width(), fixed.width() + border.width()));
    normal.setHeight(std::max(normal.height(), fixed.height() + border.height()));
}

QSize CChildFrame::ClientSize() {
    // Applies a pending layout first, since the splitter may still have its old size after
    // RestorePlacement.
    if (layout()) layout()->activate();
    return m_main->size();
}

void CChildFrame::OnSaveContext() {
    if (isVisible())
        if (CProfile* profile = CProfile::App())
            profile->WriteBinary(kToolbarState, QStringLiteral("State"), saveState());
    SavePlacement();
    S_WINDOWCONTEXT& context = WindowContext(int(viewId));
    const auto save = SaveContextOf;
    // Each arrangement has its own keys, so switching between them keeps both sets of sizes.
    if (m_wide) {
        m_main->SaveState(context, QStringLiteral("main_view_wide"));
        m_side->SaveState(context, QStringLiteral("right_view_wide"));
        for (int r = 0; r < 3; ++r) save(m_side->Pane(r, 0));
        save(m_main->Pane(0, 0));
    } else {
        m_main->SaveState(context, QStringLiteral("main_view"));
        save(m_main->Pane(1, 0));
        save(m_main->Pane(0, 0));
    }
}

void CChildFrame::OnRestoreContext() {
    // The placement comes first because the default pane sizes are worked out from the resulting
    // client size.
    RestorePlacement();
    const QSize client = ClientSize();
    const int w = client.width(), h = client.height();
    S_WINDOWCONTEXT& context = WindowContext(int(viewId));
    const auto restore = RestoreContextOf;
    if (m_wide) {
        if (!m_main->RestoreState(context, QStringLiteral("main_view_wide"))) {
            // Without stored sizes the side column gets 400 and the map the rest, so a width of
            // 1000 gives 600 and 400; at 400 or less the map gets 100. The rows follow the same
            // pattern with two of 200.
            m_main->SetColumnInfo(0, w > 400 ? w - 400 : 100, 0);
            m_main->SetColumnInfo(1, 400, 0);
            m_side->SetRowInfo(0, h > 400 ? h - 400 : 100, 0);
            m_side->SetRowInfo(1, 200, 0);
            m_side->SetRowInfo(2, 200, 0);
            m_main->RecalcLayout();
            m_side->RecalcLayout();
            m_main->layoutChanged = m_side->layoutChanged = true;
        } else {
            m_side->RestoreState(context, QStringLiteral("right_view_wide"));
        }
        for (int r = 0; r < 3; ++r) restore(m_side->Pane(r, 0));
        restore(m_main->Pane(0, 0));
    } else {
        if (!m_main->RestoreState(context, QStringLiteral("main_view"))) {
            m_main->SetRowInfo(0, h > 200 ? h - 200 : 100, 0);
            m_main->SetRowInfo(1, 200, 0);
            m_main->RecalcLayout();
            m_main->layoutChanged = true;
        }
        restore(m_main->Pane(1, 0));
        restore(m_main->Pane(0, 0));
    }
}
