/*
 * Joins a Qt widget to the console core: the core holds the screen cells, the marking and the
 * command state, and this side turns them into pixels and events. The core reaches back through a
 * set of callbacks that ask for repaints, scroll the pixels, take a new size or move the caret.
 * Input goes the other way, as characters, command ids or mouse positions relative to the first
 * cell. Cell width and height, measured from the font in TakeSize, are the shared scale for
 * painting, sizing and marking.
 */
#include "client/console/windows/ConsoleWindow.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "client/document/DocumentServices.h"
#include "client/foundation/DisplaySettings.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/HotKeySystem.h"
#include "client/widgets/WindowHelpers.h"

namespace {

// An empty face name selects 10-point Courier. A fixed pitch is requested because one cell width,
// measured on "W", serves every character.
QFont ConsoleFont(const CDisplaySettings* display) {
    S_FONTSETTING setting = FontOf(display, FONT_CONSOLE);
    if (setting.face.empty()) setting = {10, u"Courier", false, false};
    QFont font = MakeProgramFont(setting);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

}  // namespace

CConsoleWindow::CConsoleWindow(IConsoleGame* game, MACRO_MAP& macros, CTableCatalog& tables, QWidget* parent,
                               CProfile* profile, CEvent* shutdown, const CDisplaySettings* display)
    : QWidget(parent), m_ui(CreateQtUiQueue()), m_display(display) {
    setObjectName(QStringLiteral("console"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::ArrowCursor);
    // The core gets a reference to the queue, which the initializer list has already created and
    // which must outlive it.
    m_console = std::make_unique<CConsole>(game, macros, tables, *m_ui, profile, shutdown);
    // The callbacks capture this window and are installed before Start, so the core has them from
    // the moment it begins to work.
    CConsole::S_WINDOWSIDE side;
    side.beep = [] { QApplication::beep(); };
    side.closeRequested = [this] { emit closeRequested(); };
    side.invalidate = [this](const S_CELLRECT& r) { update(CellsToPixels(r)); };
    side.scrolled = [this] {
        // Moves the existing pixels up by one row inside the cell area, leaving the raised frame
        // alone. Qt then repaints just the strip uncovered at the bottom.
        scroll(0, -m_cellHeight,
               QRect(kFrame, kFrame, m_console->Screen().Width() * m_cellWidth,
                     m_console->Screen().Height() * m_cellHeight));
    };
    side.resized = [this] { TakeSize(); };
    side.cursorMoved = [this] {
        // Without the focus no caret is drawn, so there is nothing to move. Otherwise both places
        // are repainted, the old one to erase the caret and the new one to show it.
        if (!hasFocus()) return;
        const QRect caret = CaretRect();
        if (caret == m_caret) return;
        update(m_caret);
        m_caret = caret;
        update(m_caret);
    };
    m_console->SetWindowSide(side);
    m_console->Start();
}

CConsoleWindow::~CConsoleWindow() {
    // The hot keys are registered while the window has the focus, so they are withdrawn here if it
    // is destroyed in that state.
    if (CGlobalHotKeys* registry = HotKeyRegistry(); registry && hasFocus())
        registry->UnregisterGlobalHotKeys(HOTKEYS_CONSOLE);
    // The core stops its command thread before the queue it posts to goes.
    m_console.reset();
}

void CConsoleWindow::TakeSize() {
    m_font = ConsoleFont(m_display);
    const QFontMetrics metrics(m_font);
    // At least one pixel per cell, because paintEvent divides by both sizes.
    m_cellWidth = std::max(metrics.horizontalAdvance(QLatin1Char('W')), 1);
    m_cellHeight = std::max(metrics.height(), 1);
    m_ascent = metrics.ascent();
    // The widget is exactly as large as its grid plus the frame: 80 by 25 cells of 8 by 16 pixels
    // give 80 * 8 + 4 = 644 by 25 * 16 + 4 = 404.
    setFixedSize(sizeHint());
    // The remembered caret was measured with the old cell size and is dropped; the full update
    // repaints its place anyway.
    m_caret = QRect();
    update();
    emit sizeChanged();
}

QSize CConsoleWindow::sizeHint() const {
    return QSize(m_console->Screen().Width() * m_cellWidth + 2 * kFrame,
                 m_console->Screen().Height() * m_cellHeight + 2 * kFrame);
}

// Right and bottom are exclusive. With cells of 8 by 16, columns 2 to 5 of rows 1 to 2 start at x
// = 2 + 16 = 18 and y = 2 + 16 = 18 and measure 24 by 16 pixels.
QRect CConsoleWindow::CellsToPixels(const S_CELLRECT& r) const {
    return QRect(kFrame + r.left * m_cellWidth, kFrame + r.top * m_cellHeight, (r.right - r.left) * m_cellWidth,
                 (r.bottom - r.top) * m_cellHeight);
}

// A bar two pixels high at the foot of the cursor's cell. In row 0 with 16-pixel cells it starts
// at y = 2 + 16 - 2 = 16 and covers the cell's last two pixel lines.
QRect CConsoleWindow::CaretRect() const {
    const CConsoleScreen& s = m_console->Screen();
    return QRect(kFrame + s.CursorColumn() * m_cellWidth, kFrame + (s.CursorRow() + 1) * m_cellHeight - 2, m_cellWidth,
                 2);
}

bool CConsoleWindow::Run(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request,
                         const std::u16string& macroName) {
    return m_console->Run(request, macroName);
}

void CConsoleWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    // WA_OpaquePaintEvent stops Qt from clearing the background, so the whole exposed area has to
    // be filled here.
    painter.fillRect(area, palette().color(QPalette::Button));
    qDrawShadePanel(&painter, rect(), palette(), false, kFrame);
    painter.setFont(m_font);
    const CConsoleScreen& s = m_console->Screen();
    // Limits the work to the exposed cells. QRect's bottom is inclusive, so with 16-pixel cells an
    // area from y = 18 to 49 gives rows 16 / 16 = 1 to 47 / 16 = 2. The clamps cover areas that
    // reach into the frame.
    const int firstRow = std::max((area.top() - kFrame) / m_cellHeight, 0);
    const int lastRow = std::min((area.bottom() - kFrame) / m_cellHeight, s.Height() - 1);
    const int firstColumn = std::max((area.left() - kFrame) / m_cellWidth, 0);
    const int lastColumn = std::min((area.right() - kFrame) / m_cellWidth, s.Width() - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        // Runs of cells of one colour pair are filled together, then each
        // character is drawn in its own cell so the grid stays exact.
        int column = firstColumn;
        while (column <= lastColumn) {
            const S_CONSOLECELL& first = s.Cell(column, row);
            // end stays one past the run, so it serves both as the exclusive right edge of the
            // fill and as the start of the next run.
            int end = column + 1;
            while (end <= lastColumn && s.Cell(end, row).background == first.background &&
                   s.Cell(end, row).text == first.text)
                ++end;
            painter.fillRect(CellsToPixels({column, row, end, row + 1}), ColorFromRef(first.background));
            painter.setPen(ColorFromRef(first.text));
            for (int c = column; c < end; ++c) {
                const char16_t ch = s.Cell(c, row).ch;
                // A blank needs no drawing, as the run's fill has already painted its background.
                if (ch != u' ')
                    painter.drawText(QPoint(kFrame + c * m_cellWidth, kFrame + row * m_cellHeight + m_ascent),
                                     QString(QChar(ch)));
            }
            column = end;
        }
    }
    if (!s.Mark().IsEmpty()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // The outline lies one pixel inside the marked cells. The further -1 below makes up for
        // drawRect, which with a one-pixel pen draws one pixel wider and higher than its
        // rectangle.
        option.rect = CellsToPixels(s.Mark()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    // Painted last to lie on top of the text. The position is read afresh from the core; m_caret
    // just remembers which place to repaint when the caret moves.
    if (hasFocus()) painter.fillRect(CaretRect(), Qt::black);
}

void CConsoleWindow::keyPressEvent(QKeyEvent* event) {
    // Other flags, such as the one for the numeric keypad, are masked out so that the comparisons
    // below still match.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int key = event->key();
    // With the program's table the commands come as hot keys; plain typing stays here.
    if (!HotKeyRegistry() && mods == Qt::ControlModifier) {
        switch (key) {
            case Qt::Key_X:
                m_console->OnCommand(CConsole::ID_CONSOLE_STOP);
                return;
            case Qt::Key_C:
                Copy();
                return;
            case Qt::Key_V:
                PasteClipboard();
                return;
            case Qt::Key_Pause:
            case Qt::Key_Cancel:
                m_console->OnCommand(CConsole::ID_CONSOLE_BREAK);
                return;
            default:
                break;
        }
    }
    if (!HotKeyRegistry() && mods == Qt::NoModifier) {
        switch (key) {
            case Qt::Key_Up:
                m_console->OnCommand(CConsole::ID_CONSOLE_PREV);
                return;
            case Qt::Key_Down:
                m_console->OnCommand(CConsole::ID_CONSOLE_NEXT);
                return;
            default:
                break;
        }
    }
    // Zero stands for a key that gives the console no character. Such keys go to the base class,
    // which ignores them so that Qt offers them to the parent.
    char16_t ch = 0;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ch = u'\r';
            break;
        case Qt::Key_Backspace:
            ch = u'\b';
            break;
        case Qt::Key_Escape:
            ch = 27;
            break;
        default: {
            const QString text = event->text();
            // Ctrl and Alt combinations are left out because their text can be a control
            // character, which would otherwise be typed into the command line.
            if (text.size() == 1 && !(mods & (Qt::ControlModifier | Qt::AltModifier))) ch = text.at(0).unicode();
            break;
        }
    }
    if (!ch) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A compressed auto-repeat event can stand for several presses, and its count goes along with
    // the character.
    m_console->OnChar(ch, std::max(event->count(), 1));
}

// Copy and Paste are handled here because they need the clipboard; other command ids pass to the
// core unchanged.
void CConsoleWindow::OnCommand(int command) {
    switch (command) {
        case EDITCMD::Copy:
            Copy();
            break;
        case EDITCMD::Paste:
            PasteClipboard();
            break;
        default:
            m_console->OnCommand(command);
            break;
    }
}

bool CConsoleWindow::event(QEvent* event) {
    if (event->type() == CHotKeyEvent::EventType()) {
        auto* hotKey = static_cast<CHotKeyEvent*>(event);
        const CGlobalHotKeys* registry = HotKeyRegistry();
        // The key must belong to the console's group and be in the current table to run a command.
        // A non-null registry implies a table, so m_hotKeys can be used inside. The event counts
        // as handled even when nothing matches.
        if (registry && registry->HotKeyOwner(hotKey->Id()) == HOTKEYS_CONSOLE) {
            auto it = m_hotKeys->find(hotKey->HotKeyValue());
            if (it != m_hotKeys->end()) OnCommand(it->second.command);
        }
        return true;
    }
    return QWidget::event(event);
}

void CConsoleWindow::Copy() {
    const std::u16string text = m_console->Marking().Text();
    // With nothing marked, the clipboard keeps its contents.
    if (!text.empty()) QApplication::clipboard()->setText(QString::fromStdU16String(text));
}

void CConsoleWindow::PasteClipboard() { m_console->Paste(QApplication::clipboard()->text().toStdU16String()); }

void CConsoleWindow::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    // Taking off the frame makes the position relative to the first cell. Press gets plain pixels,
    // and Move also gets the cell size.
    const QPoint p = event->position().toPoint() - QPoint(kFrame, kFrame);
    m_console->Marking().Press(p.x(), p.y());
}

void CConsoleWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_console->Marking().Active()) return;
    const QPoint p = event->position().toPoint() - QPoint(kFrame, kFrame);
    m_console->Marking().Move(p.x(), p.y(), m_cellWidth, m_cellHeight);
}

void CConsoleWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_console->Marking().Release();
}

void CConsoleWindow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (CGlobalHotKeys* registry = HotKeyRegistry()) {
        // Any earlier registration of the group is removed first, so gaining the focus again does
        // not register the keys twice.
        registry->UnregisterGlobalHotKeys(HOTKEYS_CONSOLE);
        registry->RegisterHotKeys(*m_hotKeys, this, HOTKEYS_CONSOLE, HOTKEYS_CONSOLE);
    }
    // The place is recorded so that the next cursorMoved or loss of focus knows what to erase.
    m_caret = CaretRect();
    update(m_caret);
}

void CConsoleWindow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (CGlobalHotKeys* registry = HotKeyRegistry()) registry->UnregisterGlobalHotKeys(HOTKEYS_CONSOLE);
    // The old place must be scheduled for repaint before m_caret is cleared. By the time it is
    // painted the focus is gone, and the caret is left out.
    update(m_caret);
    m_caret = QRect();
}
