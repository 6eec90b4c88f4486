// The star map window's costs over a generated turn (scale 5: 2,000 planets,
// about 27,000 own groups, 42,717 records): painting the back buffer of a
// 1920 x 1080 window (a 3840 x 2160 picture in the nine tiles, on the picture
// worker's thread in the program), the whole way from the turn's file to that
// picture (build, drawing order, a new picture made as the picture worker
// makes it while the window keeps the last one, paint), a pan that changes nothing but the
// offset (the window shows the old picture shifted, as it does until the new
// one is painted), taking a new render result on the window's thread, one hit
// test of a pointer move, and a search by name prefix. Each figure carries the
// machine's load (the one-minute average) it was measured under, and the
// process's processor time per pass (cpu_ms: the picture is painted by
// several threads at once, so it may exceed the time the pass took).
// Goals: build and picture together under 50 ms at quality 0 and under 80 ms
// at quality 2, and no more time per record for twice and four times as many
// planets and groups (each stated against its goal as the program ends), a
// pan at most a tenth of a picture and under 10 ms; a hit test well under 0.5 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "bench/support/BenchSupport.h"
#include "bench/support/ImportedTurn.h"
#include "client/foundation/ObjectLock.h"
#include "client/mapview/MapObjectBuilder.h"
#include "client/mapview/MapPainter.h"
#include "client/mapview/ViewElemStorage.h"
#include "testsupport/GeneratedReport.h"

namespace {

// The application lives until the process ends: destroying it among the static
// objects at exit would pull the font system away under them.
void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "mapview_window_bench";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Processor time of the whole process, every thread, in milliseconds.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A fingerprint of the picture's pixels, shown as the figure's label: a
// change that is meant to paint the same picture must keep it.
std::string PictureFingerprint(const QImage& image) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) h = (h ^ row[x]) * 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "picture %016llx", static_cast<unsigned long long>(h));
    return text;
}

// With MAPVIEW_BENCH_PICTURES set to a folder, each figure's last picture is
// saved there under the figure's name: two builds' pictures can then be
// compared pixel by pixel where a fingerprint only tells that they differ.
void SavePicture(const QImage& image, const std::string& figure) {
    const QByteArray folder = qgetenv("MAPVIEW_BENCH_PICTURES");
    if (folder.isEmpty()) return;
    image.save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromStdString(figure) + QStringLiteral(".png"));
}

class CBoxMeasurer : public ITextMeasurer {
public:
    QSizeF Measure(const std::u16string& text) override {
        return text.empty() ? QSizeF(0, 0) : QSizeF(double(text.size()) * 0.8, 1.4);
    }
};

// The imported turn of the scale, kept for the whole run.
CGameDB& Turn(int scale) {
    static std::map<int, std::unique_ptr<benchsupport::CImportedTurn>> turns;
    auto& turn = turns[scale];
    if (!turn) turn = std::make_unique<benchsupport::CImportedTurn>(benchreport::ShapeOfScale(scale), 5);
    return turn->Db();
}

S_MAPBUILDINPUT BuildInput(ITextMeasurer& measurer) {
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    for (const S_COLORDEFAULT& d : g_ColorDefaults) input.colors[d.item.id] = d.item;
    return input;
}

// The records of the generated turn of the scale as the renderer hands them
// over: in the order of building, and in drawing order beside them. Built once.
const S_MAPRENDERRESULT& Records(int scale) {
    static std::map<int, S_MAPRENDERRESULT> built;
    auto it = built.find(scale);
    if (it != built.end()) return it->second;
    CBoxMeasurer measurer;
    S_MAPRENDERRESULT result;
    S_MAPLAYOUTCONTEXT ctx;
    BuildMapObjects(Turn(scale), BuildInput(measurer), result, ctx);
    auto drawing = std::make_shared<std::vector<S_MAPOBJECT>>();
    CopyInDrawingOrder(result.objects, nullptr, *drawing);
    result.drawing = drawing;
    return built.emplace(scale, std::move(result)).first->second;
}

// The build and picture's median time per 1,000 records of the usual turn, by quality.
std::map<int, double>& UsualPerThousand() {
    static std::map<int, double> figures;
    return figures;
}

S_MAPPAINTSETTINGS Settings(int quality) {
    S_MAPPAINTSETTINGS s;
    s.quality = quality;
    for (const S_COLORDEFAULT& d : g_ColorDefaults) s.colors[d.item.id] = d.item;
    s.flags = {0xCF, 0x62, 0x12};  // routes, groups, grid, labels, hypocentres
    return s;
}

