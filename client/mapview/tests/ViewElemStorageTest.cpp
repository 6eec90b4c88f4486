#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <tuple>

#include "client/mapview/ViewElemStorage.h"

namespace {
S_MAPOBJECT Planet(int page, float x, float y, const char16_t* name, const char16_t* number, int kind = MAPOBJ_PLANET) {
    S_MAPOBJECT o;
    o.kind = kind;
    o.link = S_STORAGELINK(page, 0);
    o.x = x;
    o.y = y;
    o.name = name;
    o.EditExtra().numberText = number;
    o.shapeRect = QRectF(x - 1, y - 1, 2, 2);
    o.bounds = o.shapeRect;
    return o;
}

S_MAPRENDERRESULT Result(std::vector<S_MAPOBJECT> objects, float size = 100) {
    S_MAPRENDERRESULT r;
    r.mapSize = size;
    r.objects = std::move(objects);
    r.key = S_GAMEKEY(12, 0, u"Zorgons");
    return r;
}

CMapViewport View(float size = 100, float scale = 2) {
    CMapViewport v;
    v.SetMapSize(size);
    v.SetClientSize(QSize(200, 200));
    v.Snapshot().scale = scale;
    return v;
}
// A link line from planet 5 to planet 2: a selection of planet 2 flags it.
S_MAPOBJECT LinkLineToPlanet2() {
    S_MAPOBJECT line;
    line.kind = MAPOBJ_LINK_LINE;
    line.link = S_STORAGELINK(5, 0);
    line.link2 = S_STORAGELINK(2, 0);
    line.bounds = line.shapeRect = QRectF(0, 0, 3, 3);
    return line;
}
// A map note chosen by the notes tool: a selection leaves it.
S_MAPOBJECT ChosenNote() {
    S_MAPOBJECT note = Planet(7, 5, 5, u"note", u"", MAPOBJ_NOTE);
    note.selected = 1;
    return note;
}

}  // namespace

TEST(ViewElemStorage, FindByNumberPrefixPutsTheExactNumberFirst) {
    CViewElemStorage store;
    store.Replace(Result(
        {Planet(1, 1, 1, u"Alpha", u"#120"), Planet(2, 2, 2, u"Beta", u"#12"), Planet(3, 3, 3, u"Gamma", u"#7")}));
    ASSERT_EQ(store.Find("12", false), 2);
    EXPECT_EQ(store.Hits()[0].link.page, 2);
    EXPECT_EQ(store.Hits()[1].link.page, 1);
    EXPECT_EQ(store.Find("12", true), 1);
}

