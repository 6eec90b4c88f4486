/*
 * Shows a summary of the map's selection below the map, together with a war or peace picture and
 * the buttons that open the tool panels. A new sum from the renderer enters at OnStatus, which
 * chooses one of three status lines, evaluates it and calls Layout; Paint then draws that
 * evaluated line without computing anything again. The pointer object owns the places and states
 * of the buttons, and Layout and SyncButtons copy them into the widgets. An edited line goes into
 * the shared window context first and comes back through RestoreContext, which asks the renderer
 * for a new status.
 */
#include "client/mapview/windows/MapStrip.h"

#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mapview/MapCommands.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/widgets/StatusEditor.h"
#include "client/widgets/WindowContext.h"
#include "images/ImagesMap.h"

namespace {
// Puts a column's title in braces, the form in which the status line expressions below name a
// table column. A title of Size gives {Size}; names without braces, such as selected, are script
// variables instead.
QString Column(int id) { return QStringLiteral("{%1}").arg(CStringTable::Get(id)); }

// A tool button of the status strip. The map's pointer runs it (hover and press go to the
// view, as every other gesture of the strip does), so the button takes no mouse; it is a
// real button for the keyboard (Tab, Space) and for assistive tools, with its name, and
// draws itself as the pointer says: 1 raised, 2 sunken.
class CMapStripButton : public QToolButton {
public:
    CMapStripButton(const QString& glyph, const QString& name, QWidget* parent) : QToolButton(parent) {
        setText(glyph);
        setToolTip(name);
        setAccessibleName(name);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void SetState(int state) {
        // SyncButtons calls this for the whole row of buttons, so an unchanged state leaves early
        // and only a changed button is painted again.
        if (state == m_State) return;
        m_State = state;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The widget is the 15 x 15 square grown by one pixel for its frame.
        const QRect square = rect().adjusted(1, 1, -1, -1);
        // The fill covers the frame's pixels as well, so a button that falls back to state 0 keeps
        // no edge from before.
        p.fillRect(rect(), palette().color(QPalette::Button));
        QFont glyphFont = font();
        glyphFont.setPixelSize(11);
        p.setFont(glyphFont);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(square, Qt::AlignCenter, text());
        // A button with the keyboard focus is drawn raised while the pointer gives it no state, so
        // the user can see where Tab has led. With focus, state 0 draws as 1, while 2 stays 2.
        const int state = hasFocus() && m_State == 0 ? 1 : m_State;
        if (state != 1 && state != 2) return;
        const QRect frame = rect().adjusted(0, 0, -1, -1);
        const bool raised = state == 1;
        // Light falls from the upper left: a raised button has light top and left edges and dark
        // bottom and right ones, and a sunken button has them exchanged.
        p.setPen(palette().color(raised ? QPalette::Light : QPalette::Dark));
        p.drawLine(frame.topLeft(), frame.topRight());
        p.drawLine(frame.topLeft(), frame.bottomLeft());
        p.setPen(palette().color(raised ? QPalette::Dark : QPalette::Light));
        p.drawLine(frame.bottomLeft(), frame.bottomRight());
        p.drawLine(frame.topRight(), frame.bottomRight());
    }

private:
    int m_State = 0;
};

}  // namespace

// ResetLines uses the catalog of the map's renderer and ReadFont the map's canvas, so both must be
// usable before the strip is made. Nothing is measured here: Height() stays 0 until the first
// Layout.
CMapStrip::CMapStrip(CZELKView& map, IMapDocument& document, CImagesMap* images)
    : m_Map(map), m_Doc(document), m_Images(images) {
    ResetLines();
    ReadFont();
    // The panels' buttons: switches, search, bookmarks, rules, grid circles.
    static const char* const kGlyphs[] = {"\u2699", "?", "P", "R", "\u25CE"};
    // The index ties glyph, name and panel together: button 1 shows the question mark, takes its
    // name from STRIP_BUTTON_FIRST + 1 and opens panel 1. The name ids must therefore be
    // consecutive, and a longer m_Buttons needs a further glyph.
    for (int i = 0; i < int(m_Buttons.size()); ++i) {
        // The map window is the Qt parent: it deletes the buttons, and their geometry is in its
        // coordinates. The strip keeps plain pointers.
        auto* button = new CMapStripButton(QString::fromUtf8(kGlyphs[i]),
                                           CStringTable::Get(MAPPANELTEXT::STRIP_BUTTON_FIRST + i), &m_Map);
        connect(button, &QToolButton::clicked, this, [this, i] { ButtonPressed(i); });
        m_Buttons[size_t(i)] = button;
    }
}

void CMapStrip::SetNotifier(CMapViewNotifier* notifier) {
    // The old notifier is disconnected before it is replaced; otherwise its signal would still
    // make this strip read the lines again. Since m_Notifier is a QPointer, a destroyed notifier
    // reads as null here and in EditLine.
    if (m_Notifier) disconnect(m_Notifier, nullptr, this, nullptr);
    m_Notifier = notifier;
    if (notifier) connect(notifier, &CMapViewNotifier::statusLinesChanged, this, &CMapStrip::OnLinesChanged);
}

void CMapStrip::ReadFont() {
    S_FONTSETTING footer = FontOf(m_Map.Canvas().Display(), FONT_MAP_FOOTER);
    // An empty face stands for a missing footer setting, and the default then replaces the whole
    // setting, size and style included.
    if (footer.face.empty()) footer = DefaultFont(FONT_MAP_FOOTER);
    m_Font = QFont(QString::fromStdU16String(footer.face));
    // The size has a floor of 6 pixels, so a stored 0 gives 6, and setPixelSize gets a positive
    // number as it requires. Only the font changes here; the strip's height follows at the next
    // Layout.
    m_Font.setPixelSize(std::max(6, footer.size));
    m_Font.setBold(footer.bold);
    m_Font.setItalic(footer.italic);
}

void CMapStrip::OnStatus(int count, MapSummaryRowPtr row, int planetState) {
    m_WarPeace = planetState;
    // The pointer learns the new war/peace state at once, even when no row came. The picture width
    // is still the one from the last Layout, and the Layout below sends the current one.
    m_Map.Pointer().SetStripLayout(S_STRIPLAYOUT{m_Map.MapRect().height(), m_Map.width(), m_PictureWidth, m_WarPeace});
    // Without a row the chosen line and its evaluated text stay as they were.
    if (!row) return;
    std::list<S_STORAGELINK> selection;
    m_Doc.GetSelection(selection);
    // The choice depends on the pointer's mode, the count and the size of the selection. It yields
    // the line's index, negative for none, and the optional numbers that the line's script may
    // use.
    const S_STRIPCHOICE choice = ChooseStripLine(m_Map.Pointer().Mode(), 0, count, int(selection.size()), 0);
    m_Line = choice.line;
    if (m_Line >= 0) {
        VARIABLE_SCOPE scope;
        m_Doc.FillScriptContext(scope);
        // Set after FillScriptContext, so these numbers replace entries of the same name from the
        // document. The default lines for several objects and for none read them.
        if (choice.selected) scope[u"selected"] = S_VARIABLE(float(*choice.selected));
        if (choice.remain) scope[u"remain"] = S_VARIABLE(float(*choice.remain));
        // The evaluation works on a local copy and is not handed the renderer's own row.
        CTableItem copy = *row;
        // Compiled again each time: the planets table's columns may have come after the line was
        // made (a first start makes them with the first planets window).
        BindStatusLineExpressions(m_Map.Renderer().Catalog(), m_Lines[size_t(m_Line)], CMapRenderer::kSummaryTableId);
        EvaluateStatusLine(m_Lines[size_t(m_Line)], &copy, CMapRenderer::kSummaryTableId, &scope);
    }
    // Layout has to follow the evaluation, because it measures the text the line has now.
    Layout();
    m_Map.update();
}

void CMapStrip::ResetLines() {
    // The item tables below hold bare pointers into these strings and the labels, so the arrays
    // must stay alive until the last SetStatusLineItems call has read them.
    const std::u16string one[] = {
        Column(COLUMNID::Number).toStdU16String(),     Column(COLUMNID::Name).toStdU16String(),
        Column(COLUMNID::Race).toStdU16String(),       Column(COLUMNID::Size).toStdU16String(),
        Column(COLUMNID::Population).toStdU16String(), Column(COLUMNID::Industry).toStdU16String()};
    const std::u16string labels[] = {CStringTable::Get(COLUMNID::Size).toStdU16String(),
                                     CStringTable::Get(COLUMNID::Population).toStdU16String(),
                                     CStringTable::Get(COLUMNID::Industry).toStdU16String()};
    using I = S_STATUSITEM;
    // One object: number, name and race, then size, population and industry, each of these three
    // behind its label.
    const S_STATUSITEMDESCRIPTION first[] = {{0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[0].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[1].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[2].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[0].c_str(), nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[3].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[1].c_str(), nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[4].c_str()},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[2].c_str(), nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[5].c_str()}};
    // Several objects: how many are selected, then size and industry with their labels. The column
    // expressions are the same as for one object, but here they meet a row that sums the selection
    // up.
    const S_STATUSITEMDESCRIPTION several[] = {{0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, u"selected"},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[0].c_str(), nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[3].c_str()},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Separator, nullptr, nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Text, labels[2].c_str(), nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                               {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, one[5].c_str()}};
    // This line names no column; both of its numbers come from the scope OnStatus fills.
    const S_STATUSITEMDESCRIPTION none[] = {{0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, u"selected"},
                                            {0, 0xFFFFFF, 1, 1, 0, I::Space, nullptr, nullptr},
                                            {0, 0xFFFFFF, 1, 1, 0, I::Expression, nullptr, u"remain"}};
    SetStatusLineItems(m_Lines[0], first, int(std::size(first)), &m_Map.Renderer().Catalog(),
                       CMapRenderer::kSummaryTableId, 1);
    SetStatusLineItems(m_Lines[1], several, int(std::size(several)), &m_Map.Renderer().Catalog(),
                       CMapRenderer::kSummaryTableId, 1);
    SetStatusLineItems(m_Lines[2], none, int(std::size(none)), &m_Map.Renderer().Catalog(),
                       CMapRenderer::kSummaryTableId, 1);
    // The new lines have not been evaluated yet, so none is on show until the next OnStatus
    // chooses one. A caller that wants the text back at once must request a status.
    m_Line = -1;
}

