// Draws the suite's pictures into a folder, one file per resource id: JPEG
// for the pictures, 8-bit palette BMP for the map's fill and rotation tiles.
// Everything is drawn from shapes (no text, no outside artwork), with a fixed
// seed for the stars, so every build makes the same pictures.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A linear congruential generator: the unsigned state wraps on overflow, and the same seed gives
// the same sequence on every run. Next() drops the low 8 bits, which repeat soonest in such a
// generator, and returns 0 to 65535.
struct Stars {
    unsigned state;
    unsigned Next() {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFF;
    }
};

// Paints a vertical gradient and scatters count stars over it. Each star takes four numbers in a
// fixed order (x, y, brightness, size), so adding or moving a draw changes the whole sky for a
// given seed. The size must not be empty, since it is used as a divisor. The painter is left with
// no pen and the last star's brush, so callers set their own afterwards.
void SpaceBackground(QPainter& p, QSize size, QColor top, QColor bottom, unsigned seed, int count) {
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    Stars rnd{seed};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = rnd.Next() % size.width();
        const double y = rnd.Next() % size.height();
        // The remainder is 0 to 115, so b runs from 140 to 255. Blue gets 20 more, capped: b = 250
        // gives 255, not 270.
        const int b = 140 + rnd.Next() % 116;
        // About one star in ten is drawn at double radius.
        const double r = (rnd.Next() % 10 == 0) ? 1.4 : 0.7;
        p.setBrush(QColor(b, b, std::min(255, b + 20)));
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

// Draws a shaded disc and, if asked, a tilted ring in two halves: one before the disc, which hides
// its middle, and one after it, which crosses in front. That order is what makes the ring seem to
// pass around the planet. The painter's transform is restored, but its pen and brush are changed.
void Planet(QPainter& p, QPointF c, double r, QColor light, QColor dark, bool ring) {
    if (ring) {
        p.save();
        p.translate(c);
        p.rotate(-18);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(220, 200, 150, 170), r * 0.10));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // starting at 180 degrees and spanning 180 gives the lower half of the ellipse.
        p.drawArc(QRectF(-r * 1.7, -r * 0.45, r * 3.4, r * 0.9), 180 * 16, 180 * 16);
        p.restore();
    }
    // The gradient's centre sits up and to the left, which puts the highlight there. The opposite
    // edge of the disc is about 1.57 r away, close to the gradient's full 1.6 r, and so turns
    // nearly black.
    QRadialGradient g(c - QPointF(r * 0.4, r * 0.4), r * 1.6);
    g.setColorAt(0, light);
    g.setColorAt(0.55, dark);
    g.setColorAt(1, QColor(5, 5, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    if (ring) {
        p.save();
        p.translate(c);
        p.rotate(-18);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(235, 215, 165, 210), r * 0.10));
        // The upper half, lighter and less transparent than the lower one, goes over the finished
        // disc.
        p.drawArc(QRectF(-r * 1.7, -r * 0.45, r * 3.4, r * 0.9), 0, 180 * 16);
        p.restore();
    }
}

// Walks around the centre in points * 2 equal steps, switching between the outer and inner radius.
// With 5 points that makes 10 corners, 36 degrees apart. The walk starts at -90 degrees, which is
// straight up because y grows downward, so the first tip points to the top.
QPainterPath StarShape(QPointF c, double outer, double inner, int points) {
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double a = -kPi / 2 + i * kPi / points;
        const double r = (i % 2 == 0) ? outer : inner;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

QPainterPath Ship(double len) {
    // A small arrow-like ship pointing up (toward negative y).
    QPainterPath path;
    // The origin lies inside the hull and is the point callers turn the ship around, so they
    // translate and rotate the painter first. For len = 50 the nose is at y = -25, the tail notch
    // at y = 20 and the wing tips at x = 11 and -11.
    path.moveTo(0, -len * 0.5);
    path.lineTo(len * 0.22, len * 0.25);
    path.lineTo(len * 0.08, len * 0.16);
    path.lineTo(0, len * 0.4);
    path.lineTo(-len * 0.08, len * 0.16);
    path.lineTo(-len * 0.22, len * 0.25);
    path.closeSubpath();
    return path;
}

// A round medal with a coloured rim, used for the final-status pictures.
void Medal(QPainter& p, QSize size, QColor rim, const std::function<void(QPainter&, QPointF, double)>& emblem,
           unsigned seed) {
    // The background goes first because it fills the whole canvas; the rim, the dark inner disc
    // and the emblem are then laid over it. The emblem inherits the inner disc's pen and brush, so
    // it has to set what it needs.
    SpaceBackground(p, size, QColor(8, 10, 30), QColor(20, 12, 40), seed, 90);
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    // The radius comes from the width alone, which suits the square canvases passed in: 200 wide
    // gives a rim radius of 80 and an emblem radius of 64.
    const double r = size.width() * 0.40;
    QRadialGradient g(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
    g.setColorAt(0, rim.lighter(160));
    g.setColorAt(1, rim.darker(180));
    p.setPen(QPen(rim.lighter(130), 4));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(15, 18, 40));
    p.setPen(QPen(rim.darker(150), 2));
    p.drawEllipse(c, r * 0.80, r * 0.80);
    emblem(p, c, r * 0.80);
}

QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::black);
    return image;
}

