/*
 * Receives the map window's Qt events through an event filter and carries out what the pointer
 * state machine asks for in return. Mouse events go to the pointer or, during a note gesture, to
 * the notes tool; a key runs through a chain of handlers until one uses it. In the other
 * direction, requests for cursor, capture, timers and tips act on the window, and the results of
 * gestures are forwarded to the piece that handles them. Timers are kept by id, and a timeout goes
 * back to the pointer under the same id.
 */
#include "client/mapview/windows/MapInput.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include "client/mapview/MapSettings.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/widgets/ToolTip2.h"
#include "platform/Profile.h"

CMapInput::CMapInput(CZELKView& map) : m_Map(map), m_Tip(new CToolTip2(&map)) { m_Map.installEventFilter(this); }

CMapInput::~CMapInput() {
    m_Map.removeEventFilter(this);
    // The timers are children of this object and are deleted by QObject's destructor; the map
    // holds plain pointers and frees nothing.
    for (auto& [id, timer] : m_Timers) timer->stop();
}

// The pointer learns only whether a handler exists; the handler itself runs later, from
// CloseRequested. An empty function switches closing on Escape off again.
void CMapInput::SetCloseOnEscape(std::function<void()> close) {
    m_Close = std::move(close);
    m_Map.Pointer().SetCloseOnEscape(bool(m_Close));
}

