#pragma once
// The application's style, drawing its large scroll bars and tool bars a
// piece at a time. The painting engine hands a fill of more than about a
// hundred rows, or a line of as many pixels in a colour that is not opaque,
// to the global thread pool, in pieces, and waits for them. On the
// user-interface thread each hand-over wakes a pool thread, which on a busy
// machine takes the UI thread's processor from it, at times for a whole time
// slice; one repaint of a game's windows, with their tall and wide scroll
// bars and tool bars, made dozens of them. Such a control is drawn into a
// picture of its own size, once for each tile of rows and columns with the
// painter clipped to that tile, and each tile is laid on the window as soon
// as it is drawn: the engine works out every line and shape over the same
// picture as for the control drawn whole and only leaves out the pixels past
// the clip, so no fill or line it blends at once is long enough to be handed
// over, and the pixels are the same. (A picture of the tile's size alone
// would not do: the engine's smoothed edges come out differently where a
// shape crosses the picture's edge.)
// A control's picture is kept, with the pixels it was drawn over, and laid
// on again when the same control in the same look is drawn over the same
// pixels (a window repainted whole for a change elsewhere, a menu closing over
// it): drawing it tile by tile costs as many drawings of it as it has tiles.
// The style also keeps the standard icons it made: the base style reads
// their pictures from files each time it is asked, and every window opened
// (its frame's icon and menu) asked for several.
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QProxyStyle>
#include <list>
#include <map>
#include <utility>

class CBandedStyle : public QProxyStyle {
public:
    // Rows drawn straight on the window, or laid on it at once: below the
    // spans the engine hands over, even where the window's clip splits each
    // row in two.
    static constexpr int kBandRows = 40;
    // Rows and columns of one tile together: a rectangle's outline is
    // blended as its top edge and then its right edge in one go, which stays
    // below the hundred or so pixels the engine hands over. A narrow control's
    // tiles are as wide as it and as tall as that leaves, a low one's as high
    // as it, a large one's square.
    static constexpr int kTileRowsAndColumns = 90;
    // The bytes of the pictures kept (each with the pixels under it); the
    // least recently drawn go first.
    static constexpr qsizetype kKeptBytes = 3 << 20;

    // Draws as base does (the style takes it).
    explicit CBandedStyle(QStyle* base);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    // The base style's icon, made once for each way text runs.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    // A control's picture as drawn over the pixels under it.
    struct S_PICTURE {
        QByteArray look;  // the control, its option and the painter's settings it was drawn with
        QImage under, picture;
    };
    // Draws the control through DrawThroughBands, with the pictures kept; false where that does not draw it.
    template <class F>
    bool DrawKept(const QByteArray& look, QPainter* painter, const QRect& r, F&& draw) const;

    // By icon and whether text runs right to left.
    mutable std::map<std::pair<int, bool>, QIcon> m_icons;
    // Most recently drawn first.
    mutable std::list<S_PICTURE> m_pictures;
    mutable qsizetype m_keptBytes = 0;
};

// Makes the application's style draw in tiles, over the style it has when
// that is the Fusion style; once (a later call leaves the banded style as it is).
void UseBandedStyle();