// The file name is the bare id with no extension, so Qt cannot tell the format from it and the
// caller has to name one. A failure is reported here, and the result lets main carry on with the
// other pictures.
bool Save(const QImage& image, const QString& dir, unsigned id, const char* format) {
    const QString path = dir + QLatin1Char('/') + QString::number(id);
    if (!image.save(path, format, 92)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage Logo() {
    QImage img = Canvas(200, 200);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    SpaceBackground(p, img.size(), QColor(4, 6, 24), QColor(18, 24, 60), 7, 120);
    Planet(p, QPointF(100, 105), 52, QColor(120, 190, 255), QColor(30, 70, 160), true);
    p.setBrush(QColor(250, 200, 90));
    p.setPen(Qt::NoPen);
    // The transform stays on the painter from here on, so the ship is drawn last.
    p.translate(150, 45);
    p.rotate(35);
    p.drawPath(Ship(34));
    return img;
}

// Both relation badges share the disc and its shading; the flag picks the green or red base colour
// and the white sign drawn on top.
QImage Relation(bool peace) {
    QImage img = Canvas(48, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    img.fill(QColor(12, 14, 30));
    const QColor main = peace ? QColor(70, 190, 90) : QColor(210, 60, 50);
    QRadialGradient g(QPointF(18, 18), 30);
    g.setColorAt(0, main.lighter(150));
    g.setColorAt(1, main.darker(160));
    p.setBrush(g);
    p.setPen(QPen(main.lighter(170), 1.5));
    p.drawEllipse(QPointF(24, 24), 21, 21);
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    if (peace) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(24, 24), 12, 12);
        p.drawLine(QPointF(24, 12), QPointF(24, 36));
        // The two slanted spokes end 8.5 to the side of and 8.5 below the centre, about 12 away,
        // so they just meet the circle of radius 12.
        p.drawLine(QPointF(24, 25), QPointF(15.5, 32.5));
        p.drawLine(QPointF(24, 25), QPointF(32.5, 32.5));
    } else {
        // Two crossed blades.
        p.drawLine(QPointF(13, 13), QPointF(35, 35));
        p.drawLine(QPointF(35, 13), QPointF(13, 35));
        p.setPen(QPen(QColor(250, 220, 120), 3.6, Qt::SolidLine, Qt::RoundCap));
        // The short strokes are the hilts. They cross the blades at right angles, at (30, 30) and
        // (18, 30).
        p.drawLine(QPointF(28, 32), QPointF(32, 28));
        p.drawLine(QPointF(16, 28), QPointF(20, 32));
    }
    return img;
}

// Draws the medal for one status. The number is also the index into statusIds in main, so the
// cases and that array must keep the same order. Each case passes its own seed, 11 to 17, and so
// gets its own sky. A number outside 0 to 6 returns the plain black canvas.
QImage Status(int which) {
    QImage img = Canvas(200, 200);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor gold(215, 175, 60), silver(170, 180, 200), red(180, 50, 50), green(60, 160, 90), blue(70, 110, 200),
        grey(110, 110, 120), purple(140, 80, 180);
    switch (which) {
        case 0:  // ally: two joined rings
            Medal(
                p, img.size(), green,
                [](QPainter& q, QPointF c, double r) {
                    q.setBrush(Qt::NoBrush);
                    q.setPen(QPen(QColor(200, 240, 210), r * 0.14));
                    // The centres are 0.5 r apart and each radius is 0.42 r, so the rings overlap.
                    q.drawEllipse(c - QPointF(r * 0.25, 0), r * 0.42, r * 0.42);
                    q.setPen(QPen(QColor(240, 220, 140), r * 0.14));
                    q.drawEllipse(c + QPointF(r * 0.25, 0), r * 0.42, r * 0.42);
                },
                11);
            break;
        case 1:  // barbarian: a broken planet and an axe-like blade
            Medal(
                p, img.size(), red,
                [](QPainter& q, QPointF c, double r) {
                    Planet(q, c + QPointF(-r * 0.15, r * 0.15), r * 0.45, QColor(200, 120, 80), QColor(90, 40, 30),
                           false);
                    // This is the colour of the medal's inner disc, so the thick line across the
                    // planet looks like a gap in it.
                    q.setPen(QPen(QColor(15, 18, 40), r * 0.07));
                    q.drawLine(c + QPointF(-r * 0.55, -r * 0.1), c + QPointF(r * 0.2, r * 0.5));
                    q.setPen(Qt::NoPen);
                    q.setBrush(QColor(230, 230, 235));
                    QPainterPath blade;
                    blade.moveTo(c + QPointF(r * 0.15, -r * 0.65));
                    blade.quadTo(c + QPointF(r * 0.75, -r * 0.45), c + QPointF(r * 0.6, r * 0.05));
                    blade.lineTo(c + QPointF(r * 0.3, -r * 0.2));
                    blade.closeSubpath();
                    q.drawPath(blade);
                },
                12);
            break;
        case 2:  // emperor: a crown
            Medal(
                p, img.size(), gold,
                [](QPainter& q, QPointF c, double r) {
                    QPainterPath crown;
                    crown.moveTo(c + QPointF(-r * 0.6, r * 0.35));
                    crown.lineTo(c + QPointF(-r * 0.6, -r * 0.35));
                    crown.lineTo(c + QPointF(-r * 0.3, r * 0.0));
                    // The middle point rises to 0.5 r, above the outer two at 0.35 r.
                    crown.lineTo(c + QPointF(0, -r * 0.5));
                    crown.lineTo(c + QPointF(r * 0.3, r * 0.0));
                    crown.lineTo(c + QPointF(r * 0.6, -r * 0.35));
                    crown.lineTo(c + QPointF(r * 0.6, r * 0.35));
                    crown.closeSubpath();
                    q.setPen(QPen(QColor(120, 80, 10), 2));
                    q.setBrush(QColor(240, 200, 70));
                    q.drawPath(crown);
                    q.setBrush(QColor(200, 40, 60));
                    q.drawEllipse(c + QPointF(0, r * 0.12), r * 0.1, r * 0.1);
                },
                13);
            break;
        case 3:  // lost in space: a lone ship far from a faint planet
            Medal(
                p, img.size(), grey,
                [](QPainter& q, QPointF c, double r) {
                    Planet(q, c + QPointF(r * 0.35, r * 0.35), r * 0.25, QColor(120, 120, 140), QColor(40, 40, 55),
                           false);
                    // The shift and turn are for the ship alone. Without the restore, the dotted
                    // line below would be drawn in the ship's turned coordinates.
                    q.save();
                    q.translate(c + QPointF(-r * 0.3, -r * 0.25));
                    // The nose, which points up at first, turns counter-clockwise to the lower
                    // left, while the planet lies to the lower right.
                    q.rotate(-130);
                    q.setPen(Qt::NoPen);
                    q.setBrush(QColor(210, 210, 220));
                    q.drawPath(Ship(r * 0.55));
                    q.restore();
                    q.setPen(QPen(QColor(210, 210, 220, 120), 2, Qt::DotLine));
                    q.drawLine(c + QPointF(-r * 0.1, -r * 0.05), c + QPointF(r * 0.2, r * 0.2));
                },
                14);
            break;
        case 4:  // majority: many small stars gathered in a ring
            Medal(
                p, img.size(), blue,
                [](QPainter& q, QPointF c, double r) {
                    q.setPen(Qt::NoPen);
                    q.setBrush(QColor(245, 230, 150));
                    for (int i = 0; i < 9; ++i) {
                        // Nine stars stand 40 degrees apart. Neighbours' centres are about 0.38 r
                        // apart and a star is at most 0.28 r across, so they do not touch.
                        const double a = i * 2 * kPi / 9;
                        q.drawPath(StarShape(c + QPointF(r * 0.55 * std::cos(a), r * 0.55 * std::sin(a)), r * 0.14,
                                             r * 0.06, 5));
                    }
                    q.drawPath(StarShape(c, r * 0.25, r * 0.1, 5));
                },
                15);
            break;
        case 5:  // opposition: two ships facing each other
            Medal(
                p, img.size(), purple,
                [](QPainter& q, QPointF c, double r) {
                    q.setPen(Qt::NoPen);
                    for (int side = -1; side <= 1; side += 2) {
                        q.save();
                        q.translate(c + QPointF(side * r * 0.35, 0));
                        // The left ship (side = -1) turns 90 degrees clockwise to point right, and
                        // the right one turns the other way. Each nose reaches 0.3 r from a centre
                        // 0.35 r out, leaving a gap of 0.1 r.
                        q.rotate(side * -90);
                        q.setBrush(side < 0 ? QColor(230, 190, 240) : QColor(240, 240, 250));
                        q.drawPath(Ship(r * 0.6));
                        q.restore();
                    }
                },
                16);
            break;
        case 6:  // president: one large star
            Medal(
                p, img.size(), silver,
                [](QPainter& q, QPointF c, double r) {
                    q.setPen(QPen(QColor(120, 90, 20), 2));
                    q.setBrush(QColor(245, 210, 90));
                    q.drawPath(StarShape(c, r * 0.62, r * 0.26, 5));
                },
                17);
            break;
    }
    return img;
}

// Draws both splash pictures with the same size, planets and bottom band. The flag changes the
// sky's lower colour, its seed, the glow and the number of ships, five or three.
QImage Splash(bool server) {
    QImage img = Canvas(400, 300);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    SpaceBackground(p, img.size(), QColor(2, 4, 20), server ? QColor(30, 20, 60) : QColor(10, 30, 60), server ? 21 : 22,
                    260);
    // A nebula glow behind the planets.
    QRadialGradient glow(QPointF(260, 120), 180);
    glow.setColorAt(0, server ? QColor(150, 60, 160, 90) : QColor(60, 120, 180, 90));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    // The glow is translucent and fades to nothing, so the stars still show through it.
    p.fillRect(img.rect(), glow);
    Planet(p, QPointF(270, 170), 85, QColor(255, 190, 120), QColor(170, 70, 40), true);
    Planet(p, QPointF(90, 80), 28, QColor(150, 220, 255), QColor(30, 80, 150), false);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < (server ? 5 : 3); ++i) {
        p.save();
        // Each ship stands 34 to the right of and 18 above the one before: the first at (60, 230),
        // the fifth at (196, 158).
        p.translate(60 + i * 34, 230 - i * 18);
        p.rotate(55);
        // With at most five ships, green falls no lower than 160 and blue rises no higher than
        // 220, both within the valid range.
        p.setBrush(QColor(240, 220 - i * 15, 140 + i * 20));
        p.drawPath(Ship(26));
        p.restore();
    }
    // A band along the bottom where the program may write its version.
    QLinearGradient band(0, 262, 0, 300);
    band.setColorAt(0, QColor(0, 0, 0, 0));
    band.setColorAt(1, QColor(0, 0, 0, 200));
    p.fillRect(QRect(0, 262, 400, 38), band);
    return img;
}

