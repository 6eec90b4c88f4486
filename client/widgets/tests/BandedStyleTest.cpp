/*
 * Checks that CBandedStyle leaves the same pixels as the style it wraps, while it splits large
 * scroll bars and tool bars into tiles, lays repeated controls on from kept pictures and keeps
 * standard icons. A recording base style logs the device, corner and clip of its drawing calls,
 * which shows how the work was split or that it was left out; the tests on Fusion compare the
 * finished pictures and icons. Each test draws the same thing through a plain style and through
 * the banded one and compares the two. TestApp() is called first in each, before a widget or style
 * is made.
 */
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

// Records the picture each drawing call drew on, where the control's corner
// lay on it and the clip it was given, and marks the control's pixels in
// colours that are not opaque, so that a pixel drawn twice shows.
class CRecordingStyle : public QCommonStyle {
public:
    // The size is copied because the device may be gone when the test reads the log; the pointer
    // is then only compared, never followed.
    struct S_CALL {
        QPaintDevice* device = nullptr;
        QSize deviceSize;
        QPoint corner;
        QRect clip;  // on the device; none when the painter does not clip
    };
    // Null logs nothing, as for the plain style drawn for comparison. The vector belongs to the
    // test and must last as long as the style draws.
    std::vector<S_CALL>* calls = nullptr;
    // As a control that sets its own clip: it draws past the one it was given.
    bool dropsClip = false;

    // The colour of a control's pixel: its row's, every seventh column its column's.
    static QColor Marked(int x, int y) {
        // The mask keeps the channels within 0 to 255, which QColor requires, for rows past 255
        // and for negative coordinates. Column 14 gives (0, 14, 128, 100); column 15 on row 300
        // gives (44, 0, 211, 150), as 300 & 0xff is 44.
        return x % 7 == 0 ? QColor(0, x & 0xff, 128, 100) : QColor(y & 0xff, 0, 255 - (y & 0xff), 150);
    }
    // Logs the call, then paints the marks. Corner and clip go through deviceTransform(), so they
    // are pixels of the device whatever the painter's translation: a corner at (2, 5) under a
    // translation of (30, 100) is logged as (32, 105). The colours follow the option's own
    // coordinates, so a rectangle moved by one row gives other pixels.
    void Record(const QStyleOption* o, QPainter* p) const {
        if (calls)
            calls->push_back(
                {p->device(), QSize(p->device()->width(), p->device()->height()),
                 p->deviceTransform().map(o->rect.topLeft()),
                 p->hasClipping() ? p->deviceTransform().mapRect(p->clipBoundingRect()).toAlignedRect() : QRect()});
        // Comes after the logging, so that the log holds the clip that was handed in.
        if (dropsClip) p->setClipping(false);
        const QRect& r = o->rect;
        // Column 1 is no multiple of 7, so Marked() gives the row's colour for the whole strip.
        // The column strips drawn next blend over it.
        for (int y = r.top(); y <= r.bottom(); ++y) p->fillRect(QRect(r.left(), y, r.width(), 1), Marked(1, y));
        for (int x = r.left(); x <= r.right(); ++x)
            if (x % 7 == 0) p->fillRect(QRect(x, r.top(), 1, r.height()), Marked(x, 0));
        // A line across the control, as scroll bars and tool bars draw them.
        p->setPen(QColor(20, 200, 20, 120));
        p->drawLine(r.left(), r.top() + r.height() / 2, r.right(), r.top() + r.height() / 2);
    }
    // The element is ignored here and in the complex call, so the marks are the same for all kinds
    // of control and a difference can only come from how the banded style passes them on.
    void drawControl(ControlElement, const QStyleOption* o, QPainter* p, const QWidget*) const override {
        Record(o, p);
    }
    void drawComplexControl(ComplexControl, const QStyleOptionComplex* o, QPainter* p, const QWidget*) const override {
        Record(o, p);
    }
};