// True ends the event here, so the window's own handler does not see it; false lets it go on to
// the window.
bool CMapInput::eventFilter(QObject* watched, QEvent* e) {
    if (watched != &m_Map) return QObject::eventFilter(watched, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            MousePress(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseButtonRelease:
            MouseRelease(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseMove:
            MouseMove(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseButtonDblClick:
            DoubleClick(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(e);
            const int delta = wheel->angleDelta().y();
            // A purely sideways wheel movement has a vertical delta of 0. It is swallowed here,
            // since the test delta > 0 below would take it for a zoom out.
            if (delta == 0) return true;
            // The wheel turned away from the user zooms in (and with Ctrl grows the objects), as in
            // every map program on this desktop.
            if (wheel->modifiers() & Qt::ControlModifier)
                m_Map.Commands().Execute(delta > 0 ? MAPCMD::OBJECTS_GROW : MAPCMD::OBJECTS_SHRINK);
            else
                m_Map.Commands().ZoomBy(delta > 0);
            wheel->accept();
            return true;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(e);
            // Tab and Shift+Tab move the focus as in every window.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return false;
            return KeyPress(key);
        }
        case QEvent::FocusOut:
            // The pointer is told of the loss, but the event still goes on so that the widget does
            // its own focus handling.
            m_Map.Pointer().FocusLost();
            return false;
        case QEvent::ToolTip:
            // The strip's buttons take no mouse: their tips are shown from here.
            m_Map.Strip().ShowToolTip(static_cast<QHelpEvent*>(e));
            return true;
        default:
            return false;
    }
}

// A press anywhere in the window takes the focus, so that later keys arrive here. The notes tool
// gets a left press only while editing is on, inside the map and with the pointer idle; a pointer
// in another mode keeps its presses.
void CMapInput::MousePress(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const bool inClient = m_Map.MapRect().contains(p);
    const Qt::KeyboardModifiers m = e->modifiers();
    CMapPointer& pointer = m_Map.Pointer();
    m_Map.setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::RightButton)
        pointer.RightDown(p, m & Qt::ShiftModifier, inClient);
    else if (e->button() == Qt::LeftButton && m_Map.Notes().Editing() == 1 && inClient &&
             pointer.Mode() == MAPMODE::IDLE)
        m_Map.Notes().Tool().LeftDown(p, m & Qt::ControlModifier);
    else if (e->button() == Qt::LeftButton)
        pointer.LeftDown(p, m & Qt::ShiftModifier, m & Qt::ControlModifier, inClient);
}

// The release follows the gesture, not the edit state: a note gesture that has begun gets its
// LeftUp even if the button comes up outside the map or editing has ended meanwhile.
void CMapInput::MouseRelease(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    CMapNotesTool& notes = m_Map.Notes().Tool();
    if (e->button() == Qt::RightButton)
        m_Map.Pointer().RightUp(p, m_Map.MapRect().contains(p));
    else if (e->button() == Qt::LeftButton && notes.Gesture() != CMapNotesTool::IDLE)
        notes.LeftUp(p);
    else if (e->button() == Qt::LeftButton)
        m_Map.Pointer().LeftUp(p);
}

void CMapInput::MouseMove(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    CMapNotesTool& notes = m_Map.Notes().Tool();
    // While a note gesture runs, the pointer sees no moves, so the two never act on the same
    // movement.
    if (notes.Gesture() != CMapNotesTool::IDLE) {
        notes.Move(p);
        return;
    }
    m_Map.Pointer().Move(p, m_Map.MapRect().contains(p));
}

void CMapInput::DoubleClick(QMouseEvent* e) {
    // Qt sends a double-click event in place of the second press. Handling it as a press first
    // keeps presses and releases paired for the pointer and the notes tool.
    MousePress(e);
    if (e->button() != Qt::LeftButton) return;
    const bool inClient = m_Map.MapRect().contains(e->position().toPoint());
    // With the wide-screen layout a double click on the map itself does not resize the pane.
    const CProfile* profile = CProfile::App();
    if (inClient && profile && profile->GetInt(QStringLiteral("Settings"), QStringLiteral("WideScreen"), 0) != 0)
        return;
    emit m_Map.doubleClicked(inClient);
}

namespace {
int ShiftedDigitKey(const QKeyEvent& e) {
    // Shift makes the digit keys report another symbol on most layouts: the key pressed says
    // which digit it was. X servers number the keys of the digit row 10 to 19 ("1" to "0")
    // whatever the layout (so do Wayland's compositors); a platform that reports the Windows
    // virtual key gives the digit itself.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))) {
        const quint32 code = e.nativeScanCode();
        // Scan code 10 gives (10 - 9) % 10 = 1, the "1" key; 19 gives 10 % 10 = 0, the "0" key at
        // the end of the row.
        if (code >= 10 && code <= 19) return Qt::Key_0 + int((code - 9) % 10);
    }
    const quint32 vk = e.nativeVirtualKey();
    // Qt::Key_0 to Qt::Key_9 have the same values as the characters '0' to '9', so the virtual key
    // can be returned as a Qt key.
    if (vk >= '0' && vk <= '9') return int(vk);
    // Elsewhere the symbols the US layout puts on the digits under Shift.
    static constexpr std::pair<int, int> kShifted[] = {
        {Qt::Key_Exclam, Qt::Key_1},     {Qt::Key_At, Qt::Key_2},       {Qt::Key_NumberSign, Qt::Key_3},
        {Qt::Key_Dollar, Qt::Key_4},     {Qt::Key_Percent, Qt::Key_5},  {Qt::Key_AsciiCircum, Qt::Key_6},
        {Qt::Key_Ampersand, Qt::Key_7},  {Qt::Key_Asterisk, Qt::Key_8}, {Qt::Key_ParenLeft, Qt::Key_9},
        {Qt::Key_ParenRight, Qt::Key_0},
    };
    for (const auto& [symbol, digit] : kShifted)
        if (e.key() == symbol) return digit;
    return 0;
}
}  // namespace

// Ctrl+Shift+digit stores the present view under the digit and Ctrl+digit goes back to it; Alt or
// Meta leaves the key to the other handlers. The digit is held as a key code, Qt::Key_0 to
// Qt::Key_9, so 0 can mean "no digit" even for the "0" key.
bool CMapInput::HandleDigitKey(QKeyEvent* e) {
    const int key = e->key();
    const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    int digit = key >= Qt::Key_0 && key <= Qt::Key_9 ? key : 0;
    if (!digit && (m & Qt::ShiftModifier)) digit = ShiftedDigitKey(*e);
    if (!digit || !(m & Qt::ControlModifier) || (m & (Qt::AltModifier | Qt::MetaModifier))) return false;
    if (m & Qt::ShiftModifier) {
        m_Bookmarks.Store(digit, m_Map.Viewport().Snapshot());
        return true;
    }
    if (const auto mark = m_Bookmarks.Recall(digit)) {
        m_Map.SetPosition(*mark);
    } else {
        // A digit without a stored view beeps, but the key still counts as used and does not reach
        // the rule keys or commands.
        QApplication::beep();
        emit m_Map.titleChanged();
    }
    return true;
}

namespace {
S_MAPKEYPRESS Press(const QKeyEvent* e) {
    const Qt::KeyboardModifiers m = e->modifiers();
    return S_MAPKEYPRESS{e->key(),
                         bool(m & Qt::KeypadModifier),
                         bool(m & Qt::ShiftModifier),
                         bool(m & Qt::ControlModifier),
                         bool(m & Qt::AltModifier),
                         bool(m & Qt::MetaModifier)};
}
}  // namespace

// The zoom keys are tried in three cases: the key has no hot-key value, no lookup is set, or the
// lookup answers 0.
int CMapInput::MapKeyCommand(QKeyEvent* e) const {
    const S_MAPKEYPRESS press = Press(e);
    const int value = MapHotKeyValue(press);
    if (value && m_HotKeyCommand)
        if (const int command = m_HotKeyCommand(value)) return command;
    return UnboundZoomCommand(press);
}

// The rule keys are collected afresh from the rule block at each press, so no stored list has to
// follow changes to the rules. If the key has no value or ApplyRuleHotKey answers false, nothing
// is redrawn and the key stays free for the map's commands.
bool CMapInput::HandleRuleKey(QKeyEvent* e) {
    const int value = RuleKeyPressValue(Press(e));
    if (!value) return false;
    CMapRuleBlock& rules = m_Map.Renderer().RuleBlock();
    if (!ApplyRuleHotKey(rules, CollectRuleKeys(rules), value)) return false;
    m_Map.Renderer().RequestRules();
    emit m_Map.titleChanged();
    return true;
}

// The order decides who wins a key: Delete for the notes being edited, bookmark digits, rule keys,
// commands, and last the pointer's Escape and arrows. Ctrl+1, for example, never reaches the rule
// keys or commands, because the bookmarks use it even when nothing is stored.
bool CMapInput::KeyPress(QKeyEvent* e) {
    if (m_Map.Notes().Editing() == 1 && e->key() == Qt::Key_Delete) {
        m_Map.Notes().Tool().DeleteSelected();
        return true;
    }
    if (HandleDigitKey(e) || HandleRuleKey(e)) return true;
    const int command = MapKeyCommand(e);
    // A command that Execute does not carry out falls through, so the same key can still serve the
    // pointer below.
    if (command && m_Map.Commands().Execute(command)) return true;
    // The pointer expects Windows virtual-key codes, not Qt keys; 0 stands for a key it is not
    // offered.
    int vk = 0;
    switch (e->key()) {
        case Qt::Key_Escape:
            vk = 27;
            break;
        case Qt::Key_Left:
            vk = 37;
            break;
        case Qt::Key_Up:
            vk = 38;
            break;
        case Qt::Key_Right:
            vk = 39;
            break;
        case Qt::Key_Down:
            vk = 40;
            break;
        default:
            break;
    }
    // Keys the map does not use go on to the window (and so to its frame).
    return vk && m_Map.Pointer().KeyDown(vk);
}

// ---- the pointer's host -------------------------------------------------------------------

void CMapInput::SetCapture(bool on) {
    // Qt lets only visible widgets grab the mouse.
    if (!m_Map.isVisible()) return;
    if (on)
        m_Map.grabMouse();
    else
        m_Map.releaseMouse();
}

void CMapInput::Invalidate(bool dirty) { m_Map.Invalidate(dirty); }

// The distances are not used: the new position is kept and a repaint of the whole window is
// requested.
void CMapInput::Scrolled(int, int) {
    m_Map.KeepPosition();
    m_Map.update();
}

// NONE removes the window's own cursor, so it shows its parent's again; an id without a case gets
// the plain arrow.
void CMapInput::SetCursor(int cursorId) {
    switch (cursorId) {
        case MAPCURSOR::PAN:
            m_Map.setCursor(Qt::ClosedHandCursor);
            break;
        case MAPCURSOR::MEASURE:
            m_Map.setCursor(Qt::CrossCursor);
            break;
        case MAPCURSOR::DRAG:
            m_Map.setCursor(Qt::DragMoveCursor);
            break;
        case MAPCURSOR::WAR_PEACE:
            m_Map.setCursor(Qt::PointingHandCursor);
            break;
        case MAPCURSOR::NONE:
            m_Map.unsetCursor();
            break;
        default:
            m_Map.setCursor(Qt::ArrowCursor);
            break;
    }
}

void CMapInput::ShowTip(const QString& text, QPoint at) {
    m_Tip->SetText(text);
    m_Tip->Track(m_Map.mapToGlobal(at));
}

void CMapInput::HideTip() { m_Tip->Hide(); }

void CMapInput::SetStatusText(const QString& text) { emit m_Map.statusText(text); }

// Each id has one repeating timer, made on first use and reused afterwards. Starting one that is
// already running begins its interval anew, and it keeps firing until StopTimer.
void CMapInput::StartTimer(int id, int milliseconds) {
    QTimer*& timer = m_Timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { m_Map.Pointer().Timer(id); });
    }
    timer->start(milliseconds);
}

