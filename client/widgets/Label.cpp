/*
 * Paints a text label entirely by itself and lets it act as a link. The setters store state and
 * ask for a repaint, or go through QLabel's own font, text and frame properties; paintEvent then
 * combines both kinds. A click either emits linkClicked or passes through LinkUrl, which decides
 * what may be opened, and on to the opener shared by all labels. Flashing is a timer that flips
 * one phase flag and repaints.
 */
#include "client/widgets/Label.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include "client/foundation/Log.h"

namespace {
CLabel::Opener g_opener;
}

// Hands back the previous opener so that the caller can restore it. An empty opener means
// QDesktopServices.
CLabel::Opener CLabel::SetOpener(Opener opener) { return std::exchange(g_opener, std::move(opener)); }

CLabel::CLabel(const QString& text, QWidget* parent, int id) : QLabel(text, parent), controlId(id) {
    m_textColor = palette().color(QPalette::WindowText);
}

void CLabel::Redraw() { update(); }

// A plain colour and a gradient exclude each other: with a gradient m_hasBackground is false, and
// paintEvent blends from color to endColor.
CLabel& CLabel::SetBackground(const QColor& color, const QColor& endColor, bool gradient) {
    m_backColor = color;
    m_gradientEnd = endColor;
    m_gradient = gradient;
    m_hasBackground = !gradient;
    Redraw();
    return *this;
}
CLabel& CLabel::SetTextColor(const QColor& color) {
    m_textColor = color;
    Redraw();
    return *this;
}
CLabel& CLabel::SetText(const QString& text) {
    setText(text);
    return *this;
}
CLabel& CLabel::SetBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    return *this;
}
CLabel& CLabel::SetFaceName(const QString& face) {
    QFont f = font();
    f.setFamily(face.left(31));
    setFont(f);
    return *this;
}
CLabel& CLabel::SetUnderline(bool underline) {
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
    return *this;
}
CLabel& CLabel::SetItalic(bool italic) {
    QFont f = font();
    f.setItalic(italic);
    setFont(f);
    return *this;
}
CLabel& CLabel::SetPointSize(int points) {
    QFont f = font();
    // Qt refuses point sizes of 0 or less, so 1 is the smallest passed on.
    f.setPointSize(std::max(1, points));
    setFont(f);
    return *this;
}
// Shares the frame shape with SetBorder, so the later call wins; passing false to either removes
// the other's frame too.
CLabel& CLabel::SetSunkenEdge(bool sunken) {
    setFrameShadow(sunken ? QFrame::Sunken : QFrame::Plain);
    setFrameShape(sunken ? QFrame::Panel : QFrame::NoFrame);
    return *this;
}
CLabel& CLabel::SetBorder(bool border) {
    setFrameShape(border ? QFrame::Box : QFrame::NoFrame);
    return *this;
}
CLabel& CLabel::SetTransparent(bool transparent) {
    m_transparent = transparent;
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    Redraw();
    return *this;
}
// Text and background flashing share one timer, so the old one is killed before another starts,
// and turning either off ends both. The phase restarts at false, which paintEvent shows as the
// altered text colour at once; the normal colour returns after 500 ms.
CLabel& CLabel::FlashText(bool on) {
    if (m_flashTimer) killTimer(m_flashTimer), m_flashTimer = 0;
    m_flashState = false;
    m_flashKind = on ? 1 : 0;
    if (on) m_flashTimer = startTimer(500);
    Redraw();
    return *this;
}
CLabel& CLabel::FlashBackground(bool on) {
    if (m_flashTimer) killTimer(m_flashTimer), m_flashTimer = 0;
    m_flashState = false;
    m_flashKind = on ? 2 : 0;
    if (on) m_flashTimer = startTimer(500);
    Redraw();
    return *this;
}
// Web and mail links share m_linkMode, so the later of SetLink and SetMailLink decides, and false
// in either leaves no link.
CLabel& CLabel::SetLink(bool link, bool notifyParent) {
    m_linkMode = link ? HyperLink : NoLink;
    m_notifyParent = notifyParent;
    return *this;
}
CLabel& CLabel::SetLinkCursor(const QCursor& cursor) {
    setCursor(cursor);
    return *this;
}
CLabel& CLabel::Set3DText(bool on, bool raised) {
    m_text3D = on;
    m_raised3D = raised;
    Redraw();
    return *this;
}
CLabel& CLabel::SetRotation(int degrees, bool rotated) {
    m_angle = degrees;
    m_rotated = rotated;
    Redraw();
    return *this;
}
CLabel& CLabel::Set3DTextColor(const QColor& color) {
    m_text3DColor = color;
    Redraw();
    return *this;
}
CLabel& CLabel::SetMailLink(bool link, bool notifyParent) {
    m_linkMode = link ? MailLink : NoLink;
    m_notifyParent = notifyParent;
    return *this;
}
CLabel& CLabel::SetLinkTarget(const QString& target) {
    m_linkTarget = target;
    return *this;
}

