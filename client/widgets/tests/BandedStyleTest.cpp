#include <gtest/gtest.h>

#include <QCommonStyle>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <functional>
#include <memory>
#include <vector>

#include "client/widgets/BandedStyle.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// Records the picture each drawing call drew on and where the control's
// corner lay on it, and marks the control's pixels.
class CRecordingStyle : public QCommonStyle {
public:
    struct S_CALL {
        QPaintDevice* device = nullptr;
        QSize deviceSize;
        QPoint corner;
    };
    std::vector<S_CALL>* calls = nullptr;

    // The colour of a control's pixel: its row's, every seventh column its column's.
    static QRgb Marked(int x, int y) {
        return x % 7 == 0 ? QColor(0, x & 0xff, 128).rgba() : QColor(y & 0xff, 0, 255 - (y & 0xff)).rgba();
    }
    void Record(const QStyleOption* o, QPainter* p) const {
        calls->push_back({p->device(), QSize(p->device()->width(), p->device()->height()),
                          p->deviceTransform().map(o->rect.topLeft())});
        const QRect& r = o->rect;
        for (int y = r.top(); y <= r.bottom(); ++y) p->fillRect(QRect(r.left(), y, r.width(), 1), Marked(1, y));
        for (int x = r.left(); x <= r.right(); ++x)
            if (x % 7 == 0) p->fillRect(QRect(x, r.top(), 1, r.height()), Marked(x, 0));
    }
    void drawControl(ControlElement, const QStyleOption* o, QPainter* p, const QWidget*) const override {
        Record(o, p);
    }
    void drawComplexControl(ComplexControl, const QStyleOptionComplex* o, QPainter* p, const QWidget*) const override {
        Record(o, p);
    }
};

TEST(BandedStyle, DrawsATallScrollBarOrToolBarBandByBandAndLaysItOnWhole) {
    TestApp();
    constexpr int kBand = CBandedStyle::kBandRows;
    struct S_CASE {
        const char* name;
        bool complex;
        int element;
        QRect rect;
        int bands;  // none: drawn straight on the window's painter
    } cases[] = {
        {"one pixel", true, QStyle::CC_ScrollBar, {2, 0, 1, 1}, 0},
        {"a band tall", true, QStyle::CC_ScrollBar, {2, 5, 20, kBand}, 0},
        {"wide and low", true, QStyle::CC_ScrollBar, {-5, 30, 519, 14}, 0},
        {"a row over a band", true, QStyle::CC_ScrollBar, {2, 0, 20, kBand + 1}, 2},
        {"two bands", false, QStyle::CE_ToolBar, {3, 7, 48, 2 * kBand}, 2},
        {"a tall scroll bar", true, QStyle::CC_ScrollBar, {2, -20, 17, 613}, (613 + kBand - 1) / kBand},
        {"a tall and wide tool bar", false, QStyle::CE_ToolBar, {-7, 3, 300, 3 * kBand + 3}, 4},
        {"a tall control of another kind", false, QStyle::CE_PushButton, {2, 0, 20, 600}, 0},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CRecordingStyle::S_CALL> calls;
        auto* base = new CRecordingStyle;
        base->calls = &calls;
        CBandedStyle style(base);
        QImage window(600, 800, QImage::Format_ARGB32_Premultiplied);
        window.fill(Qt::white);
        QPainter p(&window);
        p.translate(30, 100);
        QStyleOptionSlider option;
        option.rect = c.rect;
        if (c.complex)
            style.drawComplexControl(QStyle::ComplexControl(c.element), &option, &p);
        else
            style.drawControl(QStyle::ControlElement(c.element), &option, &p);
        EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
        p.end();
        if (c.bands == 0) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].device, &window);
        } else {
            ASSERT_EQ(calls.size(), size_t(c.bands));
            for (int b = 0; b < c.bands; ++b) {
                SCOPED_TRACE(testing::Message() << "band " << b);
                EXPECT_NE(calls[size_t(b)].device, &window);
                EXPECT_EQ(calls[size_t(b)].deviceSize,
                          QSize(c.rect.width(), std::min(kBand, c.rect.height() - b * kBand)));
                EXPECT_EQ(calls[size_t(b)].corner, QPoint(0, -b * kBand));
            }
        }
        // The window shows every pixel of the control where it belongs, and nothing around it.
        const QRect onWindow = c.rect.translated(30, 100).adjusted(-2, -2, 2, 2);
        for (int y = std::max(0, onWindow.top()); y <= onWindow.bottom(); ++y)
            for (int x = std::max(0, onWindow.left()); x <= onWindow.right(); ++x) {
                const QPoint at(x - 30, y - 100);
                const QRgb want =
                    c.rect.contains(at) ? CRecordingStyle::Marked(at.x(), at.y()) : QColor(Qt::white).rgba();
                ASSERT_EQ(window.pixel(x, y), want) << "at " << at.x() << ", " << at.y();
            }
    }
}

// The controls a window shows, drawn by the style alone and by the banded style over it, are the same pixels.
TEST(BandedStyle, TallControlsLookAsDrawnWhole) {
    TestApp();
    struct S_CASE {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    auto scrollBar = [](Qt::Orientation o, QSize size, int value) {
        return [=] {
            auto bar = std::make_unique<QScrollBar>(o);
            bar->setRange(0, 20000);
            bar->setPageStep(30);
            bar->setValue(value);
            bar->resize(size);
            return std::unique_ptr<QWidget>(std::move(bar));
        };
    };
    const S_CASE cases[] = {
        {"vertical scroll bar at the top", scrollBar(Qt::Vertical, {17, 613}, 0)},
        {"vertical scroll bar in the middle", scrollBar(Qt::Vertical, {17, 613}, 9000)},
        {"vertical scroll bar at the end", scrollBar(Qt::Vertical, {14, 401}, 20000)},
        {"vertical scroll bar a row over a band", scrollBar(Qt::Vertical, {14, CBandedStyle::kBandRows + 1}, 700)},
        {"horizontal scroll bar", scrollBar(Qt::Horizontal, {500, 17}, 4000)},
        {"window with tool bars and a text with scroll bars",
         [] {
             auto window = std::make_unique<QMainWindow>();
             auto* side = new QToolBar;
             for (int i = 0; i < 12; ++i) side->addAction(QStringLiteral("A%1").arg(i));
             window->addToolBar(Qt::LeftToolBarArea, side);
             auto* top = new QToolBar;
             for (int i = 0; i < 3; ++i) top->addAction(QStringLiteral("Top %1").arg(i));
             window->addToolBar(Qt::TopToolBarArea, top);
             auto* text =
                 new QPlainTextEdit(QStringLiteral("a line of text longer than the window is wide\n").repeated(200));
             text->setLineWrapMode(QPlainTextEdit::NoWrap);
             window->setCentralWidget(text);
             window->resize(400, 470);
             return std::unique_ptr<QWidget>(std::move(window));
         }},
    };
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    CBandedStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](QStyle* style) {
            std::unique_ptr<QWidget> w = c.make();
            w->setStyle(style);
            for (QWidget* child : w->findChildren<QWidget*>()) child->setStyle(style);
            w->ensurePolished();
            QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            w->render(&image);
            return image;
        };
        const QImage whole = draw(plain.get()), inBands = draw(&banded);
        ASSERT_EQ(whole.size(), inBands.size());
        EXPECT_TRUE(whole == inBands);
    }
}

}  // namespace