CMapViewport Viewport(const S_MAPRENDERRESULT& r) {
    CMapViewport view;
    view.SetMapSize(r.mapSize);
    view.SetClientSize(QSize(1920, 1080));
    view.ZoomToFit();
    return view;
}

// arg 0: quality (0 plain, 2 gradients and smoothing).
void BM_PaintPicture(benchmark::State& state) {
    EnsureApp();
    const S_MAPRENDERRESULT& r = Records(5);
    const CMapViewport view = Viewport(r);
    const S_MAPPAINTSETTINGS settings = Settings(int(state.range(0)));
    QImage image = NewMapPicture(QSize(3840, 2160));
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        RenderMapPicture(image, view, settings, *r.drawing);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["cpu_ms"] = (ProcessCpuMs() - cpu) / double(state.iterations());
    state.SetLabel(PictureFingerprint(image));
    SavePicture(image, "paint_q" + std::to_string(state.range(0)));
    state.counters["objects"] = double(r.objects.size());
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_PaintPicture)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole way of a new picture: the records built from the turn's file, put
// into drawing order with the selection (the render thread), and the 4K
// picture painted (the picture worker). arg 0: quality; arg 1: the turn's
// size, times the usual one (twice and four times as many planets and groups
// on the same map), with the time per 1,000 records beside each: a way that
// grows faster than the turn shows there, and its growth from the usual turn
// to four times it is stated against its goal as well. The medians of the
// three steps stand beside it (build_ms, order_ms, picture_ms).
void BM_BuildAndPaintPicture(benchmark::State& state) {
    EnsureApp();
    const int quality = int(state.range(0));
    const int times = int(state.range(1));
    CGameDB& db = Turn(5 * times);
    const S_MAPRENDERRESULT& shape = Records(5 * times);
    const CMapViewport view = Viewport(shape);
    const S_MAPPAINTSETTINGS settings = Settings(quality);
    CBoxMeasurer measurer;
    const S_MAPBUILDINPUT input = BuildInput(measurer);
    const std::set<S_STORAGELINK> chosen;
    // The window keeps the picture it shows while the next one is painted
    // into a new picture, made as the picture worker makes it.
    QImage shown, image;
    // The renderer builds into the storage of its previous results.
    S_MAPRENDERRESULT result;
    std::vector<S_MAPOBJECT> drawing;
    // One pass first, untimed: the renderer's storage is then as large as
    // the turn needs, as it is in the program after its first picture.
    {
        S_MAPLAYOUTCONTEXT ctx;
        BuildMapObjects(db, input, result, ctx);
        CopyInDrawingOrder(result.objects, &chosen, drawing);
        shown = NewMapPicture(QSize(3840, 2160));
        RenderMapPicture(shown, view, settings, drawing);
    }
    const double cpu = ProcessCpuMs();
    // The pass's time, and that of its three steps: where a pass's time goes shows beside it.
    std::vector<double> ms, buildMs, orderMs, pictureMs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        S_MAPLAYOUTCONTEXT ctx;
        BuildMapObjects(db, input, result, ctx);
        const auto built = std::chrono::steady_clock::now();
        CopyInDrawingOrder(result.objects, &chosen, drawing);
        const auto ordered = std::chrono::steady_clock::now();
        image = NewMapPicture(QSize(3840, 2160));
        RenderMapPicture(image, view, settings, drawing);
        benchmark::DoNotOptimize(image.constBits());
        shown = image;
        const auto painted = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(painted - start).count());
        buildMs.push_back(std::chrono::duration<double, std::milli>(built - start).count());
        orderMs.push_back(std::chrono::duration<double, std::milli>(ordered - built).count());
        pictureMs.push_back(std::chrono::duration<double, std::milli>(painted - ordered).count());
    }
    const double median = benchsupport::Median(ms);
    const double perThousand = median * 1000.0 / double(std::max<size_t>(drawing.size(), 1));
    const std::string what = "map build and 4K picture, quality " + std::to_string(quality);
    if (times == 1) {
        benchsupport::NoteGoal(what + ", median", median, "ms", false, quality == 0 ? 50.0 : 80.0);
        UsualPerThousand()[quality] = perThousand;
    } else if (times == 4 && UsualPerThousand().count(quality)) {
        // The picture's fill is the same at every size, so a way in line with
        // the turn's size takes at most as long per record at four times it.
        benchsupport::NoteGoal(what + ", time per record at 4x the turn over that at 1x",
                               perThousand / UsualPerThousand()[quality], "x", false, 1.25);
    }
    state.counters["cpu_ms"] = (ProcessCpuMs() - cpu) / double(state.iterations());
    state.counters["median_ms"] = median;
    state.counters["build_ms"] = benchsupport::Median(buildMs);
    state.counters["order_ms"] = benchsupport::Median(orderMs);
    state.counters["picture_ms"] = benchsupport::Median(pictureMs);
    state.counters["ms_per_1000_records"] = perThousand;
    state.SetLabel(PictureFingerprint(image));
    SavePicture(image, "build_and_paint_q" + std::to_string(quality) + "_x" + std::to_string(times));
    state.counters["objects"] = double(drawing.size());
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_BuildAndPaintPicture)
    ->Args({0, 1})
    ->Args({2, 1})
    ->Args({0, 2})
    ->Args({2, 2})
    ->Args({0, 4})
    ->Args({2, 4})
    ->MinTime(3.0)  // several passes even of the largest turn: its growth is a ratio of medians
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A pan that changes only the offset: the window draws the picture it has,
// shifted by the pan, into its 1920 x 1080 client (the picture is not painted
// again until the pointer rests), as the map window's paint does.
void BM_PanShiftsThePicture(benchmark::State& state) {
    EnsureApp();
    const S_MAPRENDERRESULT& r = Records(5);
    const CMapViewport painted = Viewport(r);
    QImage picture(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    RenderMapPicture(picture, painted, Settings(0), *r.drawing);
    QImage window(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    CMapViewport view = painted;
    int step = 0;
    for (auto _ : state) {
        view.PanByPixels(step % 2 ? -37 : 37, step % 2 ? 21 : -21);
        ++step;
        QPainter p(&window);
        const double size = view.MapSize(), s = view.Snapshot().scale;
        auto nearest = [size](double d) {
            d = std::fmod(d, size);
            return d > size / 2 ? d - size : (d < -size / 2 ? d + size : d);
        };
        const QPointF c = view.ClientCentre(), cp = painted.ClientCentre();
        const double dx = nearest(view.Snapshot().x - painted.Snapshot().x) * s;
        const double dy = nearest(view.Snapshot().y - painted.Snapshot().y) * s;
        p.fillRect(window.rect(), Qt::black);
        p.setTransform(QTransform(1, 0, 0, 1, c.x() - 2 * cp.x() + dx, c.y() - 2 * cp.y() + dy));
        p.drawImage(QPointF(0, 0), picture);
        benchmark::DoNotOptimize(window.constBits());
    }
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_PanShiftsThePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HitTestOfAPointerMove(benchmark::State& state) {
    const S_MAPRENDERRESULT& r = Records(5);
    CViewElemStorage store;
    store.Replace(r);
    const CMapViewport view = Viewport(r);
    int x = 0;
    for (auto _ : state) {
        x = (x + 37) % 1900;
        benchmark::DoNotOptimize(store.HitTestNear(view, QPointF(x, 500), false));
    }
    state.counters["objects"] = double(store.Count());
}
BENCHMARK(BM_HitTestOfAPointerMove)->Unit(benchmark::kMicrosecond);

// The window takes a new render result on its own thread (its store's
// Replace, then the selection's flags and the drawing order refreshed), with
// one planet selected. arg 0: the result brings its drawing order (as the
// renderer's do) or not (the store copies and sorts the records itself).
void BM_TakeARenderResult(benchmark::State& state) {
    S_MAPRENDERRESULT r = Records(5);
    std::list<S_STORAGELINK> selection;
    for (const S_MAPOBJECT& o : r.objects)
        if (o.kind == MAPOBJ_PLANET) {
            selection.push_back(o.link);
            break;
        }
    const std::set<S_STORAGELINK> chosen(selection.begin(), selection.end());
    if (state.range(0)) {
        auto drawing = std::make_shared<std::vector<S_MAPOBJECT>>();
        CopyInDrawingOrder(r.objects, &chosen, *drawing);
        r.drawing = drawing;
    } else {
        r.drawing.reset();
    }
    CViewElemStorage store;
    for (auto _ : state) {
        store.Replace(r);
        if (store.RefreshSelectionFlags(r.key, selection)) store.Sort();
    }
    state.counters["objects"] = double(store.Count());
    state.counters["load"] = benchsupport::MachineLoad();
}
BENCHMARK(BM_TakeARenderResult)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SearchByNamePrefix(benchmark::State& state) {
    const S_MAPRENDERRESULT& r = Records(5);
    CViewElemStorage store;
    store.Replace(r);
    for (auto _ : state) benchmark::DoNotOptimize(store.Find(QStringLiteral("P1"), false));
}
BENCHMARK(BM_SearchByNamePrefix)->Unit(benchmark::kMicrosecond);

}  // namespace