// For a web link the target takes precedence over the shown text, and a string without an http or
// https scheme is refused, even if it looks like a host name. A mail link ignores the target and
// reads the address from the text.
QUrl CLabel::LinkUrl(int mode, const QString& target, const QString& text) {
    if (mode == HyperLink) {
        const QUrl url(target.isEmpty() ? text.trimmed() : target.trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !url.host().isEmpty())
            return url;
        return {};
    }
    if (mode == MailLink) {
        const QString address = text.trimmed();
        // One address: no parameters, no further recipients.
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
        if (!valid.match(address).hasMatch()) return {};
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(address);
        return url;
    }
    return {};
}

std::vector<int> CLabel::GradientBands(int width) {
    std::vector<int> edges;
    if (width <= 0) return edges;
    const int n = std::min(width, 100);
    // Whole-number division leaves a remainder, which the last band takes: width 250 gives 100
    // bands of 2, with edges 2, 4 and so on to 198, then 250. Below 100 pixels each band is 1
    // wide.
    const int band = width / n;
    for (int i = 0; i < n; ++i) edges.push_back(i == n - 1 ? width : (i + 1) * band);
    return edges;
}

void CLabel::mousePressEvent(QMouseEvent* event) {
    // The notify flag comes before the link mode and works even with NoLink. A slot must not
    // delete the label directly, since the base handler still runs on it afterwards; deleteLater
    // is the way.
    if (m_notifyParent) {
        emit linkClicked(controlId);
    } else if (m_linkMode != NoLink) {
        const QUrl url = LinkUrl(m_linkMode, m_linkTarget, text());
        if (url.isEmpty())
            WriteLog(QStringLiteral("! The link \"%1\" is not a web or mail address; it is not opened")
                         .arg(m_linkTarget.isEmpty() ? text() : m_linkTarget));
        else if (g_opener)
            g_opener(url);
        else
            QDesktopServices::openUrl(url);
    }
    QLabel::mousePressEvent(event);
}

void CLabel::timerEvent(QTimerEvent*) {
    m_flashState = !m_flashState;
    Redraw();
}

void CLabel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect r = contentsRect();
    if (!m_transparent) {
        if (m_gradient) {
            const std::vector<int> edges = GradientBands(r.width());
            int left = 0;
            for (size_t i = 0; i < edges.size(); ++i) {
                const double t = edges.size() > 1 ? double(i) / double(edges.size()) : 0;
                // Blends in 256ths, multiplying before dividing to keep precision. From 0 to 200
                // with 100 bands, band 50 gives 200 * 128 / 256 = 100, and the last, band 99,
                // gives 200 * 253 / 256 = 197, just short of the end colour.
                auto mix = [&](int a, int b) { return a + int((b - a) * int(t * 256) / 256); };
                p.fillRect(
                    QRect(r.left() + left, r.top(), edges[i] - left, r.height()),
                    QColor(mix(m_backColor.red(), m_gradientEnd.red()), mix(m_backColor.green(), m_gradientEnd.green()),
                           mix(m_backColor.blue(), m_gradientEnd.blue())));
                left = edges[i];
            }
        } else {
            p.fillRect(r, m_hasBackground ? m_backColor : palette().button().color());
        }
    }
    QColor textColor = m_textColor;
    // In this phase the text takes the plain background colour and so vanishes into it; without a
    // plain background it turns black.
    if (m_flashKind == 1 && !m_flashState) textColor = m_hasBackground ? m_backColor : QColor(Qt::black);
    p.setFont(font());
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextExpandTabs;
    if (m_rotated) {
        // QPainter turns clockwise for positive angles, so the minus makes m_angle
        // counter-clockwise: 90 reads from bottom to top. The baseline runs through the centre,
        // with half the text's width on either side. Alignment, word wrap and the 3-D copy do not
        // apply here.
        p.translate(r.center());
        p.rotate(-m_angle);
        p.setPen(textColor);
        p.drawText(QPoint(-p.fontMetrics().horizontalAdvance(text()) / 2, 0), text());
    } else {
        if (m_text3D) {
            // The shifted copy is drawn first so that the real text covers it, leaving a one-pixel
            // edge at the lower right when raised and at the upper left otherwise.
            p.setPen(m_text3DColor);
            p.drawText(r.translated(m_raised3D ? 1 : -1, m_raised3D ? 1 : -1), flags, text());
        }
        p.setPen(textColor);
        p.drawText(r, flags, text());
    }
    drawFrame(&p);
    (void)event;
}