TEST(ViewElemStorage, FindRulesForNamesNumbersAndEmptyTexts) {
    CViewElemStorage store;
    S_MAPOBJECT group = Planet(9, 4, 4, u"alpha", u"#1", MAPOBJ_GROUP);
    store.Replace(Result({Planet(1, 1, 1, u"Alpha", u"#1"), Planet(2, 2, 2, u"alphabet", u"#2"), group,
                          Planet(3, 3, 3, u"12street", u"#3", MAPOBJ_MOVING_PLANET)}));
    struct Case {
        const char* text;
        bool whole;
        int hits;
        int firstPage;
    };
    const Case cases[] = {{"ALPHA", false, 2, 1}, {"alpha", true, 1, 1}, {"", false, 0, -1},    {"#", false, 0, -1},
                          {"#2", false, 1, 2},    {"12", false, 1, 3},   {"Zeta", false, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(store.Find(QString::fromLatin1(c.text), c.whole), c.hits) << c.text;
        if (c.hits > 0) {
            EXPECT_EQ(store.Hits()[0].link.page, c.firstPage) << c.text;
        }
    }
}

TEST(ViewElemStorage, NextHitCyclesAndSaysWhenTheLastWasShown) {
    CViewElemStorage store;
    S_MAPHIT hit;
    EXPECT_FALSE(store.NextHit(hit));
    store.Replace(Result({Planet(1, 1, 1, u"Ab", u"#1"), Planet(2, 2, 2, u"Ac", u"#2")}));
    ASSERT_EQ(store.Find("A", false), 2);
    bool last = false;
    ASSERT_TRUE(store.NextHit(hit, &last));
    EXPECT_FALSE(last);
    const int first = hit.link.page;
    ASSERT_TRUE(store.NextHit(hit, &last));
    EXPECT_TRUE(last);
    ASSERT_TRUE(store.NextHit(hit, &last));
    EXPECT_EQ(hit.link.page, first);
}

TEST(ViewElemStorage, SelectionFlagsFollowTheSelectionOfTheRecordsTurnOnly) {
    CViewElemStorage store;
    S_MAPOBJECT line;
    line.kind = MAPOBJ_LINK_LINE;
    line.link = S_STORAGELINK(5, 0);
    line.link2 = S_STORAGELINK(2, 0);
    S_MAPOBJECT group = Planet(2, 0, 0, u"", u"", MAPOBJ_GROUP);
    store.Replace(Result({Planet(1, 1, 1, u"A", u"#1"), Planet(2, 2, 2, u"B", u"#2"), line, group}));
    EXPECT_FALSE(store.RefreshSelectionFlags(S_GAMEKEY(11, 0, u"Zorgons"), {S_STORAGELINK(2, 0)}));
    EXPECT_TRUE(store.RefreshSelectionFlags(S_GAMEKEY(12, 0, u"ZORGONS"), {S_STORAGELINK(2, 0)}));
    std::set<int> flagged;
    store.CollectFlagged(flagged);
    ASSERT_EQ(flagged.size(), 2u);  // the planet and the link line that ends there
    for (int i : flagged)
        EXPECT_TRUE(store.Record(i).kind == MAPOBJ_PLANET || store.Record(i).kind == MAPOBJ_LINK_LINE);
}

TEST(ViewElemStorage, ChangesNeverReachAVectorAPainterStillHolds) {
    CViewElemStorage store;
    store.Replace(Result({Planet(1, 1, 1, u"A", u"#1")}));
    MapRecordsPtr painting = store.Shared();
    store.RefreshSelectionFlags(S_GAMEKEY(12, 0, u"Zorgons"), {S_STORAGELINK(1, 0)});
    EXPECT_EQ((*painting)[0].selected, 0);
    EXPECT_EQ((*store.Shared())[0].selected, 1);
}

// A painter on another thread reads the records and lets them go; the window's
// thread, once it sees them held by no one else, changes them in place. Its
// writes must come after the painter's reads (ThreadSanitizer tells when not:
// the painter's last word here is a flag that orders nothing).
TEST(ViewElemStorage, AChangeInPlaceComesAfterTheReadsOfAPainterThatLetGo) {
    CViewElemStorage store;
    std::vector<S_MAPOBJECT> planets;
    for (int i = 0; i < 64; ++i) planets.push_back(Planet(i + 1, float(i), float(i), u"P", u"#1"));
    store.Replace(Result(planets));
    const void* before = store.Shared().get();
    std::atomic<bool> letGo{false};
    std::atomic<int> seen{0};
    std::thread painter([records = store.Shared(), &letGo, &seen]() mutable {
        int selected = 0;
        for (const S_MAPOBJECT& o : *records) selected += o.selected ? 1 : 0;
        seen.store(int(records->size()) + selected, std::memory_order_relaxed);
        records.reset();
        letGo.store(true, std::memory_order_relaxed);
    });
    while (!letGo.load(std::memory_order_relaxed)) std::this_thread::yield();
    store.RefreshSelectionFlags(S_GAMEKEY(12, 0, u"Zorgons"), {S_STORAGELINK(1, 0)});
    EXPECT_EQ(store.Shared().get(), before) << "no one else held the records: they change in place";
    painter.join();
    EXPECT_EQ(seen.load(), 64);
    int selected = 0;
    for (const S_MAPOBJECT& o : *store.Shared()) selected += o.selected ? 1 : 0;
    EXPECT_EQ(selected, 1);
}

// A result made with its records in drawing order (as the render thread makes
// them) leaves the store as a copy and sort on the window's thread would,
// without copying; a later change copies and leaves the result alone.
TEST(ViewElemStorage, AResultInDrawingOrderIsSharedUntilItsFirstChange) {
    const S_MAPOBJECT line = LinkLineToPlanet2();
    const S_MAPOBJECT note = ChosenNote();
    S_MAPOBJECT big = Planet(3, 3, 3, u"C", u"#3");
    big.shapeRect = QRectF(0, 0, 6, 6);
    const S_MAPRENDERRESULT plain = Result({Planet(1, 1, 1, u"A", u"#1"), Planet(2, 2, 2, u"B", u"#2"), big, line, note,
                                            Planet(9, 4, 4, u"", u"", MAPOBJ_GROUP)});
    const std::list<S_STORAGELINK> selection{S_STORAGELINK(2, 0)};

    CViewElemStorage copied;
    copied.Replace(plain);
    ASSERT_TRUE(copied.RefreshSelectionFlags(plain.key, selection));
    copied.Sort();

    S_MAPRENDERRESULT ordered = plain;
    const std::set<S_STORAGELINK> chosen(selection.begin(), selection.end());
    auto drawing = std::make_shared<std::vector<S_MAPOBJECT>>();
    CopyInDrawingOrder(plain.objects, &chosen, *drawing);
    ordered.drawing = drawing;
    CViewElemStorage shared;
    shared.Replace(ordered);
    EXPECT_EQ(shared.Shared().get(), drawing.get());
    ASSERT_TRUE(shared.RefreshSelectionFlags(plain.key, selection));
    shared.Sort();
    EXPECT_EQ(shared.Shared().get(), drawing.get()) << "nothing changed, nothing copied";

    ASSERT_EQ(shared.Count(), copied.Count());
    for (int i = 0; i < int(copied.Count()); ++i) {
        EXPECT_EQ(shared.Record(i).link, copied.Record(i).link) << i;
        EXPECT_EQ(shared.Record(i).kind, copied.Record(i).kind) << i;
        EXPECT_EQ(shared.Record(i).selected, copied.Record(i).selected) << i;
    }
    // Selected: planet 2, the link line ending there, the note.
    std::set<int> flagged;
    shared.CollectFlagged(flagged);
    EXPECT_EQ(flagged.size(), 3u);

    ASSERT_TRUE(shared.RefreshSelectionFlags(plain.key, {S_STORAGELINK(3, 0)}));
    shared.Sort();
    EXPECT_NE(shared.Shared().get(), drawing.get());
    for (const S_MAPOBJECT& o : *drawing)
        if (o.link == S_STORAGELINK(3, 0)) {
            EXPECT_EQ(o.selected, 0) << "the result's records never change";
        }
    for (size_t i = 0; i < shared.Count(); ++i)
        if (shared.Record(int(i)).link == S_STORAGELINK(3, 0)) {
            EXPECT_EQ(shared.Record(int(i)).selected, 1);
        }
    // A drawing order that does not match the records is not taken.
    S_MAPRENDERRESULT stale = plain;
    stale.drawing = std::make_shared<std::vector<S_MAPOBJECT>>();
    shared.Replace(stale);
    EXPECT_EQ(shared.Count(), plain.objects.size());
}

// The records put in drawing order where they lie come out as their copy in
// drawing order would, flags included; records of an earlier order marked
// for another selection come out as fresh ones. A result holding its records
// in drawing order alone is shared by the store.
TEST(ViewElemStorage, RecordsPutInDrawingOrderInPlaceEqualTheirCopy) {
    const S_MAPOBJECT line = LinkLineToPlanet2();
    const S_MAPOBJECT note = ChosenNote();
    std::vector<S_MAPOBJECT> records;
    for (int i = 0; i < 40; ++i) {
        S_MAPOBJECT p = Planet(i + 1, float(i), float(i), u"P", u"#");
        p.shapeRect = QRectF(0, 0, 1 + i % 7, 1 + i % 7);
        records.push_back(p);
        if (i % 9 == 0) records.push_back(line);
        if (i % 13 == 0) records.push_back(note);
        if (i % 5 == 0) records.push_back(Planet(100 + i, 4, 4, u"", u"", MAPOBJ_GROUP));
    }
    auto same = [](const std::vector<S_MAPOBJECT>& a, const std::vector<S_MAPOBJECT>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size()) << what;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].link, b[i].link) << what << " " << i;
            EXPECT_EQ(a[i].kind, b[i].kind) << what << " " << i;
            EXPECT_EQ(a[i].selected, b[i].selected) << what << " " << i;
        }
    };
    const std::set<S_STORAGELINK> chosen{S_STORAGELINK(2, 0), S_STORAGELINK(17, 0)};
    std::vector<S_MAPOBJECT> copied;
    CopyInDrawingOrder(records, &chosen, copied);
    std::vector<S_MAPOBJECT> placed = records;
    PutInDrawingOrder(placed, &chosen);
    same(placed, copied, "with a selection");

    // The records of that order, again without a selection of their turn:
    // the same records with the same flags as fresh ones (records of equal
    // rank may come in another order).
    std::vector<S_MAPOBJECT> fresh;
    CopyInDrawingOrder(records, nullptr, fresh);
    PutInDrawingOrder(placed, nullptr);
    EXPECT_TRUE(std::is_sorted(placed.begin(), placed.end(), MapObjectComesBefore));
    auto marks = [](const std::vector<S_MAPOBJECT>& v) {
        std::multiset<std::tuple<S_STORAGELINK, int32_t, uint8_t>> out;
        for (const S_MAPOBJECT& o : v) out.insert({o.link, o.kind, o.selected});
        return out;
    };
    EXPECT_TRUE(marks(placed) == marks(fresh));

    S_MAPRENDERRESULT result;
    result.key = S_GAMEKEY(3, 0, u"Zorgons");
    result.mapSize = 100;
    auto drawing = std::make_shared<const std::vector<S_MAPOBJECT>>(std::move(placed));
    result.drawing = drawing;
    CViewElemStorage store;
    store.Replace(result);
    EXPECT_EQ(store.Shared().get(), drawing.get());
    EXPECT_EQ(store.Count(), fresh.size());
}