// The timer is only stopped and stays in the map for the next start; an id that was never started
// is ignored.
void CMapInput::StopTimer(int id) {
    const auto it = m_Timers.find(id);
    if (it != m_Timers.end()) it->second->stop();
}

bool CMapInput::HasFocus() const { return m_Map.hasFocus(); }

void CMapInput::SelectClicked(const S_MAPOBJECT& record) { m_Map.Selection().SelectClicked(record); }

void CMapInput::ToggleSelection(const S_MAPOBJECT& record) { m_Map.Selection().ToggleSelection(record); }

void CMapInput::AddToSelection(const std::vector<S_STORAGELINK>& links) { m_Map.Selection().AddToSelection(links); }

void CMapInput::ContextMenu(QPoint at, bool inStrip) {
    // With the "right click centres" switch the map's menu opens from the strip; without it
    // the strip has its own menu.
    if (inStrip && !m_Map.Mode().Bit(2, MAPFLAGS::RIGHT_CLICK_CENTRES))
        m_Map.Menus().ShowStripMenu(at);
    else
        m_Map.Menus().ShowContextMenu(at);
}

void CMapInput::TrackObject(const S_MAPOBJECT& record) { m_Map.Selection().TrackObject(record); }

void CMapInput::StatusChanged() { m_Map.Renderer().RequestStatus(); }