// Draws each case with the recording style alone and again through the banded style, then checks
// the log for how the drawing was split and the window's pixels for the result.
TEST(BandedStyle, DrawsALargeScrollBarOrToolBarTileByTileAndLaysItOnWhole) {
    TestApp();
    constexpr int kBand = CBandedStyle::kBandRows, kTile = CBandedStyle::kTileRowsAndColumns;
    // The cases lie on both sides of two limits. A scroll bar or tool bar is expected in tiles
    // once it is taller than kBand rows, or once its width and height together pass kTile: kTile -
    // 14 by 14 adds up to kTile and is drawn straight, one column more is tiled. A push button is
    // drawn straight at 600 rows.
    struct S_CASE {
        const char* name;
        bool complex;
        int element;
        QRect rect;
        bool tiled;  // else drawn straight on the window's painter
        // The recording style then lifts the clip it is given, and the window's pixels must still
        // match those of the control drawn at once.
        bool dropsClip = false;
    } cases[] = {
        {"one pixel", true, QStyle::CC_ScrollBar, {2, 0, 1, 1}, false},
        {"a band tall", true, QStyle::CC_ScrollBar, {2, 5, kTile - kBand, kBand}, false},
        {"low and a tile wide", true, QStyle::CC_ScrollBar, {-5, 30, kTile - 14, 14}, false},
        {"low and a column over a tile", true, QStyle::CC_ScrollBar, {-5, 30, kTile - 14 + 1, 14}, true},
        {"wide and low", true, QStyle::CC_ScrollBar, {-5, 30, 519, 14}, true},
        {"a row over a band", true, QStyle::CC_ScrollBar, {2, 0, 20, kBand + 1}, true},
        {"narrow and a tile tall", true, QStyle::CC_ScrollBar, {2, 0, 17, kTile - 17}, true},
        {"narrow and a row over a tile", true, QStyle::CC_ScrollBar, {2, 0, 17, kTile - 17 + 1}, true},
        {"large", false, QStyle::CE_ToolBar, {-3, 2, 5 * kTile / 2 + 1, 3 * kTile / 2}, true},
        {"two bands", false, QStyle::CE_ToolBar, {3, 7, 48, 2 * kBand}, true},
        {"a tall scroll bar", true, QStyle::CC_ScrollBar, {2, -20, 17, 613}, true},
        {"a tall and wide tool bar", false, QStyle::CE_ToolBar, {-7, 3, 300, 3 * kBand + 3}, true},
        {"a wide tool bar that sets its own clip", false, QStyle::CE_ToolBar, {4, 6, 520, 30}, true, true},
        {"a tall scroll bar that sets its own clip", true, QStyle::CC_ScrollBar, {2, 1, 17, 300}, true, true},
        {"a tall control of another kind", false, QStyle::CE_PushButton, {2, 0, 20, 600}, false},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](QStyle& style, QImage& window) {
            QPainter p(&window);
            // Keeps controls with negative corners on the window: the scroll bar at (2, -20)
            // starts at (32, 80) and ends above row 800. It also sets a corner on the window apart
            // from the (0, 0) expected on a separate picture.
            p.translate(30, 100);
            // A slider option serves both calls, because QStyleOptionSlider derives from
            // QStyleOptionComplex and so from QStyleOption.
            QStyleOptionSlider option;
            option.rect = c.rect;
            if (c.complex)
                style.drawComplexControl(QStyle::ComplexControl(c.element), &option, &p);
            else
                style.drawControl(QStyle::ControlElement(c.element), &option, &p);
            // A painter starts in SourceOver; if the style left another mode behind, whatever is
            // drawn next with that painter would blend differently.
            EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
        };
        auto window = [] {
            QImage image(600, 800, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            return image;
        };
        // The control drawn at once, by the style it is drawn through.
        QImage whole = window();
        CRecordingStyle plain;
        plain.dropsClip = c.dropsClip;
        draw(plain, whole);

        std::vector<CRecordingStyle::S_CALL> calls;
        auto* base = new CRecordingStyle;
        base->calls = &calls;
        base->dropsClip = c.dropsClip;
        CBandedStyle style(base);
        QImage tiled = window();
        draw(style, tiled);
        if (!c.tiled) {
            // Stops the test here on a wrong count, since the next line reads the first entry.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].device, &tiled);
        } else {
            // Each call draws on a picture of the control's size, the control
            // at its corner, clipped to a tile of its own: the tiles cover the
            // picture once, and none is long enough to be handed over. (How
            // the picture is laid on shows in the window's pixels below.)
            ASSERT_GE(calls.size(), 1u);
            const QRect picture(QPoint(0, 0), c.rect.size());
            // The union of the clips shows gaps and the sum of their areas shows overlaps. Two 10
            // by 10 tiles sharing one column cover 190 pixels but add up to 200, so both must
            // equal the picture.
            QRegion covered;
            qint64 area = 0;
            for (const CRecordingStyle::S_CALL& call : calls) {
                EXPECT_NE(call.device, &tiled);
                EXPECT_EQ(call.deviceSize, c.rect.size());
                EXPECT_EQ(call.corner, QPoint(0, 0));
                // A call without a clip was logged with a null rectangle, which contains()
                // rejects, so an unclipped call fails here.
                EXPECT_TRUE(picture.contains(call.clip)) << call.clip.x() << "," << call.clip.y();
                // The same measure that decides whether a control is tiled at all: a tile passed
                // back to the style would be drawn straight and not split again.
                EXPECT_LE(call.clip.width() + call.clip.height(), kTile);
                covered += call.clip;
                area += qint64(call.clip.width()) * call.clip.height();
            }
            EXPECT_EQ(covered, QRegion(picture));
            EXPECT_EQ(area, qint64(picture.width()) * picture.height());
        }
        // Every pixel of the window is the one the control drawn at once left there.
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                ASSERT_EQ(tiled.pixel(x, y), whole.pixel(x, y)) << "at " << x - 30 << ", " << y - 100;
    }
}