// The text starts 4 pixels after the last button: with that button at x = 70 and 15 wide, at 89.
// The pointer's button list must not be empty, as its last element is read unchecked.
int CMapStrip::LineLeft() const {
    const S_STRIPBUTTON& last = m_Map.Pointer().StripButtons().back();
    return last.x + CMapPointer::kStripButtonSize + 4;
}

void CMapStrip::Layout() {
    QSize picture(0, 0);
    if (m_Images) {
        const QSize war = m_Images->GetSize(QStringLiteral("war")), peace = m_Images->GetSize(QStringLiteral("peace"));
        // Room is kept for the larger of both pictures in each direction plus 4 pixels, so turning
        // war into peace does not shift the line. Pictures of 20 x 14 and 18 x 16 give 24 x 20.
        // Without images the size stays 0 x 0.
        picture = QSize(std::max(war.width(), peace.width()) + 4, std::max(war.height(), peace.height()) + 4);
    }
    m_PictureWidth = picture.width();
    const QFontMetrics metrics(m_Font);
    QRect lineRect;
    // The width must match the rectangle Paint draws into. A map 400 wide, a picture of 24 and a
    // left edge of 89 leave 285 in both places. A very narrow window still measures with 1.
    if (m_Line >= 0)
        lineRect = MeasureStatusLine(m_Lines[size_t(m_Line)], metrics,
                                     std::max(1, m_Map.width() - m_PictureWidth - LineLeft() - 2));
    // With no line on show the text is the one saying that no planet is selected, which needs one
    // line of the font.
    const int textHeight = lineRect.isEmpty() ? metrics.height() : lineRect.height();
    // The tallest part decides: a picture of 20, a text of 13 + 4 and a button of 15 + 4 give 20.
    const int height = std::max({picture.height(), textHeight + 4, CMapPointer::kStripButtonSize + 4});
    if (height != m_Height) {
        // Stored before MapRect is read again, because the map's client area depends on the
        // strip's height. An unchanged height skips the resize and the redrawing of the canvas.
        m_Height = height;
        m_Map.Viewport().SetClientSize(m_Map.MapRect().size());
        m_Map.Canvas().MarkDirty();
    }
    const int top = m_Map.MapRect().height();
    m_Map.Pointer().SetStripLayout(S_STRIPLAYOUT{top, m_Map.width(), m_PictureWidth, m_WarPeace});
    const auto& buttons = m_Map.Pointer().StripButtons();
    // The pointer's button places are relative to the strip's top, and each widget is one pixel
    // larger on every side for its frame. A button at 10, 2 with the strip at 300 gets a widget at
    // 9, 301 of 17 x 17.
    for (size_t i = 0; i < m_Buttons.size() && i < buttons.size(); ++i)
        if (m_Buttons[i])
            m_Buttons[i]->setGeometry(buttons[i].x - 1, top + buttons[i].y - 1, CMapPointer::kStripButtonSize + 2,
                                      CMapPointer::kStripButtonSize + 2);
    SyncButtons();
}

