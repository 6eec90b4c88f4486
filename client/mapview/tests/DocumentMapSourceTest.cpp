// The render thread over a real game document: the turn on show, its
// selection and its race colours come from the document.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <map>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/mapview/DocumentMapSource.h"
#include "client/mapview/MapRenderer.h"
#include "client/script/TableCatalog.h"
#include "testsupport/Wait.h"

namespace {

// Each test gets a fresh document holding the sample turn, with the selection already set to that
// turn's key.
class DocumentMapSource : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void SetUp() override {
        host.m_NewGameAnswer = S_NEWGAME{0, u"Map", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        // The turn number given here must match the one in key, or the lookups by key would not
        // find the sample turn.
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        doc->Selection().SetKey(key);
    }
    // The document was built on host, so it goes first, while host and its directory still exist.
    void TearDown() override { doc.reset(); }

    const S_GAMEKEY key{12, 0, u"Zorgons"};
    QTemporaryDir dir;
    // Takes its path from dir, so dir must stay declared above it.
    CFakeHost host{dir.path()};
    std::unique_ptr<CZELKDoc> doc;
};

TEST_F(DocumentMapSource, TheTurnAndSelectionOnShowComeFromTheDocument) {
    CDocumentMapSource source(*doc);
    EXPECT_TRUE(source.GetCurrentGameKey() == key);
    ASSERT_TRUE(source.GetRegistry());
    S_STORAGELINK krell;
    {
        // The document's own threads read the same database: its lock first.
        AUTO::CSmartPtr<CGameDB> db = source.GetRegistry()->Find(key);
        ASSERT_TRUE(db);
        // Held only for this block: the link is copied out to krell, and the lock is released
        // before the selection is changed.
        CObjectLock<CGameDB> lock(db.Get());
        krell = db->FindPlanetByNumber(7);
    }
    ASSERT_FALSE(krell.IsNone());
    ASSERT_TRUE(doc->Selection().SelectOne(krell, key));
    std::list<S_STORAGELINK> selection;
    EXPECT_TRUE(source.GetSelection(selection) == key);
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection.front(), krell);

    S_RACECOLORS colors;
    // The two colours differ in every channel, so a swap of friendly and hostile would show.
    colors.colors[0] = RGB(1, 2, 3);
    colors.colors[1] = RGB(4, 5, 6);
    doc->Descriptions().SetColors(u"Krell", colors);
    COLORREF friendly = 0, hostile = 0;
    ASSERT_TRUE(source.GetRaceColors(u"Krell", friendly, hostile));
    EXPECT_EQ(friendly, RGB(1, 2, 3));
    EXPECT_EQ(hostile, RGB(4, 5, 6));
}

TEST_F(DocumentMapSource, ARendererDrawsTheDocumentsTurn) {
    // The result arrives through a Qt signal while the test waits, so without an application
    // object the test is skipped rather than failed.
    if (!QCoreApplication::instance()) GTEST_SKIP() << "needs the test program's application object";
    CDocumentMapSource source(*doc);
    CMapRenderer renderer(catalog, source);  // at the program's low priority
    QObject receiver;
    MapRenderResultPtr result;
    // An emission from another thread is queued to receiver's thread, so result is then written on
    // the thread that waits for it.
    QObject::connect(&renderer, &CMapRenderer::resultReady, &receiver, [&](MapRenderResultPtr r) { result = r; });
    renderer.RequestRebuild();
    ASSERT_TRUE(WaitUntil([&] { return bool(result); }));
    EXPECT_TRUE(result->key == key);
    EXPECT_FLOAT_EQ(result->mapSize, 200.0f);
    size_t planets = 0;
    // Planets can come out under either kind, so both count towards the expected total.
    for (const S_MAPOBJECT& o : *result->drawing)
        planets += o.kind == MAPOBJ_PLANET || o.kind == MAPOBJ_LISTED_PLANET ? 1 : 0;
    EXPECT_EQ(planets, 12u);
}

TEST_F(DocumentMapSource, TheDocumentsScaleSizesThePlanets) {
    if (!QCoreApplication::instance()) GTEST_SKIP() << "needs the test program's application object";
    CDocumentMapSource source(*doc);
    EXPECT_FLOAT_EQ(source.GetMapScale(), 1.0f);
    // The planets' radii by number, as a rebuild lays them out.
    auto radii = [&] {
        // A new renderer for each call, so the second set of radii cannot be left over from the
        // first.
        CMapRenderer renderer(catalog, source);
        QObject receiver;
        MapRenderResultPtr result;
        QObject::connect(&renderer, &CMapRenderer::resultReady, &receiver, [&](MapRenderResultPtr r) { result = r; });
        renderer.RequestRebuild();
        std::map<int32_t, float> out;
        // A timeout gives an empty map, which the caller's checks on emptiness and size turn into
        // a failure.
        if (!WaitUntil([&] { return bool(result); })) return out;
        for (const S_MAPOBJECT& o : *result->drawing)
            if (o.kind == MAPOBJ_PLANET) out[o.number] = std::abs(float(o.shapeRect.width())) / 2;
        return out;
    };
    // Must be taken before the scale is lowered, as it serves as the baseline at scale 1.
    const std::map<int32_t, float> plain = radii();
    ASSERT_FALSE(plain.empty());
    // An import of a crowded map lowers the scale; a larger figure later does not raise it again.
    doc->Data().LowerPlanetScale(0.25f);
    doc->Data().LowerPlanetScale(0.75f);
    EXPECT_FLOAT_EQ(source.GetMapScale(), 0.25f);
    const std::map<int32_t, float> crowded = radii();
    // Equal sizes are checked first because at() below throws for a number that is absent. A
    // planet of radius 8 should now measure 2.
    ASSERT_EQ(crowded.size(), plain.size());
    for (const auto& [number, radius] : plain) EXPECT_NEAR(crowded.at(number), radius * 0.25f, 1e-4f) << number;
}

}  // namespace
