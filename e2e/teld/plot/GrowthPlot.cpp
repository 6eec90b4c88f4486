// teld_growth_plot <table.tsv> <picture.png>: two charts, planets and
// population of every race over the turns, from the table the automated
// player's play test writes (a header line, then turn, race, planets,
// population, ... separated by tabs).
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Reads a tab-separated table into one pair of point lists per race, then paints two line charts,
// one above the other, into a single image and saves it. The reading loop in main fills a map
// keyed by race name and tracks the highest turn; DrawChart runs once per chart on that same map
// and turn. Since the map is sorted by name, a race keeps its colour and legend row in both
// charts. A wrong argument count exits with 2, bad input or a failed save with 1.
struct Series {
    std::vector<std::pair<int, double>> planets, population;
};

void DrawChart(QPainter& p, const QRect& area, const QString& title, const std::map<QString, Series>& races,
               bool population, int lastTurn) {
    // Starting at 1 keeps the later division by top valid when every value is zero.
    double top = 1;
    for (const auto& [name, s] : races)
        for (const auto& [turn, v] : population ? s.population : s.planets) top = std::max(top, v);
    // Leaves 5% of headroom: a highest value of 40 gives a top of 42, so the grid labels for
    // planets read 0.0, 8.4, 16.8 and so on up to 42.0.
    top *= 1.05;
    // The margins hold the text: 70 on the left for value labels, 170 on the right for the legend,
    // whose names end 162 past the plot.
    const QRect plot = area.adjusted(70, 40, -170, -40);
    p.setPen(Qt::black);
    p.drawText(area.adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, title);
    p.drawRect(plot);
    for (int i = 0; i <= 5; ++i) {
        const int y = plot.bottom() - plot.height() * i / 5;
        p.setPen(QColor(220, 220, 220));
        p.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), y - 10, 64, 20), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(top * i / 5, 'f', population ? 0 : 1));
    }
    for (int t = 0; t <= lastTurn; t += 5) {
        // With turn 0 alone there is nothing to divide by, so everything sits on the left edge.
        const int x = plot.left() + (lastTurn > 0 ? plot.width() * t / lastTurn : 0);
        p.drawText(QRect(x - 20, plot.bottom() + 4, 40, 20), Qt::AlignHCenter | Qt::AlignTop, QString::number(t));
    }
    p.drawText(QRect(plot.left(), plot.bottom() + 20, plot.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("turn"));
    static const QColor colors[] = {QColor(31, 119, 180),  QColor(255, 127, 14),  QColor(44, 160, 44),
                                    QColor(214, 39, 40),   QColor(148, 103, 189), QColor(140, 86, 75),
                                    QColor(127, 127, 127), QColor(188, 189, 34),  QColor(23, 190, 207)};
    int index = 0;
    for (const auto& [name, s] : races) {
        const QColor color = colors[index % 9];
        p.setPen(QPen(color, 2));
        const auto& points = population ? s.population : s.planets;
        QPointF previous;
        // Points are joined in file order and are not sorted here, so the table must list each
        // race's turns in rising order.
        for (size_t i = 0; i < points.size(); ++i) {
            const QPointF at(plot.left() + (lastTurn > 0 ? plot.width() * double(points[i].first) / lastTurn : 0),
                             plot.bottom() - plot.height() * points[i].second / top);
            if (i > 0) p.drawLine(previous, at);
            previous = at;
        }
        const int y = plot.top() + 10 + index * 20;
        p.drawLine(plot.right() + 12, y, plot.right() + 36, y);
        p.setPen(Qt::black);
        p.drawText(QRect(plot.right() + 42, y - 10, 120, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
        ++index;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: teld_growth_plot <table.tsv> <picture.png>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::map<QString, Series> races;
    int lastTurn = 0;
    QTextStream in(&file);
    const QString header = in.readLine();
    if (!header.startsWith(QStringLiteral("turn\trace\tplanets\tpopulation"))) {
        std::fprintf(stderr, "%s is not a growth table\n", argv[1]);
        return 1;
    }
    while (!in.atEnd()) {
        const QStringList cells = in.readLine().split(u'\t');
        // Short lines, such as a blank one, are skipped, but a line with enough cells and a bad
        // number stops the program.
        if (cells.size() < 4) continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const int turn = cells[0].toInt(&ok1);
        const double planets = cells[2].toDouble(&ok2), population = cells[3].toDouble(&ok3);
        if (!ok1 || !ok2 || !ok3) {
            std::fprintf(stderr, "a line of %s does not read\n", argv[1]);
            return 1;
        }
        races[cells[1]].planets.emplace_back(turn, planets);
        races[cells[1]].population.emplace_back(turn, population);
        lastTurn = std::max(lastTurn, turn);
    }
    if (races.empty()) {
        std::fprintf(stderr, "%s holds no figures\n", argv[1]);
        return 1;
    }
    QImage image(1000, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block destroys the painter, which ends painting before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        DrawChart(p, QRect(0, 0, 1000, 450), QStringLiteral("Planets per race"), races, false, lastTurn);
        DrawChart(p, QRect(0, 450, 1000, 450), QStringLiteral("Population per race"), races, true, lastTurn);
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
