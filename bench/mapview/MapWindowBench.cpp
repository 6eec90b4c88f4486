// The star map window's costs over a generated turn (scale 5: 2,000 planets,
// about 27,000 own groups): painting the back buffer of a 1920 x 1080 window
// (a 3840 x 2160 picture in the nine tiles, on the picture worker's thread in
// the program), one hit test of a pointer move, and a search by name prefix.
// a pan that changes nothing but the offset (the window shows the old picture
// shifted, as it does until the new one is painted), one hit test of a pointer
// move, and a search by name prefix. Each figure carries the machine's load
// (the one-minute average) it was measured under.
// Goals: a full picture under 100 ms, a pan at most a tenth of that; a hit
// test well under 0.5 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>

#include "bench/reportparser/GeneratedReport.h"
#include "client/foundation/ObjectLock.h"
#include "client/mapview/MapObjectBuilder.h"
#include "client/mapview/MapPainter.h"
#include "client/mapview/ViewElemStorage.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"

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

// The one-minute load average of the machine; a loaded machine explains a slow figure.
double MachineLoad() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

class CBoxMeasurer : public ITextMeasurer {
public:
    QSizeF Measure(const std::u16string& text) override {
        return text.empty() ? QSizeF(0, 0) : QSizeF(double(text.size()) * 0.8, 1.4);
    }
};

// The sorted records of the generated turn of the scale, built once.
const S_MAPRENDERRESULT& Records(int scale) {
    static std::map<int, S_MAPRENDERRESULT> built;
    auto it = built.find(scale);
    if (it != built.end()) return it->second;
    QTemporaryDir dir;
    AUTO::CSmartPtr<CGameDBRegistry> registry;
    registry.Attach(new CGameDBRegistry(dir.path()));
    const uint16_t revision = registry->Create(u"Zorgons", 5, 0xFFFF);
    AUTO::CSmartPtr<CGameDB> db = registry->Find(S_GAMEKEY(5, revision, u"Zorgons"));
    ImportReport(*db, benchreport::MakeReport(benchreport::ShapeOfScale(scale)));
    UpdateDerivedValues(*db);
    CBoxMeasurer measurer;
    S_MAPBUILDINPUT input;
    input.measurer = &measurer;
    S_MAPRENDERRESULT result;
    S_MAPLAYOUTCONTEXT ctx;
    for (const S_COLORDEFAULT& d : g_ColorDefaults) ctx.colors[d.item.id] = d.item;
    BuildMapObjects(*db, input, result, ctx);
    SortMapObjects(result.objects);
    return built.emplace(scale, std::move(result)).first->second;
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
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        RenderMapPicture(image, view, settings, r.objects);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["objects"] = double(r.objects.size());
    state.counters["load"] = MachineLoad();
}
BENCHMARK(BM_PaintPicture)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pan that changes only the offset: the window draws the picture it has,
// shifted by the pan, into its 1920 x 1080 client (the picture is not painted
// again until the pointer rests), as the map window's paint does.
void BM_PanShiftsThePicture(benchmark::State& state) {
    EnsureApp();
    const S_MAPRENDERRESULT& r = Records(5);
    const CMapViewport painted = Viewport(r);
    QImage picture(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    RenderMapPicture(picture, painted, Settings(0), r.objects);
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
    state.counters["load"] = MachineLoad();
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

// The window takes a new render result: a copy of the records sorted into drawing order (on the window's thread).
void BM_ReplaceRecords(benchmark::State& state) {
    const S_MAPRENDERRESULT& r = Records(5);
    CViewElemStorage store;
    for (auto _ : state) store.Replace(r);
    state.counters["objects"] = double(store.Count());
}
BENCHMARK(BM_ReplaceRecords)->Unit(benchmark::kMillisecond);

void BM_SearchByNamePrefix(benchmark::State& state) {
    const S_MAPRENDERRESULT& r = Records(5);
    CViewElemStorage store;
    store.Replace(r);
    for (auto _ : state) benchmark::DoNotOptimize(store.Find(QStringLiteral("P1"), false));
}
BENCHMARK(BM_SearchByNamePrefix)->Unit(benchmark::kMicrosecond);

}  // namespace
