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
    int flags;
    int width, height;
    bool kept;
};

// As cells are drawn, and captions.
constexpr int kLeft = Qt::AlignTop | Qt::TextSingleLine | Qt::AlignLeft,
              kRight = Qt::AlignTop | Qt::TextSingleLine | Qt::AlignRight,
              kCentred = Qt::AlignTop | Qt::TextSingleLine | Qt::AlignHCenter, kCaption = Qt::AlignCenter;

TEST(TableCellTexts, DrawnAsDrawTextDrawsThem) {
    tabletest::App();
    const QString cyrillic = QString::fromUtf8("Крейсер 2");
    const QString hebrew = QString::fromUtf8("שלום 12");
    const S_CASE cases[] = {
        {"a number, right", QStringLiteral("12345.67"), kRight, 80, 16, true},
        {"a name, left", QStringLiteral("Quux Prime"), kLeft, 120, 16, true},
        {"centred", QStringLiteral("Drive"), kCentred, 61, 16, true},
        {"accents and Cyrillic", cyrillic + QStringLiteral(" \u00e9t\u00e9"), kLeft, 160, 16, true},
        {"too wide, left: clipped", QStringLiteral("A name far longer than its column"), kLeft, 50, 16, true},
        {"too wide, right: clipped", QStringLiteral("-1234567890.125"), kRight, 40, 16, true},
        {"too wide, centred: clipped", QStringLiteral("Wide wide wide"), kCentred, 33, 16, true},
        {"too low: clipped", QStringLiteral("gyjpq"), kLeft, 80, 7, true},
        {"a single character", QStringLiteral("0"), kRight, 20, 16, true},
        {"a caption", QStringLiteral("Mass"), kCaption, 70, 21, true},
        {"a caption in an odd height", QStringLiteral("Speed"), kCaption, 51, 18, true},
        {"an elided caption", QStringLiteral("Cargo\u2026"), kCaption, 44, 20, true},
        {"a caption too wide and low: clipped", QStringLiteral("Destination"), kCaption, 30, 9, true},
        {"spaces at the ends", QStringLiteral(" padded "), kRight, 90, 16, false},
        {"a tab", QStringLiteral("a\tb"), kLeft, 90, 16, false},
        {"right to left", hebrew, kRight, 90, 16, false},
        {"empty", QString(), kLeft, 90, 16, false},
        {"aligned at the bottom", QStringLiteral("Low"), Qt::AlignBottom | Qt::AlignLeft, 90, 30, false},
    };
    QFont bold = QApplication::font(), italic = QApplication::font(), large = QApplication::font();
    bold.setBold(true);
    italic.setItalic(true);
    large.setPointSize(15);
    CTableCellTexts texts;
    for (const QFont& font : {QApplication::font(), bold, italic, large})
        for (const S_CASE& c : cases) {
            const QRect rect(10, 4, c.width, c.height);
            const QImage expected = Cell(font, [&](QPainter& p) { p.drawText(rect, c.flags, c.text); });
            const size_t before = texts.Kept();
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_EQ(Cell(font, [&](QPainter& p) { texts.Draw(p, rect, c.flags, c.text); }), expected)
                    << c.what << ", " << font.toString().toStdString() << (pass ? ", from the kept layout" : "");
            EXPECT_EQ(texts.Kept(), before + (c.kept ? 1 : 0)) << c.what;
        }
    // A font with lines of its own draws through drawText.
    QFont underlined = QApplication::font();
    underlined.setUnderline(true);
    const size_t before = texts.Kept();
    const QRect rect(10, 4, 90, 16);
    EXPECT_EQ(Cell(underlined, [&](QPainter& p) { texts.Draw(p, rect, kLeft, QStringLiteral("Sea")); }),
              Cell(underlined, [&](QPainter& p) { p.drawText(rect, kLeft, QStringLiteral("Sea")); }));
    EXPECT_EQ(texts.Kept(), before);
}

// A caption's elided text is the one the font's metrics give, asked once or again, and a caption
// wider than its column keeps its width's text apart from a wider column's.
TEST(TableCellTexts, ElidesAsTheFontsMetricsDo) {
    tabletest::App();
    CTableCellTexts texts;
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QString captions[] = {QStringLiteral("Destination"), QStringLiteral("Mass"), QStringLiteral("Cargo type")};
    for (const QFont& font : {QApplication::font(), bold})
        for (int pass = 0; pass < 2; ++pass)
            for (const QString& caption : captions)
                for (int width : {0, 8, 25, 40, 200}) {
                    const QString expected = QFontMetrics(font).elidedText(caption, Qt::ElideRight, width);
                    EXPECT_EQ(texts.Elided(font, caption, width), expected)
                        << caption.toStdString() << " in " << width << (pass ? ", again" : "");
                }
    EXPECT_NE(texts.Elided(QApplication::font(), captions[0], 25), captions[0]) << "the narrow column is elided";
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
        texts.Draw(p, rect, kRight, QString::number(i));
        ASSERT_LE(texts.Kept(), 2 * CTableCellTexts::kGeneration) << i;
    }
    EXPECT_GT(texts.Kept(), CTableCellTexts::kGeneration) << "the older generation stays";
    // A text whose layout went is laid out again and drawn as before.
    const QString first = QStringLiteral("0");
    EXPECT_EQ(Cell(font, [&](QPainter& q) { texts.Draw(q, rect, kRight, first); }),
              Cell(font, [&](QPainter& q) { q.drawText(rect, kRight, first); }));
}

}  // namespace
