// The table views' kept cell layouts: a cell's text drawn from its kept
// layout comes out as QPainter::drawText draws it, pixel for pixel, whether
// it fits its cell or is clipped to it, the first time and from the kept
// layout; texts a kept layout would place differently are drawn by drawText.
#include <QImage>
#include <QPainter>
#include <functional>

#include "client/tables/TableCellTexts.h"
#include "client/tables/tests/TableTestFixture.h"

namespace {

// A cell drawn on a small picture, through a painter moved as a widget's is inside its window.
QImage Cell(const QFont& font, const std::function<void(QPainter&)>& draw) {
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 240));
    QPainter p(&image);
    p.translate(3, 5);
    p.setFont(font);
    p.setPen(QColor(20, 40, 160));
    draw(p);
    return image;
}

struct S_CASE {
    const char* what;
    QString text;
    Qt::Alignment align;
    int width, height;
    bool kept;
};

TEST(TableCellTexts, DrawnAsDrawTextDrawsThem) {
    tabletest::App();
    const QString cyrillic = QString::fromUtf8("Крейсер 2");
    const QString hebrew = QString::fromUtf8("שלום 12");
    const S_CASE cases[] = {
        {"a number, right", QStringLiteral("12345.67"), Qt::AlignRight, 80, 16, true},
        {"a name, left", QStringLiteral("Quux Prime"), Qt::AlignLeft, 120, 16, true},
        {"centred", QStringLiteral("Drive"), Qt::AlignHCenter, 61, 16, true},
        {"accents and Cyrillic", cyrillic + QStringLiteral(" \u00e9t\u00e9"), Qt::AlignLeft, 160, 16, true},
        {"too wide, left: clipped", QStringLiteral("A name far longer than its column"), Qt::AlignLeft, 50, 16, true},
        {"too wide, right: clipped", QStringLiteral("-1234567890.125"), Qt::AlignRight, 40, 16, true},
        {"too wide, centred: clipped", QStringLiteral("Wide wide wide"), Qt::AlignHCenter, 33, 16, true},
        {"too low: clipped", QStringLiteral("gyjpq"), Qt::AlignLeft, 80, 7, true},
        {"a single character", QStringLiteral("0"), Qt::AlignRight, 20, 16, true},
        {"spaces at the ends", QStringLiteral(" padded "), Qt::AlignRight, 90, 16, false},
        {"a tab", QStringLiteral("a\tb"), Qt::AlignLeft, 90, 16, false},
        {"right to left", hebrew, Qt::AlignRight, 90, 16, false},
        {"empty", QString(), Qt::AlignLeft, 90, 16, false},
    };
    QFont bold = QApplication::font(), italic = QApplication::font(), large = QApplication::font();
    bold.setBold(true);
    italic.setItalic(true);
    large.setPointSize(15);
    CTableCellTexts texts;
    for (const QFont& font : {QApplication::font(), bold, italic, large})
        for (const S_CASE& c : cases) {
            const QRect rect(10, 4, c.width, c.height);
            const QImage expected = Cell(
                font, [&](QPainter& p) { p.drawText(rect, int(Qt::AlignTop | Qt::TextSingleLine | c.align), c.text); });
            const size_t before = texts.Kept();
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_EQ(Cell(font, [&](QPainter& p) { texts.Draw(p, rect, c.align, c.text); }), expected)
                    << c.what << ", " << font.toString().toStdString() << (pass ? ", from the kept layout" : "");
            EXPECT_EQ(texts.Kept(), before + (c.kept ? 1 : 0)) << c.what;
        }
    // A font with lines of its own draws through drawText.
    QFont underlined = QApplication::font();
    underlined.setUnderline(true);
    const size_t before = texts.Kept();
    const QRect rect(10, 4, 90, 16);
    EXPECT_EQ(Cell(underlined, [&](QPainter& p) { texts.Draw(p, rect, Qt::AlignLeft, QStringLiteral("Sea")); }),
              Cell(underlined, [&](QPainter& p) {
                  p.drawText(rect, int(Qt::AlignTop | Qt::TextSingleLine | Qt::AlignLeft), QStringLiteral("Sea"));
              }));
    EXPECT_EQ(texts.Kept(), before);
}

TEST(TableCellTexts, KeepsTwoGenerationsAtMost) {
    tabletest::App();
    CTableCellTexts texts;
    const QFont font = QApplication::font();
    const QRect rect(0, 0, 90, 16);
    QImage image(100, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setFont(font);
    const size_t generations = 3;
    for (size_t i = 0; i < generations * CTableCellTexts::kGeneration; ++i) {
        texts.Draw(p, rect, Qt::AlignRight, QString::number(i));
        ASSERT_LE(texts.Kept(), 2 * CTableCellTexts::kGeneration) << i;
    }
    EXPECT_GT(texts.Kept(), CTableCellTexts::kGeneration) << "the older generation stays";
    // A text whose layout went is laid out again and drawn as before.
    const QString first = QStringLiteral("0");
    EXPECT_EQ(Cell(font, [&](QPainter& q) { texts.Draw(q, rect, Qt::AlignRight, first); }),
              Cell(font, [&](QPainter& q) {
                  q.drawText(rect, int(Qt::AlignTop | Qt::TextSingleLine | Qt::AlignRight), first);
              }));
}

}  // namespace
