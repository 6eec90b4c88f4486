#pragma once
// The bookmarks panel: a 64 x 64 picture of the map at each stored bookmark,
// four at a time between two arrows; a click on a picture takes the map to
// that bookmark. With no bookmark the panel shows one crossed placeholder.
// The first picture shown is kept in the profile ("Dialog\221", "Offset").
#include <vector>

#include "client/mapview/windows/MapToolsDlg.h"
#include "client/mapview/windows/ZELKView.h"

namespace MapsMode {

class CMapSnapshot : public CMapToolPanel {
    Q_OBJECT
public:
    static constexpr int kShown = 4;
    static constexpr int kCell = 68;
    static constexpr int kHeight = 68;
    static constexpr int kHintWidth = 300;

    explicit CMapSnapshot(QWidget* parent) : CMapToolPanel(parent) {}
    bool Create(CZELKView* view) override;

    // The panel's width for n pictures: 68 for each shown (at most four) and 24 for the arrows.
    static int WidthFor(size_t n) { return kCell * int(std::min<size_t>(n, kShown)) + 24; }
    const std::vector<S_MAPTHUMBNAIL>& Thumbnails() const { return m_Thumbnails; }
    const QString& Hint() const { return m_Hint; }
    int Offset() const { return m_Offset; }
    bool LeftArrowActive() const { return m_Offset > 0; }
    bool RightArrowActive() const { return size_t(m_Offset + kShown) < m_Thumbnails.size(); }
    // The client point of the picture shown at position i (0 to 3).
    static QPoint PictureAt(int i) { return QPoint(14 + kCell * i, 2); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetOffset(int offset);
    void DrawArrow(QPainter& p, const QRect& area, bool right, bool active);

    std::vector<S_MAPTHUMBNAIL> m_Thumbnails;
    QString m_Hint;  // what the panel is for, while it holds no bookmark
    QRect m_Left, m_Right, m_Pictures;
    int m_Offset = 0;
    int m_Hot = 0;  // 0 none, 1 left arrow, 2 right arrow, 3 a picture
    int m_HotIndex = 0;
};

}  // namespace MapsMode
