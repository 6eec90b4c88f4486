#pragma once
// The application's style, drawing its tall scroll bars and tool bars a band
// of rows at a time. The painting engine hands a fill of more than about a
// hundred rows (or a line, in a colour that is not opaque, of as many pixels)
// to the global thread pool, in pieces, and waits for them. On the
// user-interface thread each hand-over wakes a pool thread, which on a busy
// machine takes the UI thread's processor from it, at times for a whole time
// slice; one repaint of a game's windows, with their tall scroll bars, made
// dozens of them. Such a control is drawn into a picture of its own, each
// band of rows by a painter of those rows alone, and laid on the window a
// band at a time: no fill or upright line is ever long enough to be handed
// over. (A band is the control's full width: split across, the engine's
// smoothed edges and the corners of its outlines come out differently.)
#include <QProxyStyle>

class CBandedStyle : public QProxyStyle {
public:
    // Rows of one band: below the spans the engine hands over, even where
    // the window's clip splits each row in two.
    static constexpr int kBandRows = 40;

    // Draws as base does (the style takes it).
    explicit CBandedStyle(QStyle* base);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// Makes the application's style draw in bands, over the style it has when
// that is the Fusion style; once (a later call leaves the banded style as it is).
void UseBandedStyle();