// A large control drawn again in the same look over the same pixels is laid
// on from the picture kept of it, without drawing it; anything its picture
// depends on that changed (the pixels under it, a field of its option, the
// painter's pen, the widget) has it drawn afresh. The window's pixels are
// those of the control drawn whole every time.
TEST(BandedStyle, DrawsAControlAgainFromThePictureKeptOfIt) {
    TestApp();
    // What a drawing depends on, held as one value, so that a whole look can be put back by
    // assignment.
    struct S_LOOK {
        QStyleOptionSlider option;
        QColor under = Qt::white, pen = Qt::black;
        const QWidget* widget = nullptr;
        int element = QStyle::CC_ScrollBar;
        // Draws the tool bar with a bare QStyleOption instead of the slider option.
        bool plainOption = false;
    };
    struct S_STEP {
        const char* name;
        std::function<void(S_LOOK&)> change;
        bool drawn;  // else laid on from the kept picture
    };
    QScrollBar otherWidget;
    // The steps run in order and each changes the look the one before left, so a step that changes
    // nothing repeats its predecessor. The recording style ignores the slider position, state,
    // palette, pen and widget, so for those steps only the call log tells a fresh drawing from a
    // kept one. "the first look again" expects no drawing after six other looks were drawn, so the
    // earlier picture must outlast them.
    const S_STEP steps[] = {
        {"first", [](S_LOOK&) {}, true},
        {"the same again", [](S_LOOK&) {}, false},
        {"over other pixels", [](S_LOOK& l) { l.under = QColor(200, 10, 10); }, true},
        {"the same over them", [](S_LOOK&) {}, false},
        {"scrolled", [](S_LOOK& l) { l.option.sliderPosition = l.option.sliderValue = 300; }, true},
        {"pressed", [](S_LOOK& l) { l.option.state |= QStyle::State_Sunken; }, true},
        {"another palette", [](S_LOOK& l) { l.option.palette.setColor(QPalette::Button, Qt::green); }, true},
        {"another pen", [](S_LOOK& l) { l.pen = Qt::blue; }, true},
        {"another widget", [&](S_LOOK& l) { l.widget = &otherWidget; }, true},
        {"the same again", [](S_LOOK&) {}, false},
        {"the first look again", [](S_LOOK& l) { l = S_LOOK(); }, false},
        {"a tool bar", [](S_LOOK& l) { l.element = QStyle::CE_ToolBar; }, true},
        {"the same tool bar again", [](S_LOOK&) {}, false},
        // Of an option whose fields it does not know, no picture is kept.
        {"a tool bar with an option of another kind", [](S_LOOK& l) { l.plainOption = true; }, true},
        {"the same again", [](S_LOOK&) {}, true},
    };
    std::vector<CRecordingStyle::S_CALL> calls;
    auto* base = new CRecordingStyle;
    base->calls = &calls;
    CBandedStyle banded(base);
    CRecordingStyle plain;
    // Draws on a new image each time. The repeated steps still expect no drawing, so a kept
    // picture must be found by what lies under the control and not by the image it was first laid
    // on.
    auto draw = [](QStyle& style, const S_LOOK& look) {
        QImage window(200, 500, QImage::Format_ARGB32_Premultiplied);
        window.fill(look.under);
        QPainter p(&window);
        p.translate(5, 7);
        p.setPen(look.pen);
        if (look.element == QStyle::CC_ScrollBar)
            style.drawComplexControl(QStyle::CC_ScrollBar, &look.option, &p, look.widget);
        else if (!look.plainOption)
            style.drawControl(QStyle::CE_ToolBar, &look.option, &p, look.widget);
        else {
            // Only the rectangle is taken over; the other fields keep their defaults.
            QStyleOption option;
            option.rect = look.option.rect;
            style.drawControl(QStyle::CE_ToolBar, &option, &p, look.widget);
        }
        return window;
    };
    S_LOOK look;
    look.option.rect = QRect(0, 0, 17, 420);
    look.option.maximum = 1000;
    const S_LOOK first = look;
    for (const S_STEP& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(look);
        // The step's own change leaves an option without a rectangle or range, because the
        // starting look is made after the steps. The full starting look is put back here.
        if (std::string(step.name) == "the first look again") look = first;
        // Cleared before the banded drawing, so what the log holds afterwards belongs to this
        // step. The plain style used for comparison logs nothing.
        calls.clear();
        const QImage window = draw(banded, look);
        // Tiling may take several calls, so only whether there were any is compared.
        EXPECT_EQ(!calls.empty(), step.drawn);
        EXPECT_TRUE(window == draw(plain, look));
    }
}

