#pragma once
// CTableCellTexts: the table views' cell texts, laid out once and drawn as
// often as asked. QPainter::drawText lays a text out afresh on every call
// (its scripts, its glyphs, their advances), and that is most of what drawing
// a cell costs; a table's repaints (a mark, a scroll, the same turn filled
// again) and the other tables draw the same texts over and over. A kept
// layout is drawn by the same line drawing drawText ends in, placed and
// clipped as drawText places and clips it, so the pixels are the same.
// Texts a kept layout could place differently (running right to left, with
// control characters or spaces at an end), fonts with lines of their own
// (underline, overline, strike-out) and ways of drawing other than one line
// aligned left, right or centred, at the top or in the middle, are drawn by
// drawText itself. The captions' elided texts are kept the same way.
//
// The layouts are kept per font in two generations: when the newer fills
// up, the older goes, so the texts of the tables on screen stay and the
// memory stays bounded. UI thread only.
#include <QFont>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

class CTableCellTexts {
public:
    // Layouts kept per font and generation, and fonts kept (the oldest goes).
    static constexpr size_t kGeneration = 1024, kFonts = 8;

    // The texts every table view draws with.
    static CTableCellTexts& Shared();

    // Draws text in rect with the painter's font and pen, as
    // painter.drawText(rect, flags, text) does.
    void Draw(QPainter& painter, const QRect& rect, int flags, const QString& text);
    // The text as QFontMetrics(font).elidedText(text, Qt::ElideRight, width) gives it.
    QString Elided(const QFont& font, const QString& text, int width);
    // Layouts kept now, over every font.
    size_t Kept() const;

private:
    struct S_LAYOUT {
        explicit S_LAYOUT(const QString& text, const QFont& font);
        QTextLayout layout;
        // Of its one line: the width of its ink's box and its height, which
        // decide whether it is clipped, and the advance that places it.
        qreal naturalWidth = 0, height = 0, advance = 0;
    };
    using CLayouts = std::unordered_map<QString, std::unique_ptr<S_LAYOUT>>;
    // Elided texts by width and text.
    using CElided = std::unordered_map<QString, QString>;
    struct S_FONT {
        QFont font;
        CLayouts newer, older;
        CElided elided, elidedOlder;
    };
    static bool Keepable(const QString& text);
    S_FONT& Of(const QFont& font);
    const S_LAYOUT& Layout(S_FONT& font, const QString& text);

    std::vector<std::unique_ptr<S_FONT>> m_fonts;
    S_FONT* m_last = nullptr;
};