// The copy in drawing order reuses the storage it is given, which still holds
// the records of an earlier result - more of them, fewer, or other ones with
// longer names and more points: what it holds afterwards is exactly the copy
// fresh storage gets, over enough records to be shared out among threads.
TEST(ViewElemStorage, ACopyInDrawingOrderOverOldRecordsEqualsAFreshOne) {
    auto records = [](size_t count, int seed) {
        std::vector<S_MAPOBJECT> out;
        for (size_t i = 0; i < count; ++i) {
            const int k = int(i) * 7 + seed;
            S_MAPOBJECT o = Planet(k % 97 + 1, float(k % 50), float(k % 31), u"", u"",
                                   k % 3 == 0   ? MAPOBJ_PLANET
                                   : k % 3 == 1 ? MAPOBJ_GROUP
                                                : MAPOBJ_LINK_LINE);
            o.name = std::u16string(size_t(k % 23), char16_t(u'a' + k % 26));
            o.tipText = QString::number(k);
            o.shapeRect = QRectF(0, 0, double(k % 11), 1);
            o.points.assign(size_t(k % 4), QPointF(k, seed));
            o.selected = uint8_t(k % 2);
            out.push_back(o);
        }
        return out;
    };
    const std::vector<S_MAPOBJECT> source = records(5000, 1);
    const std::set<S_STORAGELINK> chosen{S_STORAGELINK(3, 0), S_STORAGELINK(40, 0)};
    for (const std::set<S_STORAGELINK>* selection : {static_cast<const std::set<S_STORAGELINK>*>(nullptr), &chosen}) {
        std::vector<S_MAPOBJECT> fresh;
        CopyInDrawingOrder(source, selection, fresh);
        ASSERT_EQ(fresh.size(), source.size());
        for (const size_t held : {size_t(0), size_t(12), size_t(5000), size_t(9000)}) {
            std::vector<S_MAPOBJECT> reused = records(held, 5);
            CopyInDrawingOrder(source, selection, reused);
            ASSERT_EQ(reused.size(), fresh.size()) << held;
            for (size_t i = 0; i < fresh.size(); ++i) {
                const S_MAPOBJECT &a = reused[i], &b = fresh[i];
                ASSERT_TRUE(a.link == b.link && a.kind == b.kind && a.name == b.name && a.tipText == b.tipText &&
                            a.points == b.points && a.shapeRect == b.shapeRect && a.selected == b.selected)
                    << "held " << held << ", place " << i;
            }
        }
        for (size_t i = 1; i < fresh.size(); ++i) ASSERT_FALSE(MapObjectComesBefore(fresh[i], fresh[i - 1])) << i;
    }
}