void CMapStrip::SyncButtons() {
    const auto& buttons = m_Map.Pointer().StripButtons();
    // The cast holds because the constructor puts nothing but CMapStripButton objects into
    // m_Buttons.
    for (size_t i = 0; i < m_Buttons.size() && i < buttons.size(); ++i)
        if (m_Buttons[i]) static_cast<CMapStripButton*>(m_Buttons[i])->SetState(buttons[i].state);
}

QString CMapStrip::ButtonName(int index) const {
    return index >= 0 && size_t(index) < m_Buttons.size() && m_Buttons[size_t(index)]
               ? m_Buttons[size_t(index)]->accessibleName()
               : QString();
}

void CMapStrip::ShowToolTip(QHelpEvent* help) {
    for (QToolButton* button : m_Buttons)
        if (button && button->geometry().contains(help->pos())) {
            // The button's rectangle goes along so that Qt hides the tip once the mouse leaves the
            // button.
            QToolTip::showText(help->globalPos(), button->toolTip(), &m_Map, button->geometry());
            return;
        }
    // Away from the buttons an old tip is removed and the event is left unaccepted, so that it may
    // go on to the parent.
    QToolTip::hideText();
    help->ignore();
}

void CMapStrip::Paint(QPainter& p) {
    const QPalette palette = m_Map.palette();
    const QRect strip(0, m_Map.height() - m_Height, m_Map.width(), m_Height);
    const QColor face = palette.color(QPalette::Button), text = palette.color(QPalette::ButtonText);
    p.fillRect(strip, face);
    // The line starts after the panels' buttons so that no text runs under them.
    const QRect lineRect = strip.adjusted(LineLeft(), 2, -(m_PictureWidth + 2), -2);
    p.setFont(m_Font);
    if (m_Line >= 0) {
        DrawStatusLine(m_Lines[size_t(m_Line)], p, face, text, lineRect, lineRect.width());
    } else {
        p.setPen(text);
        p.drawText(lineRect, Qt::AlignCenter | Qt::TextSingleLine, CStringTable::Get(STRID::MapNoPlanetSelected));
    }
    // States other than 3 and 4 leave the reserved place empty. As QRect::right() is the last
    // pixel inside, 1 is added for the true edge: a strip 400 wide with a picture width of 24 puts
    // the picture at x = 376.
    if (m_Images && (m_WarPeace == 3 || m_WarPeace == 4))
        m_Images->Draw(p, m_WarPeace == 3 ? QStringLiteral("war") : QStringLiteral("peace"),
                       QPoint(strip.right() + 1 - m_PictureWidth - 2 + 2, strip.top() + 2));
    // The panels' buttons draw themselves (CMapStripButton).
    p.setPen(palette.color(QPalette::Light));
    p.drawLine(strip.topLeft(), strip.topRight());
    p.drawLine(strip.topLeft(), strip.bottomLeft());
    p.setPen(palette.color(QPalette::Dark));
    p.drawLine(strip.bottomLeft(), strip.bottomRight());
    p.drawLine(strip.topRight(), strip.bottomRight());
}

