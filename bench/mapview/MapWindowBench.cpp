// The star map window's costs over a generated turn (scale 5: 2,000 planets,
// about 27,000 own groups): painting the back buffer of a 1920 x 1080 window
// (a 3840 x 2160 picture in the nine tiles, on the picture worker's thread in
// the program), one hit test of a pointer move, and a search by name prefix.
// Goals: a full picture under 100 ms; a hit test well under 0.5 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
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
}
BENCHMARK(BM_PaintPicture)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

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