// Maps each pixel to the nearest palette colour instead of dithering, which would speckle the
// tiles.
QImage ToPalette(const QImage& rgb) {
    return rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

// Map tiles: a planet's fill level, 0 (empty) to 4 (full), as hatching.
QImage Fill(int level) {
    QImage img = Canvas(64, 64);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    // Level 0 stays white, and skipping it also avoids a shift by -1, which is undefined.
    if (level > 0) {
        const int step = 16 >> (level - 1);  // 16, 8, 4, 2
        // Each line climbs 64 to the right over the tile's full height. Starting at -64 lets lines
        // that begin left of the tile fill its upper left corner.
        for (int d = -64; d < 128; d += std::max(2, step)) p.drawLine(d, 64, d + 64, 0);
        if (level == 4) img.fill(Qt::black);
    }
    // Painting has to be finished before the image is converted.
    p.end();
    return ToPalette(img);
}

// Map tiles: a ship pointing in one of 16 directions, clockwise from north.
QImage Rotate(int frame) {
    QImage img = Canvas(64, 64);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the tile's centre, so the ship turns in place. Its nose reaches 25 from
    // there, inside the 32 to the nearest edge at any angle.
    p.translate(32, 32);
    // Positive angles turn clockwise on screen: frame 4 is 90 degrees and points right.
    p.rotate(frame * 22.5);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(40, 40, 40));
    p.drawPath(Ship(50));
    p.end();
    return ToPalette(img);
}

}  // namespace

