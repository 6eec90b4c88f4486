#include "client/widgets/ExRichEditView.h"

#include <qdrawutil.h>

#include <QPainter>
#include <algorithm>

#include "client/widgets/WindowHelpers.h"

class CExRichEditView::CHeaderStrip : public QWidget {
public:
    explicit CHeaderStrip(CExRichEditView* view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, palette().button());
        // The strip's own font, which the line was measured with.
        p.setFont(font());
        const int inset = CExRichEditView::kStripInset;
        DrawStatusLine(m_view->headerLine, p, palette().button().color(), palette().buttonText().color(),
                       r.adjusted(inset, inset, -inset, -inset), m_view->headerRect.width());
        qDrawShadeRect(&p, r, palette(), false, 1);
    }

private:
    CExRichEditView* m_view;
};

CExRichEditView::CExRichEditView(QWidget* parent, const CDisplaySettings* display)
    : CBaseViewOf<QTextEdit>(parent), m_display(display), m_strip(new CHeaderStrip(this)) {
    headerLine.mode = 1;
    setLineWrapMode(QTextEdit::NoWrap);
    PlaceStrip();
}

void CExRichEditView::SetHeaderText(const QString& text) {
    const std::u16string u = text.toStdU16String();
    const S_STATUSITEMDESCRIPTION item{0, 0, 1, 1, 0, S_STATUSITEM::Text, u.c_str(), nullptr};
    SetStatusLineItems(headerLine, &item, 1, nullptr, 0, 1);
    MeasureHeader();
    headerIsItems = false;
}

void CExRichEditView::SetHeaderItems(const S_STATUSITEMDESCRIPTION* items, int count) {
    SetStatusLineItems(headerLine, items, count, nullptr, 0, 0);
    MeasureHeader();
    headerIsItems = true;
}

void CExRichEditView::MeasureHeader() {
    // Measured in the font it is drawn with and for the width it is drawn in
    // (the strip inside the frame, less its inset of kStripInset on each
    // side), so the strip always holds the whole line.
    // The header font fills in what it leaves open from the view's own font (a
    // monospaced editor's style hint picks a wider face where the header's is
    // missing): the strip takes it as its font, and both measure and draw that.
    m_strip->setFont(MakeProgramFont(FontOf(m_display, FONT_TEXT_EDITORS_HEADER)));
    const QFontMetrics metrics = m_strip->fontMetrics();
    const int drawn = std::max(1, width() - 2 * frameWidth() - 2 * kStripInset);
    headerRect = MeasureStatusLine(headerLine, metrics, drawn);
    headerHeight = headerRect.height() > 0 ? headerRect.height() + 2 * kStripInset : 0;
    m_measuredWidth = width();
    PlaceStrip();
}

void CExRichEditView::PlaceStrip() {
    setViewportMargins(0, headerHeight, 0, 0);
    const int f = frameWidth();
    m_strip->setGeometry(f, f, width() - 2 * f, headerHeight);
    m_strip->setVisible(headerHeight > 0);
    m_strip->update();
}

void CExRichEditView::resizeEvent(QResizeEvent* event) {
    CBaseViewOf<QTextEdit>::resizeEvent(event);
    // A narrower window may wrap the header onto more rows.
    if (width() != m_measuredWidth && !headerLine.items.empty()) {
        MeasureHeader();
        return;
    }
    const int f = frameWidth();
    m_strip->setGeometry(f, f, width() - 2 * f, headerHeight);
}
