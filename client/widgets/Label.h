#pragma once
// CLabel: a static text with its own colours, font, gradient background,
// flashing, rotation, a 3-D look, or acting as a link. Setters return the
// label so calls chain. A link opens only web addresses (http, https) and
// mail addresses (mailto), whatever text the label shows; with the notify flag
// a click only says so (linkClicked, with the label's control id) and opens
// nothing, leaving it to whoever listens.
// User-interface thread only.
#include <QColor>
#include <QLabel>
#include <QUrl>
#include <functional>
#include <vector>

class CLabel : public QLabel {
    Q_OBJECT
public:
    enum LinkMode { NoLink = 0, HyperLink = 1, MailLink = 2 };

    explicit CLabel(const QString& text = {}, QWidget* parent = nullptr, int controlId = 0);

    CLabel& SetBackground(const QColor& color, const QColor& endColor = {}, bool gradient = false);
    CLabel& SetTextColor(const QColor& color);
    CLabel& SetText(const QString& text);
    CLabel& SetBold(bool bold);
    CLabel& SetFaceName(const QString& face);
    CLabel& SetUnderline(bool underline);
    CLabel& SetItalic(bool italic);
    CLabel& SetPointSize(int points);
    CLabel& SetSunkenEdge(bool sunken);
    CLabel& SetBorder(bool border);
    CLabel& SetTransparent(bool transparent);
    CLabel& FlashText(bool on);
    CLabel& FlashBackground(bool on);
    CLabel& SetLink(bool link, bool notifyParent);
    CLabel& SetLinkCursor(const QCursor& cursor);
    CLabel& Set3DText(bool on, bool raised);
    CLabel& SetRotation(int degrees, bool rotated);
    CLabel& Set3DTextColor(const QColor& color);
    CLabel& SetMailLink(bool link, bool notifyParent);
    CLabel& SetLinkTarget(const QString& target);

    bool IsFlashing() const { return m_flashTimer != 0; }
    int controlId;

signals:
    // A link label set to notify was clicked.
    void linkClicked(int controlId);

public:
    // The address a click opens, empty when it is refused (another scheme, or no link).
    static QUrl LinkUrl(int linkMode, const QString& target, const QString& text);
    // Band edges of a gradient background over a width: at most 100 bands, the last reaching the edge.
    static std::vector<int> GradientBands(int width);
    // How links are opened (QDesktopServices by default); tests replace it.
    using Opener = std::function<bool(const QUrl&)>;
    static Opener SetOpener(Opener opener);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent*) override;

private:
    void Redraw();
    QColor m_textColor;
    QColor m_text3DColor = Qt::white;
    QColor m_backColor, m_gradientEnd;
    bool m_hasBackground = false;
    bool m_gradient = false;
    bool m_transparent = false;
    bool m_text3D = false, m_raised3D = true;
    bool m_rotated = false;
    int m_angle = 0;
    int m_flashKind = 0;
    bool m_flashState = false;
    int m_flashTimer = 0;
    int m_linkMode = NoLink;
    bool m_notifyParent = false;
    QString m_linkTarget;
};