TEST(ViewElemStorage, HitTestFindsTheNearestWithoutALimitAndNearWithOne) {
    CViewElemStorage store;
    store.Replace(Result({Planet(1, 10, 10, u"A", u"#1"), Planet(2, 60, 60, u"B", u"#2")}));
    CMapViewport v = View();
    // The client point of map (90, 90): across the seam, nearer to A at (10, 10).
    const QPoint far = v.MapToScreen(QPointF(90, 90));
    S_HITRESULT hit = store.HitTest(v, far, false);
    ASSERT_TRUE(hit.Found());
    EXPECT_EQ(store.Record(hit.index).link.page, 1);
    EXPECT_FALSE(store.HitTestNear(v, far, false).Found());
    const QPoint near = v.MapToScreen(QPointF(61.5, 60));
    EXPECT_TRUE(store.HitTestNear(v, near, false).Found());
}

TEST(ViewElemStorage, EqualDistancesGoToTheEarlierRecordAndTargetsMustBeStrictlyNearer) {
    CViewElemStorage store;
    S_MAPOBJECT a = Planet(1, 40, 50, u"A", u"#1");
    S_MAPOBJECT b = Planet(2, 60, 50, u"B", u"#2");
    store.Replace(Result({a, b}));
    CMapViewport v = View();
    const S_HITRESULT tie = store.HitTest(v, v.MapToScreen(QPointF(50, 50)), false);
    ASSERT_TRUE(tie.Found());
    EXPECT_EQ(tie.index, 0);  // the first in drawing order

    S_MAPOBJECT moving = Planet(3, 20, 20, u"M", u"#3", MAPOBJ_MOVING_PLANET);
    moving.targetX = 30;
    moving.targetY = 20;
    store.Replace(Result({moving}));
    S_HITRESULT onTarget = store.HitTest(v, v.MapToScreen(QPointF(31, 20)), false);
    ASSERT_TRUE(onTarget.Found());
    // The record's own position became the best first, so it is returned for it.
    EXPECT_FALSE(onTarget.onTarget);
    // A group is drawn after the planet, so it is walked first: at 2 units it beats
    // M's own position (11 units), and M's target (1 unit) is strictly nearer still.
    S_MAPOBJECT other = Planet(4, 33, 20, u"G", u"", MAPOBJ_GROUP);
    store.Replace(Result({moving, other}));
    onTarget = store.HitTest(v, v.MapToScreen(QPointF(31, 20)), false);
    ASSERT_TRUE(onTarget.Found());
    EXPECT_TRUE(onTarget.onTarget);
    EXPECT_EQ(store.Record(onTarget.index).link.page, 3);
}