// The controls a window shows, drawn by the style alone and by the banded style over it, are the same pixels.
TEST(BandedStyle, LargeControlsLookAsDrawnWhole) {
    TestApp();
    struct S_CASE {
        const char* name;
        // Makes a new widget for each drawing, so neither style meets a widget the other has
        // already polished.
        std::function<std::unique_ptr<QWidget>()> make;
        // Rectangles of the widget the window repaints (none: all of it).
        std::vector<QRect> repainted = {};
    };
    auto scrollBar = [](Qt::Orientation o, QSize size, int value) {
        // The maker runs later, in the loop over the cases, when the arguments are gone; they are
        // captured by value.
        return [=] {
            auto bar = std::make_unique<QScrollBar>(o);
            bar->setRange(0, 20000);
            bar->setPageStep(30);
            // The range has to be set first: a new scroll bar runs from 0 to 99 and would cut a
            // value of 9000 down to 99.
            bar->setValue(value);
            bar->resize(size);
            return std::unique_ptr<QWidget>(std::move(bar));
        };
    };
    auto windowWithBars = [](int width, int height) {
        return [=] {
            auto window = std::make_unique<QMainWindow>();
            // Made without a parent, like the other bars and the text below; addToolBar() and
            // setCentralWidget() give them to the window, which deletes them.
            auto* side = new QToolBar;
            for (int i = 0; i < 12; ++i) side->addAction(QStringLiteral("A%1").arg(i));
            window->addToolBar(Qt::LeftToolBarArea, side);
            auto* top = new QToolBar;
            for (int i = 0; i < 3; ++i) top->addAction(QStringLiteral("Top %1").arg(i));
            window->addToolBar(Qt::TopToolBarArea, top);
            auto* bottom = new QToolBar;
            for (int i = 0; i < 20; ++i) bottom->addAction(QStringLiteral("Bottom %1").arg(i));
            window->addToolBar(Qt::BottomToolBarArea, bottom);
            auto* text =
                new QPlainTextEdit(QStringLiteral("a line of text longer than the window is wide\n").repeated(200));
            // Without wrapping, a narrow view can need a horizontal scroll bar as well as the
            // vertical one.
            text->setLineWrapMode(QPlainTextEdit::NoWrap);
            window->setCentralWidget(text);
            window->resize(width, height);
            return std::unique_ptr<QWidget>(std::move(window));
        };
    };
    // The sizes built from the style's constants lie just past its limits: 17 wide and
    // kTileRowsAndColumns - 17 + 1 tall adds up to one more than kTileRowsAndColumns.
    const S_CASE cases[] = {
        {"vertical scroll bar at the top", scrollBar(Qt::Vertical, {17, 613}, 0)},
        {"vertical scroll bar in the middle", scrollBar(Qt::Vertical, {17, 613}, 9000)},
        {"vertical scroll bar at the end", scrollBar(Qt::Vertical, {14, 401}, 20000)},
        {"vertical scroll bar a row over a band", scrollBar(Qt::Vertical, {14, CBandedStyle::kBandRows + 1}, 700)},
        {"vertical scroll bar a row over a tile",
         scrollBar(Qt::Vertical, {17, CBandedStyle::kTileRowsAndColumns - 17 + 1}, 7000)},
        {"horizontal scroll bar", scrollBar(Qt::Horizontal, {500, 17}, 4000)},
        {"wide horizontal scroll bar at the start", scrollBar(Qt::Horizontal, {1000, 17}, 0)},
        {"wide horizontal scroll bar in the middle", scrollBar(Qt::Horizontal, {1000, 17}, 9000)},
        {"low horizontal scroll bar at the end", scrollBar(Qt::Horizontal, {517, 14}, 20000)},
        {"horizontal scroll bar a column over a tile",
         scrollBar(Qt::Horizontal, {CBandedStyle::kTileRowsAndColumns - 17 + 1, 17}, 9000)},
        {"window with tool bars and a text with scroll bars", windowWithBars(400, 470)},
        {"wide window with tool bars and a text with scroll bars", windowWithBars(1100, 300)},
        {"window repainted in pieces",
         windowWithBars(900, 500),
         {{0, 0, 900, 3}, {0, 40, 350, 200}, {400, 100, 500, 17}, {10, 430, 600, 70}}},
    };
    // Two Fusion objects are made, so the one deleted through this pointer is not the one the
    // banded style draws through.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    CBandedStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](QStyle* style) {
            std::unique_ptr<QWidget> w = c.make();
            w->setStyle(style);
            // Setting a style on a widget does not reach its children, so without this loop the
            // scroll bars and tool bars in the window would keep the application's style.
            for (QWidget* child : w->findChildren<QWidget*>()) child->setStyle(style);
            w->ensurePolished();
            QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
            // Pixels that are not painted stay magenta, so a style that paints outside the
            // repainted pieces differs from one that does not.
            image.fill(Qt::magenta);
            QRegion region;
            // With no rectangles the region stays empty, and render() takes that as the whole
            // widget.
            for (const QRect& r : c.repainted) region += r;
            w->render(&image, QPoint(), region);
            return image;
        };
        const QImage whole = draw(plain.get()), inTiles = draw(&banded);
        ASSERT_EQ(whole.size(), inTiles.size());
        EXPECT_TRUE(whole == inTiles);
    }
}