// The context is looked up on each call, so a store changed by SetWindowContexts takes effect at
// once.
S_WINDOWCONTEXT& CMapStrip::Context() { return m_Contexts->Get(CMapStrip::kWindowContextId); }

void CMapStrip::SetWindowContexts(CWindowContexts* contexts) {
    // Null leads back to the strip's own store, so m_Contexts is never null and Context() needs no
    // check.
    m_Contexts = contexts ? contexts : &m_OwnContexts;
    // A store without the map's context keeps the lines a new map has, and gets no empty context.
    if (m_Contexts->Contains(CMapStrip::kWindowContextId)) RestoreContext();
}

// The order of the three pointers is the order RestoreContext reads them in; the two must stay
// alike.
void CMapStrip::SaveContext() { Context().SetStatusLines({&m_Lines[0], &m_Lines[1], &m_Lines[2]}); }

void CMapStrip::RestoreContext() {
    Context().GetStatusLines({&m_Lines[0], &m_Lines[1], &m_Lines[2]});
    // Lines read from the store may come from another window, so their expressions are bound to
    // this map's catalog before use. The status request then leads to OnStatus, which evaluates
    // the chosen one.
    for (S_STATUSLINE& line : m_Lines)
        BindStatusLineExpressions(m_Map.Renderer().Catalog(), line, CMapRenderer::kSummaryTableId);
    m_Map.Renderer().RequestStatus();
}