TEST(ViewElemStorage, NotesAreHitInsideTheirShapeExceptTheRightAndBottomEdges) {
    CViewElemStorage store;
    S_MAPOBJECT note;
    note.kind = MAPOBJ_NOTE;
    note.shapeRect = QRectF(10, 10, 10, 10);
    note.bounds = note.shapeRect;
    store.Replace(Result({note}));
    CMapViewport v = View(100, 1);
    v.SetClientSize(QSize(100, 100));
    EXPECT_TRUE(store.HitTest(v, v.MapToScreen(QPointF(10, 10)), true).Found());
    EXPECT_FALSE(store.HitTest(v, v.MapToScreen(QPointF(20, 15)), true).Found());
    EXPECT_FALSE(store.HitTest(v, v.MapToScreen(QPointF(15, 20)), true).Found());
    EXPECT_FALSE(store.HitTest(v, v.MapToScreen(QPointF(15, 15)), false).Found());  // notes are not objects
}

TEST(ViewElemStorage, MapOfSizeZeroFindsOnlyARecordExactlyUnderThePointer) {
    CViewElemStorage store;
    store.Replace(Result({Planet(1, 0, 0, u"A", u"#1"), Planet(2, 5, 5, u"B", u"#2")}, 0));
    CMapViewport v = View(0, 1);
    v.SetClientSize(QSize(100, 100));
    const S_HITRESULT hit = store.HitTest(v, QPointF(50, 50), false);
    ASSERT_TRUE(hit.Found());
    EXPECT_EQ(store.Record(hit.index).link.page, 1);
    EXPECT_FALSE(store.HitTest(v, QPointF(60, 60), false).Found());
}

TEST(ViewElemStorage, BandOverAPlanetAtTheSeamNamesItOncePerTileAndEmptyBandsNothing) {
    CViewElemStorage store;
    S_MAPOBJECT p = Planet(1, 0.5f, 50, u"Seam", u"#1");
    p.bounds = QRectF(-1, 49, 3, 2);  // reaches over the left edge
    store.Replace(Result({p}));
    CMapViewport v = View(100, 2);
    v.Snapshot().x = 50;  // the seam runs through the client centre
    const std::vector<S_STORAGELINK> links = store.PlanetsInBand(v, QRectF(0, 0, 200, 200));
    ASSERT_FALSE(links.empty());
    for (const S_STORAGELINK& l : links) EXPECT_EQ(l.page, 1);
    EXPECT_TRUE(store.PlanetsInBand(v, QRectF(100, 100, 0, 50)).empty());
}