// A scroll bar or tool bar in each of its looks, drawn by the style alone and
// by the banded style over it, on a window that clips it: the same pixels.
TEST(BandedStyle, ScrollBarAndToolBarLooksAreDrawnWhole) {
    TestApp();
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    CBandedStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
    QScrollBar widget(Qt::Horizontal);
    struct S_LOOK {
        const char* name;
        QStyle::State state;
        QStyle::SubControls active;
    } looks[] = {
        {"plain", QStyle::State_Enabled, QStyle::SC_None},
        {"handle pressed", QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken,
         QStyle::SC_ScrollBarSlider},
        {"disabled", QStyle::State_None, QStyle::SC_None},
        {"arrow pressed", QStyle::State_Enabled | QStyle::State_Sunken, QStyle::SC_ScrollBarAddLine},
    };
    const QSize sizes[] = {{300, 14}, {517, 17}, {1000, 30}, {17, 613}};
    const int values[] = {0, 3000, 20000};
    auto window = [] {
        QImage image(1100, 700, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(200, 210, 220));
        return image;
    };
    // Four looks, four sizes and three values make 48 combinations, each drawn as a scroll bar and
    // as a tool bar through both styles. The trace names the one that fails.
    for (const S_LOOK& look : looks)
        for (const QSize& size : sizes) {
            // Of the sizes only 17 by 613 is vertical; the orientation, the state flag and the
            // tool bar's area all follow from this, so they agree.
            const bool vertical = size.height() > size.width();
            for (int value : values) {
                SCOPED_TRACE(testing::Message()
                             << look.name << ", " << size.width() << "x" << size.height() << ", value " << value);
                QStyleOptionSlider bar;
                // Fills in rectangle, state and palette from the widget, so it must come before
                // the lines that set the rectangle and state of this case.
                bar.initFrom(&widget);
                bar.rect = QRect(QPoint(0, 0), size);
                bar.orientation = vertical ? Qt::Vertical : Qt::Horizontal;
                bar.state = look.state | (vertical ? QStyle::State_None : QStyle::State_Horizontal);
                bar.activeSubControls = look.active;
                bar.subControls = QStyle::SC_All;
                bar.maximum = 20000;
                // Gives page steps of 30, 330 and 2030 for the three values, so the handle is
                // asked to be longer as well as to move.
                bar.pageStep = 30 + value / 10;
                bar.sliderPosition = bar.sliderValue = value;
                QStyleOptionToolBar toolBar;
                toolBar.rect = bar.rect;
                toolBar.state = bar.state;
                toolBar.toolBarArea = vertical ? Qt::LeftToolBarArea : Qt::TopToolBarArea;
                toolBar.positionWithinLine = QStyleOptionToolBar::ToolBarPosition(value % 4);
                auto draw = [&](QStyle& style, bool isBar) {
                    QImage image = window();
                    QPainter p(&image);
                    // Widgets draw from their own corner, clipped to themselves.
                    p.setClipRect(QRect(QPoint(7, 9), size));
                    // Comes after the clip is set, which therefore stays at (7, 9) on the window.
                    // In the opposite order the same clip rectangle would lie at (14, 18) and cut
                    // off part of the control.
                    p.translate(7, 9);
                    if (isBar)
                        style.drawComplexControl(QStyle::CC_ScrollBar, &bar, &p, &widget);
                    else
                        style.drawControl(QStyle::CE_ToolBar, &toolBar, &p);
                    return image;
                };
                EXPECT_TRUE(draw(*plain, true) == draw(banded, true)) << "scroll bar";
                EXPECT_TRUE(draw(*plain, false) == draw(banded, false)) << "tool bar";
            }
        }
}

}  // namespace