// Returns 2 when no folder is given, 1 when the folder or any picture cannot be written, and 0
// when everything was saved.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelkres_artgen <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    // &= evaluates Save even when ok is already false, so one failed file does not stop the others
    // from being written.
    ok &= Save(Logo(), dir, 1007, "JPG");
    ok &= Save(Relation(true), dir, 1011, "JPG");
    ok &= Save(Relation(false), dir, 1015, "JPG");
    // Listed in the order of the cases in Status: i = 3 draws the lone ship and saves it as 1008.
    // The ids have gaps, so they cannot be computed from i.
    const unsigned statusIds[] = {1004, 1005, 1006, 1008, 1009, 1010, 1012};
    for (int i = 0; i < 7; ++i) ok &= Save(Status(i), dir, statusIds[i], "JPG");
    ok &= Save(Splash(false), dir, 1023, "JPG");
    ok &= Save(Splash(true), dir, 1014, "JPG");
    // These ids must match the ones CImagesMap computes for its fill_ and rotate_ keys: 1025 to
    // 1029 here, 1030 to 1045 below.
    for (int i = 0; i < 5; ++i) ok &= Save(Fill(i), dir, 1025 + i, "BMP");
    for (int i = 0; i < 16; ++i) ok &= Save(Rotate(i), dir, 1030 + i, "BMP");
    return ok ? 0 : 1;
}
