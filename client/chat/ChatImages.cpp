/*
 * Paints the chat icons in code instead of loading picture files. The two public functions look an
 * index up in their own cache and, on a miss, have TreeImage or UserImage paint it. Both painters
 * start from the transparent square of Blank, and user pictures other than the envelope share the
 * figure drawn by Person.
 */
#include "client/chat/ChatImages.h"

#include <QPainter>
#include <QPixmap>
#include <map>

namespace CHAT {

namespace {

QPixmap Blank() {
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    return p;
}

// Draws the body first and the marks over it, each in its own corner or on the head, so that the
// dot, the crown and the red superuser square can appear together. The outline pen, a darker shade
// of the body colour, serves the marks too.
QPixmap Person(const QColor& body, bool second, bool leader, bool superuser) {
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(body.darker(160), 1));
    g.setBrush(body);
    g.drawEllipse(QRectF(10, 4, 12, 12));
    g.drawRoundedRect(QRectF(6, 17, 20, 13), 5, 5);
    if (second) {  // a dot: the second state flag
        g.setBrush(QColor(255, 200, 0));
        g.drawEllipse(QRectF(22, 2, 8, 8));
    }
    if (leader) {  // a crown: the team leader
        g.setBrush(QColor(230, 180, 0));
        const QPointF crown[] = {{9, 5}, {11, 0}, {14, 4}, {16, 0}, {18, 4}, {21, 0}, {23, 5}};
        g.drawPolygon(crown, 7);
    }
    if (superuser) {
        g.setBrush(QColor(200, 0, 0));
        g.drawRect(QRectF(1, 1, 7, 7));
    }
    return p;
}

QPixmap TreeImage(int index) {
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    if (index == 1) {  // a server: a small tower
        g.setPen(QPen(QColor(60, 60, 60), 1));
        g.setBrush(QColor(150, 170, 200));
        g.drawRect(QRectF(8, 3, 16, 26));
        g.setBrush(QColor(40, 200, 60));
        g.drawEllipse(QRectF(13, 22, 5, 5));
        for (int y = 7; y < 20; y += 4) g.drawLine(QPointF(11, y), QPointF(21, y));
        return p;
    }
    static const std::map<int, QColor> colours = {
        {3, QColor(170, 170, 170)}, {4, QColor(120, 160, 220)}, {5, QColor(230, 90, 40)}, {6, QColor(60, 170, 80)}};
    auto it = colours.find(index);
    // An index without a colour, such as 2, gives a fully transparent picture, not an error.
    if (it == colours.end()) return p;
    // A game: a planet in the colour of its read state; new messages add a star.
    g.setPen(QPen(it->second.darker(170), 1));
    g.setBrush(it->second);
    g.drawEllipse(QRectF(6, 6, 20, 20));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QRectF(2, 13, 28, 6));
    if (index == 5) {
        g.setBrush(QColor(255, 230, 0));
        g.drawEllipse(QRectF(22, 1, 9, 9));
    }
    return p;
}

// Turns the index back into flags. Index 0 is tested first and 9 upwards next, so the arithmetic
// at the end is left with 1 to 8.
QPixmap UserImage(int index) {
    if (index == 0) {  // marked: an envelope
        QPixmap p = Blank();
        QPainter g(&p);
        g.setPen(QPen(QColor(120, 60, 0), 1));
        g.setBrush(QColor(255, 220, 120));
        g.drawRect(QRectF(3, 8, 26, 17));
        g.drawLine(QPointF(3, 8), QPointF(16, 18));
        g.drawLine(QPointF(29, 8), QPointF(16, 18));
        return p;
    }
    if (index >= 9) return Person(QColor(200, 60, 60), index == 10, false, true);
    // 1..8: base 1 or 3 (first flag), +1 second flag, +4 team leader.
    const int v = index - 1;
    // For index 6, v is 5: leader is true, rest is 1, so first is false and second is true, which
    // gives a blue person with dot and crown. Index 3 has v 2 and gives a plain green one.
    const bool leader = v >= 4;
    const int rest = v % 4;
    const bool first = rest >= 2;
    const bool second = rest % 2 == 1;
    return Person(first ? QColor(70, 150, 70) : QColor(90, 120, 200), second, leader, false);
}

}  // namespace

QIcon ChatTreeImage(int index) {
    // Filled on demand, since a QPixmap can only be made once the GUI application exists. Blank
    // pictures of unknown indexes are kept as well.
    static std::map<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end()) it = cache.emplace(index, QIcon(TreeImage(index))).first;
    return it->second;
}

QIcon ChatUserImage(int index) {
    static std::map<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end()) it = cache.emplace(index, QIcon(UserImage(index))).first;
    return it->second;
}

}  // namespace CHAT