namespace {

// The standard icons the banded style keeps are the base style's, for text
// running either way, asked with an option or without, and look the same at
// every size after others were drawn.
TEST(BandedStyle, KeepsTheBaseStylesStandardIcons) {
    TestApp();
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    CBandedStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget leftToRight, rightToLeft;
    // Only this widget sets a direction of its own; leftToRight follows the application's, which
    // the cases below change.
    rightToLeft.setLayoutDirection(Qt::RightToLeft);
    QStyleOption ltrOption, rtlOption;
    ltrOption.direction = Qt::LeftToRight;
    rtlOption.direction = Qt::RightToLeft;
    // Where a case gives both an option and a widget, their directions differ, so an icon chosen
    // by the wrong one can show. The last case repeats the first after others ran right to left,
    // so an icon kept for that direction must not be handed out for this one.
    struct S_ASK {
        const char* name;
        const QStyleOption* option;
        const QWidget* widget;
        Qt::LayoutDirection application;
    } asks[] = {
        {"no option", nullptr, nullptr, Qt::LeftToRight},
        {"an option running right to left", &rtlOption, &leftToRight, Qt::LeftToRight},
        {"an option running left to right", &ltrOption, &rightToLeft, Qt::RightToLeft},
        {"no option, a widget running right to left", nullptr, &rightToLeft, Qt::LeftToRight},
        {"no option, the application running right to left", nullptr, &leftToRight, Qt::RightToLeft},
        {"no option again", nullptr, nullptr, Qt::LeftToRight},
    };
    const QStyle::StandardPixmap kept[] = {
        QStyle::SP_TitleBarMenuButton,
        QStyle::SP_TitleBarMinButton,
        QStyle::SP_TitleBarMaxButton,
        QStyle::SP_TitleBarCloseButton,
        QStyle::SP_TitleBarNormalButton,
        QStyle::SP_TitleBarShadeButton,
        QStyle::SP_TitleBarUnshadeButton,
        QStyle::SP_TitleBarContextHelpButton,
        QStyle::SP_DockWidgetCloseButton,
        QStyle::SP_ToolBarHorizontalExtensionButton,
        QStyle::SP_ToolBarVerticalExtensionButton,
    };
    // For these only the pictures are compared; nothing is expected about whether two asks share
    // an icon.
    const QStyle::StandardPixmap notKept[] = {QStyle::SP_DialogYesButton, QStyle::SP_ArrowBack, QStyle::SP_MediaPlay};
    // Larger and smaller sizes alternate, so a size is asked for after others that might wrongly
    // be scaled in its place.
    const int sizes[] = {16, 10, 32, 20, 64, 13};
    // Renders an icon at 6 sizes in 3 modes, giving 18 images. Comparing two such lists compares
    // pixels, which works for icons that were built separately.
    auto pictures = [&](const QIcon& icon) {
        std::vector<QImage> out;
        for (int size : sizes)
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                out.push_back(icon.pixmap(QSize(size, size), mode).toImage());
        return out;
    };
    for (const S_ASK& ask : asks) {
        SCOPED_TRACE(ask.name);
        // Set before any icon of the case is asked for, so that both styles answer under the same
        // direction.
        QGuiApplication::setLayoutDirection(ask.application);
        for (QStyle::StandardPixmap icon : kept) {
            SCOPED_TRACE(int(icon));
            const QIcon want = plain->standardIcon(icon, ask.option, ask.widget);
            const QIcon first = banded.standardIcon(icon, ask.option, ask.widget);
            const QIcon again = banded.standardIcon(icon, ask.option, ask.widget);
            // Copies of a QIcon share a cache key, while an icon built anew gets another. Equal
            // keys therefore show that both asks were answered with one kept icon.
            EXPECT_EQ(first.cacheKey(), again.cacheKey());
            EXPECT_TRUE(pictures(first) == pictures(want));
        }
        for (QStyle::StandardPixmap icon : notKept) {
            SCOPED_TRACE(int(icon));
            EXPECT_TRUE(pictures(banded.standardIcon(icon, ask.option, ask.widget)) ==
                        pictures(plain->standardIcon(icon, ask.option, ask.widget)));
        }
    }
    // The direction belongs to the whole application, so tests run later in the same process must
    // find it left to right.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
