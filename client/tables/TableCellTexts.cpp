#include "client/tables/TableCellTexts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <utility>

namespace {

// The value kept for key: the newer generation's, else the older's moved
// into the newer, else made. When the newer is full it becomes the older and
// the older goes, so what is drawn again and again stays.
template <typename Map, typename Make>
typename Map::mapped_type& KeptInGenerations(Map& newer, Map& older, const QString& key, Make make) {
    if (const auto it = newer.find(key); it != newer.end()) return it->second;
    typename Map::mapped_type value;
    if (const auto it = older.find(key); it != older.end())
        value = std::move(it->second);
    else
        value = make();
    if (newer.size() >= CTableCellTexts::kGeneration) older = std::exchange(newer, {});
    return newer.emplace(key, std::move(value)).first->second;
}

}  // namespace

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
    // Below the scripts that run right to left, or the ellipsis of an elided
    // text; no tabs or line breaks.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x0590 && c.unicode() != 0x2026)) return false;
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
    return *KeptInGenerations(font.newer, font.older, text,
                              [&] { return std::make_unique<S_LAYOUT>(text, font.font); });
}

size_t CTableCellTexts::Kept() const {
    size_t n = 0;
    for (const auto& f : m_fonts) n += f->newer.size() + f->older.size();
    return n;
}

void CTableCellTexts::Draw(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    // The ways of drawing a kept layout places as drawText does: one line, aligned left, right or centred, at
    // the top or in the middle.
    constexpr int kPlaced =
        Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter | Qt::TextSingleLine;
    const QFont& font = painter.font();
    if ((flags & ~kPlaced) != 0 || !Keepable(text) || painter.layoutDirection() == Qt::RightToLeft ||
        font.underline() || font.overline() || font.strikeOut()) {
        painter.drawText(rect, flags, text);
        return;
    }
    const S_LAYOUT& kept = Layout(Of(font), text);
    if (kept.layout.lineCount() == 0) return;
    const QRectF r(rect);
    const qreal y = flags & Qt::AlignVCenter ? (r.height() - kept.height) / 2 : 0;
    // Where drawText puts the line's box, to learn whether the text overflows the rectangle.
    const qreal boxX = flags & Qt::AlignRight     ? r.width() - kept.naturalWidth
                       : flags & Qt::AlignHCenter ? (r.width() - kept.naturalWidth) / 2
                                                  : 0;
    const bool clip = !r.contains(QRectF(r.x() + boxX, r.y() + y, kept.naturalWidth, kept.height));
    // The line itself is placed by its advance.
    const qreal x = flags & Qt::AlignRight     ? r.width() - kept.advance
                    : flags & Qt::AlignHCenter ? (r.width() - kept.advance) / 2
                                               : 0;
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    kept.layout.lineAt(0).draw(&painter, QPointF(r.x() + x, r.y() + y));
    if (clip) painter.restore();
}

QString CTableCellTexts::Elided(const QFont& font, const QString& text, int width) {
    S_FONT& f = Of(font);
    return KeptInGenerations(f.elided, f.elidedOlder, QString::number(width) + u'\x01' + text,
                             [&] { return QFontMetrics(font).elidedText(text, Qt::ElideRight, width); });
}