void CMapInput::ScaleChanged() {
    m_Map.KeepPosition();
    emit m_Map.titleChanged();
}

void CMapInput::CloseRequested() {
    if (m_Close) m_Close();
}

void CMapInput::HypercastOne() { m_Map.Picks().Hypercast(false); }

void CMapInput::HypercastMany() { m_Map.Picks().Hypercast(true); }

void CMapInput::StripChanged() {
    m_Map.Strip().SyncButtons();
    m_Map.update();
}

void CMapInput::StripButtonPressed(int index) { m_Map.Strip().ButtonPressed(index); }

void CMapInput::WarPeacePressed(int state) { m_Map.Strip().WarPeacePressed(state); }

// No state of a drag or a pick is kept in this class, so the sending and picking pieces must
// themselves know what is under way when these calls arrive.
void CMapInput::DragHover(QPoint p) { m_Map.Send().DragHover(p); }

bool CMapInput::DragDrop(QPoint p) { return m_Map.Send().DragDrop(p); }

void CMapInput::DragEndedByRight() { m_Map.Send().DragEndedByRight(); }

void CMapInput::PickHover(int subMode, QPoint p) { m_Map.Picks().PickHover(subMode, p); }

void CMapInput::PickEnded(int subMode, QPoint p) { m_Map.Picks().PickEnded(subMode, p); }
