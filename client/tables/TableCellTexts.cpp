#include "client/tables/TableCellTexts.h"

#include <QPainter>
#include <QTextOption>

CTableCellTexts& CTableCellTexts::Shared() {
    static CTableCellTexts texts;
    return texts;
}

CTableCellTexts::S_LAYOUT::S_LAYOUT(const QString& text, const QFont& font) : layout(text, font) {
    // As drawText lays out one line: left to right, aligned left (it places
    // the line itself), on a line too wide to wrap, its glyphs kept for drawing.
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        naturalWidth = line.naturalTextWidth();
        height = line.ascent() + line.descent();
        advance = line.horizontalAdvance();
    }
    layout.endLayout();
}

bool CTableCellTexts::Keepable(const QString& text) {
    if (text.isEmpty() || text.front() == u' ' || text.back() == u' ') return false;
    // Below the scripts that run right to left; no tabs or line breaks.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x0590) return false;
    return true;
}

CTableCellTexts::S_FONT& CTableCellTexts::Of(const QFont& font) {
    if (m_last && m_last->font == font) return *m_last;
    for (auto& f : m_fonts)
        if (f->font == font) return *(m_last = f.get());
    if (m_fonts.size() >= kFonts) m_fonts.erase(m_fonts.begin());
    m_fonts.push_back(std::make_unique<S_FONT>());
    m_fonts.back()->font = font;
    return *(m_last = m_fonts.back().get());
}

const CTableCellTexts::S_LAYOUT& CTableCellTexts::Layout(S_FONT& font, const QString& text) {
    if (const auto newer = font.newer.find(text); newer != font.newer.end()) return *newer->second;
    std::unique_ptr<S_LAYOUT> layout;
    if (const auto older = font.older.find(text); older != font.older.end())
        layout = std::move(older->second);
    else
        layout = std::make_unique<S_LAYOUT>(text, font.font);
    if (font.newer.size() >= kGeneration) font.older = std::exchange(font.newer, {});
    return *font.newer.emplace(text, std::move(layout)).first->second;
}

size_t CTableCellTexts::Kept() const {
    size_t n = 0;
    for (const auto& f : m_fonts) n += f->newer.size() + f->older.size();
    return n;
}

void CTableCellTexts::Draw(QPainter& painter, const QRect& rect, Qt::Alignment align, const QString& text) {
    const QFont& font = painter.font();
    if (!Keepable(text) || painter.layoutDirection() == Qt::RightToLeft || font.underline() || font.overline() ||
        font.strikeOut()) {
        painter.drawText(rect, int(Qt::AlignTop | Qt::TextSingleLine | align), text);
        return;
    }
    const S_LAYOUT& kept = Layout(Of(font), text);
    if (kept.layout.lineCount() == 0) return;
    const QRectF r(rect);
    // Where drawText puts the line's box, to learn whether the text overflows the rectangle.
    const qreal boxX = align & Qt::AlignRight     ? r.width() - kept.naturalWidth
                       : align & Qt::AlignHCenter ? (r.width() - kept.naturalWidth) / 2
                                                  : 0;
    const bool clip = !r.contains(QRectF(r.x() + boxX, r.y(), kept.naturalWidth, kept.height));
    // The line itself is placed by its advance.
    const qreal x = align & Qt::AlignRight     ? r.width() - kept.advance
                    : align & Qt::AlignHCenter ? (r.width() - kept.advance) / 2
                                               : 0;
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    kept.layout.lineAt(0).draw(&painter, QPointF(r.x() + x, r.y()));
    if (clip) painter.restore();
}