void CMapStrip::OnLinesChanged(int contextId) {
    // The signal carries the context of one view kind; ids of other kinds do not concern the map's
    // lines.
    if (contextId == CMapStrip::kWindowContextId) RestoreContext();
}

void CMapStrip::EditLine(int line) {
    if (line < 0 || line > 2) return;
    const QPalette pal = m_Map.palette();
    auto ref = [](const QColor& c) { return RGB(c.red(), c.green(), c.blue()); };
    CStatusEditor editor(m_Map.Renderer().Catalog(), m_Lines[size_t(line)], CMapRenderer::kSummaryTableId,
                         ref(pal.color(QPalette::ButtonText)), ref(pal.color(QPalette::Button)), &m_Map);
    // The line is changed only after the editor was accepted; cancelling leaves the line and the
    // store as they were.
    if (editor.exec() != QDialog::Accepted) return;
    m_Lines[size_t(line)].mode = editor.line.mode;
    m_Lines[size_t(line)].items = editor.line.items;
    // Saving must come before the signal: each listener, this strip included, reads its lines from
    // the store and would otherwise get the old ones back.
    SaveContext();
    // With a notifier the strip hears its own signal, so a direct call as well would restore the
    // lines twice.
    if (m_Notifier)
        emit m_Notifier->statusLinesChanged(CMapStrip::kWindowContextId);
    else
        OnLinesChanged(CMapStrip::kWindowContextId);
}

void CMapStrip::ButtonPressed(int index) {
    // Opened once the click is over: the press that closed a panel must not reach the new one.
    QTimer::singleShot(0, this, [this, index] { m_Map.Panels().Open(index); });
}

void CMapStrip::WarPeacePressed(int state) {
    // The picture shows the relation with the selected planet's owner; a click turns it.
    if (state == 3 || state == 4) m_Map.Menus().RunMenuCommand(state == 4 ? MAPMENU::WAR : MAPMENU::PEACE);
}
