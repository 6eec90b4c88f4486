#pragma once
// Small helpers every window uses: copying text to the clipboard, an
// off-screen picture to draw into, a host for simple HTML pages, the Qt
// forms of the program's fonts and colours, and the colour dialog.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <memory>

#include "client/foundation/FontsAndColors.h"

class QWidget;

// Puts the text on the clipboard as plain text; false when there is no
// clipboard (no GUI application). User-interface thread only.
bool CopyTextToClipboard(QWidget* window, const QString& text);

// An off-screen picture and a painter on it: made for an area, drawn into,
// then copied to a window. Usable on any one thread (QImage, not a pixmap),
// so renderers draw off the UI thread.
class COffscreenDC {
public:
    COffscreenDC() = default;
    ~COffscreenDC() { ReleaseBitmap(); }
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    // A picture of the size (replacing one made before) with a painter open on it.
    QPainter& Make(const QSize& size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
    bool HasBitmap() const { return !m_image.isNull(); }
    QPainter& Painter() { return m_painter; }
    // Ends drawing; the picture stays.
    void RestoreObject();
    // Ends drawing and drops the picture.
    void ReleaseBitmap();
    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
    QPainter m_painter;
};

// A read-only page of simple HTML (scenario descriptions). Links do not open
// by themselves and nothing is fetched from the network.
class CHtmlViewCtrl : public QTextBrowser {
public:
    explicit CHtmlViewCtrl(QWidget* parent = nullptr);
};

// A font from a program font setting: the size is the character height in pixels.
QFont MakeProgramFont(const S_FONTSETTING& setting);
QColor ColorFromRef(COLORREF color);
COLORREF ColorToRef(const QColor& color);

// The colour dialog every colour command of the program opens: it starts on
// the colour, with the 16 custom colours kept in the profile ("Current" /
// "CustomColors", 64 bytes; another size gives 16 black ones), and writes
// them back whether or not a colour is chosen, so each colour dialog offers
// what the last one left. True, with the colour set, when the user chose one.
// User-interface thread only.
bool ChooseColorWithCustomColors(COLORREF& color, QWidget* parent);
