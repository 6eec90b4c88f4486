// The turn database file: format, pages, growth, directory, texts, newer
// copies, revert, emptying, and damaged files.
#include <sys/resource.h>

#include <QFileInfo>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "TestGame.h"
#include "client/foundation/Log.h"
#include "client/turndata/GameDBPairLock.h"
#include "client/turndata/GameDBPrivatePages.h"

namespace {

S_STORAGELINK AddHeader(CGameDBView& view, uint16_t version = 1, const char* signature = "BDKZ") {
    S_GAMEDBHEADER h;
    h.version = version;
    std::memcpy(h.signature, signature, 4);
    return view.AppendPlain(RK_HEADER, view.FirstPage(RK_HEADER, kKeyReport), &h);
}

// A race with a group chain of n groups, and a planet chain of m planets.
struct S_SMALLREPORT {
    S_STORAGELINK race;
    std::vector<S_STORAGELINK> groups, planets;
};

S_SMALLREPORT AddReport(CGameDBView& view, int groups, int planets) {
    S_SMALLREPORT out;
    AddHeader(view);
    S_RACESTATE race;
    race.name = view.WriteString(u"Alpha", kKeyReport);
    race.groups = view.NewPage(RK_GROUP, kKeyReport);
    out.race = view.AppendPlain(RK_RACE, view.FirstPage(RK_RACE, kKeyReport), &race);
    const S_STORAGELINK groupChain = race.groups;
    for (int i = 0; i < groups; ++i) {
        S_GROUPTECHSTATE g;
        g.number = i;
        g.ships = i + 1;
        g.owner = out.race;
        out.groups.push_back(view.AppendPlain(RK_GROUP, groupChain, &g));
    }
    for (int i = 0; i < planets; ++i) {
        S_PLANETSTATE p;
        p.number = i + 1;
        p.x = float(i);
        p.name = view.WriteString(u"P" + std::u16string(1, char16_t(u'A' + i % 26)), kKeyReport);
        out.planets.push_back(view.AppendPlain(RK_PLANET, view.FirstPage(RK_PLANET, kKeyReport), &p));
    }
    return out;
}

// The game's file holding a report of this size, closed: the file as a
// finished import leaves it.
void CloseWithReport(CTestGame& game, int groups, int planets) {
    {
        CObjectLock lock(game.db.Get());
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        AddReport(view, groups, planets);
    }
    game.db->Close();
}

TEST(GameDBFile, NewFileHasFiveFreePagesAndItsFirstChainTakesPageOne) {
    CTestGame game;
    EXPECT_EQ(game.FileSize(), 12288);
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    ASSERT_TRUE(view);
    const S_PAGEHEADER* dir = view.Page(0);
    EXPECT_EQ(dir->ownerDirPage, -1);
    EXPECT_EQ(dir->kind, RK_DIRECTORY);
    EXPECT_EQ(dir->count, 5);
    EXPECT_EQ(dir->recordSize, 12);
    EXPECT_EQ(dir->next, -1);
    for (uint16_t i = 0; i < 5; ++i) {
        const S_DIRENTRY* e = view.DirEntryAt(S_STORAGELINK(0, i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, RK_FREE);
        EXPECT_EQ(e->page, i + 1);
        EXPECT_EQ(e->key, 0);
        const S_PAGEHEADER* p = view.Page(i + 1);
        EXPECT_EQ(p->ownerDirPage, 0);
        EXPECT_EQ(p->ownerSlot, i);
        EXPECT_EQ(p->kind, RK_FREE);
        EXPECT_EQ(p->recordSize, 1);
        EXPECT_EQ(p->next, -1);
    }
    EXPECT_TRUE(view.FindDirEntry(kKeyReport, RK_PLANET).IsNone());
    const S_STORAGELINK first = view.FirstPage(RK_PLANET, kKeyReport);
    EXPECT_EQ(view.EntryPage(first), 1);
    EXPECT_EQ(view.Page(1)->kind, RK_PLANET);
    EXPECT_EQ(view.Page(1)->count, 0);
    EXPECT_EQ(view.Page(1)->recordSize, 135);
    EXPECT_EQ(view.FirstPage(RK_PLANET, kKeyReport), first) << "found again, not made twice";
}

TEST(GameDBFile, SixthPageGrowsTheFileByFivePages) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const int32_t kinds[] = {RK_PLANET, RK_RACE, RK_BATTLE, RK_HEADER, RK_TEAM};
    for (int32_t k : kinds) view.NewPage(k, kKeyReport);
    EXPECT_EQ(view.MappedSize(), 12288u);
    const S_STORAGELINK sixth = view.NewPage(RK_BOMBING, kKeyReport);
    EXPECT_EQ(view.EntryPage(sixth), 6);
    EXPECT_EQ(view.MappedSize(), 22528u);
    EXPECT_EQ(game.db->GetSize(), 22528u);
    for (int32_t page = 7; page <= 10; ++page) {
        const S_STORAGELINK e = view.EntryOfPage(page);
        ASSERT_FALSE(e.IsNone()) << page;
        EXPECT_EQ(view.DirEntryAt(e)->kind, RK_FREE);
        EXPECT_EQ(view.Page(page)->kind, RK_FREE);
    }
    EXPECT_EQ(view.Page(0)->count, 10);
    // While the view lives the file may reach further ahead; closed, it ends at its last registered page.
    view.Close();
    EXPECT_EQ(game.FileSize(), 22528);
}

TEST(GameDBFile, DirectoryRollsOverAt169EntriesAsTheGrowthAlgorithmSays) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    for (int i = 0; i < 32; ++i) view.Grow();
    EXPECT_EQ(view.Page(0)->count, 165);
    EXPECT_EQ(view.Page(0)->next, -1);
    // Pages 166-169 fill page 0 to 169 entries; page 170 becomes the next directory page.
    view.Grow();
    EXPECT_EQ(view.Page(0)->count, 169);
    EXPECT_EQ(view.Page(0)->next, 170);
    const S_PAGEHEADER* dir2 = view.Page(170);
    EXPECT_EQ(dir2->kind, RK_DIRECTORY);
    EXPECT_EQ(dir2->ownerDirPage, -1);
    EXPECT_EQ(dir2->recordSize, 12);
    EXPECT_EQ(dir2->count, 0);
    EXPECT_EQ(view.EntryOfPage(169), S_STORAGELINK(0, 168));
    view.Grow();
    EXPECT_EQ(view.Page(170)->count, 5);
    EXPECT_EQ(view.EntryOfPage(171), S_STORAGELINK(170, 0));
    EXPECT_EQ(view.EntryOfPage(175), S_STORAGELINK(170, 4));
    EXPECT_EQ(view.MappedSize(), 176u * 2048);
    // Free pages are still taken in directory order, across both directory pages.
    for (int32_t page = 1; page <= 169; ++page) ASSERT_EQ(view.EntryPage(view.NewPage(RK_PLANET, kKeyReport)), page);
    EXPECT_EQ(view.EntryPage(view.NewPage(RK_PLANET, kKeyReport)), 171);
    view.Close();
    EXPECT_EQ(game.FileSize(), 176 * 2048);
}

TEST(GameDBFile, TextsAreCutIntoChunksOfTwelveUnits) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const struct {
        std::u16string text;
        int chunks;
    } cases[] = {
        {u"", 0},
        {u"A", 1},
        {u"123456789012", 1},
        {u"1234567890123", 2},
        {std::u16string(25, u'x'), 3},
        {u"Земля-Ζ\U0001F600", 1},
    };
    for (const auto& c : cases) {
        const uint16_t before = view.UsedSlots(view.PageOfEntry(view.FirstPage(RK_STRING, kKeyReport)));
        const S_STORAGELINK link = view.WriteString(c.text, kKeyReport);
        EXPECT_EQ(link.IsNone(), c.text.empty());
        EXPECT_EQ(view.ReadString(link), c.text);
        const uint16_t after = view.UsedSlots(view.PageOfEntry(view.FirstPage(RK_STRING, kKeyReport)));
        EXPECT_EQ(after - before, c.chunks) << c.text.size();
    }
    const S_STORAGELINK thirteen = view.WriteString(u"1234567890123", kKeyReport);
    const auto* chunk = view.RecordAt<RK_STRING>(thirteen);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->count, 12);
    const auto* second = view.RecordAt<RK_STRING>(chunk->next);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->count, 1);
    EXPECT_TRUE(second->next.IsNone());
    EXPECT_TRUE(view.ReadString(S_STORAGELINK()).empty());
}

TEST(GameDBFile, SixtySixthChunkGoesToTheNextPageOfTheChain) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    std::vector<S_STORAGELINK> links;
    for (int i = 0; i < 66; ++i)
        links.push_back(view.WriteString(u"n" + std::u16string(1, char16_t(u'0' + i % 10)), kKeyOrders));
    EXPECT_EQ(links[64].page, links[0].page);
    EXPECT_EQ(links[64].slot, 64);
    EXPECT_NE(links[65].page, links[0].page);
    EXPECT_EQ(links[65].slot, 0);
    EXPECT_EQ(view.Page(links[0].page)->next, links[65].page);
    EXPECT_EQ(view.DirEntryAt(view.EntryOfPage(links[65].page))->key, kKeyOrders);
}

TEST(GameDBFile, AddressesAreReachedAgainByLinkAfterGrowth) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const S_SMALLREPORT report = AddReport(view, 3, 2);
    // Fill the file so the next text must grow it.
    while (!view.FindDirEntry(kKeyReport, RK_FREE).IsNone()) view.NewPage(RK_DAMAGE, kKeyReport);
    const uint32_t before = view.MappedSize();
    const std::u16string longText(200, u'q');
    const S_STORAGELINK text = view.WriteString(longText, kKeyOrders);
    EXPECT_GT(view.MappedSize(), before);
    EXPECT_EQ(view.ReadString(text), longText);
    const auto* g = view.RecordAt<RK_GROUP>(report.groups[2]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->number, 2);
    EXPECT_EQ(view.ReadString(view.RecordAt<RK_RACE>(report.race)->name), u"Alpha");
}

TEST(GameDBFile, GrowthThatMovesTheMappingKeepsEveryRecord) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    game.db->Close();                   // no mapping kept from before: the view maps with the reserve below
    CGameDBView::SetAddressReserve(1);  // the range then only doubles the mapped size
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const S_SMALLREPORT report = AddReport(view, 40, 30);
    const uint8_t* firstBase = view.Base();
    std::vector<S_STORAGELINK> texts;
    for (int i = 0; i < 4000; ++i)
        texts.push_back(view.WriteString(std::u16string(30, char16_t(u'a' + i % 26)), kKeyOrders));
    EXPECT_NE(view.Base(), firstBase) << "the mapping had to move";
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(view.ReadString(texts[size_t(i)]), std::u16string(30, char16_t(u'a' + i % 26)));
    for (size_t i = 0; i < report.groups.size(); ++i)
        ASSERT_EQ(view.RecordAt<RK_GROUP>(report.groups[i])->number, int32_t(i));
    EXPECT_EQ(view.ReadString(view.RecordAt<RK_RACE>(report.race)->name), u"Alpha");
    const qint64 mapped = view.MappedSize();
    view.Close();
    CGameDBView::SetAddressReserve(0);
    EXPECT_EQ(game.FileSize(), mapped);
}

// Growing ahead and bringing the pages in on another thread stores nothing:
// the file is byte for byte the one written without it, whether the room
// asked for is too little, about right or far too much, and when the mapping
// has to move meanwhile; what is never used is cut off when the view closes.
TEST(GameDBFile, GrowingAheadLeavesTheFileAsPlainGrowthWritesIt) {
    struct S_CASE {
        uint64_t ahead;   // 0: no growing ahead
        size_t reserve;   // 0: the default address range
        bool secondView;  // another view grows the file meanwhile
    };
    auto write = [](const S_CASE& c) {
        CTestGame game;
        CObjectLock lock(game.db.Get());
        game.db->Close();  // no mapping kept from before: the view maps with the reserve below
        CGameDBView::SetAddressReserve(c.reserve);
        {
            CGameDBView view(*game.db, CGameDBView::AllAccess);
            if (c.ahead) view.PrepareToGrow(c.ahead);
            const S_SMALLREPORT report = AddReport(view, 3000, 400);
            if (c.secondView) {
                CGameDBView inner(*game.db, CGameDBView::AllAccess);
                for (int i = 0; i < 12; ++i) inner.NewPage(RK_DAMAGE, kKeyReport);
            }
            for (int i = 0; i < 2000; ++i) view.WriteString(std::u16string(30, char16_t(u'a' + i % 26)), kKeyOrders);
            EXPECT_EQ(view.RecordAt<RK_GROUP>(report.groups[2999])->number, 2999);
        }
        CGameDBView::SetAddressReserve(0);
        EXPECT_EQ(game.FileSize(), qint64(game.db->GetSize()));
        QByteArray bytes = game.Bytes();
        // The header carries the time it was made.
        const int created = kGameDBPageSize + kGameDBPageHeaderSize + int(offsetof(S_GAMEDBHEADER, created));
        if (bytes.size() > created + 8) std::memset(bytes.data() + created, 0, 8);
        return bytes;
    };
    for (const bool secondView : {false, true}) {
        const QByteArray plain = write({0, 0, secondView});
        ASSERT_GT(plain.size(), 400000);
        for (const S_CASE& c :
             {S_CASE{4096, 0, secondView}, S_CASE{300000, 0, secondView}, S_CASE{600000, 0, secondView},
              S_CASE{64 << 20, 0, secondView}, S_CASE{300000, 1, secondView}, S_CASE{8 << 20, 1, secondView}})
            EXPECT_TRUE(write(c) == plain)
                << c.ahead << " bytes ahead, reserve " << c.reserve << ", second view " << secondView;
    }
}

// A sole writer keeps the pages it adds in memory of its own, taking the next
// large page a little before it is needed and bringing pages in on another
// thread; a writer beside a reader stores into the file's pages. Over several
// large pages, with the file grown ahead by a little, by much or not at all,
// at the start or again halfway, both leave the same file.
TEST(GameDBFile, AWriterAloneLeavesTheFileAWriterBesideAReaderWrites) {
    struct S_CASE {
        bool reader;  // a reader beside the writer: no pages of the writer's own
        uint64_t ahead;
        uint64_t halfway = 0;  // grown ahead again once the report is in
    };
    auto write = [](const S_CASE& c) {
        CTestGame game;
        CObjectLock lock(game.db.Get());
        S_SMALLREPORT report;
        std::vector<S_STORAGELINK> texts;
        {
            std::unique_ptr<CGameDBView> reader;
            if (c.reader) reader = std::make_unique<CGameDBView>(*game.db, CGameDBView::ReadOnly);
            CGameDBView view(*game.db, CGameDBView::AllAccess);
            if (c.ahead) view.PrepareToGrow(c.ahead);
            report = AddReport(view, 20000, 400);
            if (c.halfway) view.PrepareToGrow(c.halfway);
            for (int i = 0; i < 25000; ++i)
                texts.push_back(view.WriteString(std::u16string(30, char16_t(u'a' + i % 26)), kKeyOrders));
        }
        EXPECT_EQ(game.FileSize(), qint64(game.db->GetSize()));
        CGameDBView check(*game.db, CGameDBView::ReadOnly);
        EXPECT_EQ(check.RecordAt<RK_GROUP>(report.groups[19999])->number, 19999);
        EXPECT_EQ(check.ReadString(texts[24999]), std::u16string(30, char16_t(u'a' + 24999 % 26)));
        QByteArray bytes = game.Bytes();
        // The header carries the time it was made.
        const int created = kGameDBPageSize + kGameDBPageHeaderSize + int(offsetof(S_GAMEDBHEADER, created));
        if (bytes.size() > created + 8) std::memset(bytes.data() + created, 0, 8);
        return bytes;
    };
    const QByteArray beside = write({true, 0});
    ASSERT_GT(beside.size(), 2 * int(kGameDBLargePage));
    for (const S_CASE& c : {S_CASE{false, 0}, S_CASE{false, 4096}, S_CASE{false, 1 << 20}, S_CASE{false, 64 << 20},
                            S_CASE{false, 4096, 3 << 20}, S_CASE{false, 1 << 20, 1 << 20}, S_CASE{true, 1 << 20}})
        EXPECT_TRUE(write(c) == beside) << c.ahead << " bytes ahead, " << c.halfway << " halfway, reader " << c.reader;
}

// The unused end of a file grown ahead is cut off on a thread of its own
// after the view closes. Whatever comes next before that cut is done (a view
// that reads, one that grows the file, one that grows it ahead, closing the
// file) leaves the file byte for byte as when each cut is waited for.
TEST(GameDBFile, WorkRightAfterAViewClosesSeesTheFileAsIfItWereCutAlready) {
    enum EStep { ReadAll, GrowPages, GrowAhead, CloseFile };
    auto run = [](const std::vector<EStep>& steps, bool settleEachTime) {
        CTestGame game;
        CObjectLock lock(game.db.Get());
        S_STORAGELINK text;
        {
            CGameDBView view(*game.db, CGameDBView::AllAccess);
            view.PrepareToGrow(400000);
            AddReport(view, 300, 40);
            text = view.WriteString(u"first view", kKeyReport);
        }
        for (const EStep step : steps) {
            if (settleEachTime) game.db->Settle();
            switch (step) {
                case ReadAll: {
                    CGameDBView reader(*game.db, CGameDBView::ReadOnly);
                    EXPECT_EQ(reader.ReadString(text), u"first view");
                    EXPECT_EQ(reader.MappedSize(), game.db->GetSize());
                    break;
                }
                case GrowPages: {
                    CGameDBView view(*game.db, CGameDBView::AllAccess);
                    for (int i = 0; i < 60; ++i) view.NewPage(RK_DAMAGE, kKeyReport);
                    break;
                }
                case GrowAhead: {
                    CGameDBView view(*game.db, CGameDBView::AllAccess);
                    view.PrepareToGrow(200000);
                    for (int i = 0; i < 20; ++i) view.NewPage(RK_BOMBING, kKeyReport);
                    break;
                }
                case CloseFile:
                    game.db->Close();
                    EXPECT_EQ(QFile(game.Path()).size(), qint64(game.db->GetSize())) << "closing finishes the cut";
                    break;
            }
        }
        CGameDBView check(*game.db, CGameDBView::ReadOnly);
        EXPECT_EQ(check.ReadString(text), u"first view");
        EXPECT_EQ(game.FileSize(), qint64(game.db->GetSize()));
        QByteArray bytes = game.Bytes();
        const int created = kGameDBPageSize + kGameDBPageHeaderSize + int(offsetof(S_GAMEDBHEADER, created));
        if (bytes.size() > created + 8) std::memset(bytes.data() + created, 0, 8);
        return bytes;
    };
    const std::vector<std::vector<EStep>> cases = {
        {ReadAll},
        {GrowPages},
        {GrowAhead},
        {CloseFile},
        {ReadAll, GrowPages, ReadAll},
        {GrowAhead, GrowPages, CloseFile, ReadAll},
        {GrowPages, GrowAhead, GrowAhead},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(run(cases[i], false) == run(cases[i], true));
    }
}

TEST(GameDBFile, TwoViewsOfOneDatabaseGrowItWithoutLosingPages) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView outer(*game.db, CGameDBView::AllAccess);
    S_STORAGELINK text;
    {
        CGameDBView inner(*game.db, CGameDBView::AllAccess);
        for (int i = 0; i < 12; ++i) inner.NewPage(RK_DAMAGE, kKeyReport);
        text = inner.WriteString(u"written by the inner view", kKeyReport);
    }
    const qint64 grown = game.FileSize();
    EXPECT_GT(grown, qint64(outer.MappedSize()));
    while (!outer.FindDirEntry(kKeyReport, RK_FREE).IsNone()) outer.NewPage(RK_BOMBING, kKeyReport);
    outer.Grow();
    EXPECT_EQ(qint64(game.db->GetSize()), grown + 10240);
    EXPECT_EQ(outer.ReadString(text), u"written by the inner view");
    CGameDBView after(*game.db, CGameDBView::ReadOnly);
    EXPECT_EQ(after.ReadString(text), u"written by the inner view");
    EXPECT_EQ(after.MappedSize(), uint32_t(grown + 10240));
}

// A writable view keeps the pages it adds in memory of its own while it is
// the only view, and hands them to the file when something else looks: a
// view made meanwhile (read-only or writable), settling the database (to
// read the file by its path), closing the database, and its own closing.
// Whatever looks sees every page the writer wrote, byte for byte, and the
// writer goes on writing afterwards without losing anything.
TEST(GameDBFile, PagesAWriterAddsAreWholeInTheFileWheneverSomethingElseLooks) {
    enum ELook { ReadOnlyView, WritableView, SettleThenReadFile, CloseDatabase, WriterCloses };
    for (const ELook look : {ReadOnlyView, WritableView, SettleThenReadFile, CloseDatabase, WriterCloses}) {
        SCOPED_TRACE(int(look));
        CTestGame game;
        CObjectLock lock(game.db.Get());
        S_STORAGELINK before, inner, after;
        S_SMALLREPORT report;
        {
            CGameDBView writer(*game.db, CGameDBView::AllAccess);
            writer.PrepareToGrow(600000);
            report = AddReport(writer, 3000, 400);
            before = writer.WriteString(u"written before the look", kKeyReport);
            ASSERT_GT(writer.MappedSize(), 200000u);
            switch (look) {
                case ReadOnlyView: {
                    CGameDBView reader(*game.db, CGameDBView::ReadOnly);
                    ASSERT_EQ(reader.MappedSize(), writer.MappedSize());
                    EXPECT_EQ(std::memcmp(reader.Base(), writer.Base(), writer.MappedSize()), 0);
                    EXPECT_EQ(reader.ReadString(before), u"written before the look");
                    break;
                }
                case WritableView: {
                    CGameDBView other(*game.db, CGameDBView::AllAccess);
                    EXPECT_EQ(other.ReadString(before), u"written before the look");
                    for (int i = 0; i < 40; ++i) other.NewPage(RK_DAMAGE, kKeyReport);
                    inner = other.WriteString(u"written by the other view", kKeyReport);
                    break;
                }
                case SettleThenReadFile: {
                    game.db->Settle();
                    QFile f(game.Path());
                    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                    const QByteArray bytes = f.read(writer.MappedSize());
                    ASSERT_EQ(bytes.size(), qint64(writer.MappedSize()));
                    EXPECT_EQ(std::memcmp(bytes.constData(), writer.Base(), writer.MappedSize()), 0);
                    break;
                }
                case CloseDatabase: {
                    // The view cannot grow the file without it; it still reads what it wrote.
                    game.db->Close();
                    QFile f(game.Path());
                    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                    const QByteArray bytes = f.read(writer.MappedSize());
                    ASSERT_EQ(bytes.size(), qint64(writer.MappedSize()));
                    EXPECT_EQ(std::memcmp(bytes.constData(), writer.Base(), writer.MappedSize()), 0);
                    break;
                }
                case WriterCloses:
                    break;
            }
            if (look != CloseDatabase) {
                for (int i = 0; i < 2000; ++i)
                    writer.WriteString(std::u16string(30, char16_t(u'a' + i % 26)), kKeyOrders);
                after = writer.WriteString(u"written after the look", kKeyReport);
            }
            EXPECT_EQ(writer.ReadString(before), u"written before the look");
            EXPECT_EQ(writer.RecordAt<RK_GROUP>(report.groups[2999])->number, 2999);
        }
        // A database closed under a view keeps the room it was grown ahead by.
        if (look != CloseDatabase) {
            EXPECT_EQ(game.FileSize(), qint64(game.db->GetSize()));
        }
        CGameDBView check(*game.db, CGameDBView::ReadOnly);
        EXPECT_EQ(check.ReadString(before), u"written before the look");
        EXPECT_EQ(check.RecordAt<RK_GROUP>(report.groups[2999])->number, 2999);
        if (look == WritableView) {
            EXPECT_EQ(check.ReadString(inner), u"written by the other view");
        }
        if (look != CloseDatabase) {
            EXPECT_EQ(check.ReadString(after), u"written after the look");
        }
        const QByteArray bytes = game.Bytes();
        ASSERT_GE(bytes.size(), qint64(check.MappedSize()));
        EXPECT_EQ(std::memcmp(bytes.constData(), check.Base(), check.MappedSize()), 0);
    }
}

// A view's mapping is kept for the next view of the database: these check
// that what the next view sees is the file as it is now, whatever happened in
// between.
TEST(GameDBFile, KeptMappingServesTheNextViewWithTheFileAsItIsNow) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    S_SMALLREPORT report;
    S_STORAGELINK text;
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        report = AddReport(view, 3, 2);
        // Grow well past the first size: the file is extended ahead and cut back when the view closes.
        for (int i = 0; i < 60; ++i) view.NewPage(RK_DAMAGE, kKeyReport);
        text = view.WriteString(u"before the cut", kKeyReport);
    }
    EXPECT_EQ(game.FileSize(), qint64(game.db->GetSize())) << "cut back to the pages in use";
    {
        // Read-only first: its mapping must never be handed to the writable view below.
        CGameDBView reader(*game.db, CGameDBView::ReadOnly);
        EXPECT_EQ(reader.ReadString(text), u"before the cut");
    }
    S_STORAGELINK later;
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        EXPECT_EQ(view.ReadString(text), u"before the cut");
        // Writing over pages the first view grew and past them.
        for (int i = 0; i < 60; ++i) view.NewPage(RK_BOMBING, kKeyReport);
        later = view.WriteString(u"after the cut", kKeyReport);
        view.RecordAt<RK_GROUP>(report.groups[1])->number = 77;
    }
    CGameDBView check(*game.db, CGameDBView::ReadOnly);
    EXPECT_EQ(check.ReadString(text), u"before the cut");
    EXPECT_EQ(check.ReadString(later), u"after the cut");
    EXPECT_EQ(check.RecordAt<RK_GROUP>(report.groups[1])->number, 77);
    EXPECT_EQ(check.MappedSize(), game.db->GetSize());
    EXPECT_EQ(game.FileSize(), qint64(game.db->GetSize()));
}

TEST(GameDBFile, AFileReplacedWhileClosedIsReadAfreshNotThroughTheKeptMapping) {
    CTestGame game;
    CTestGame other(u"Alpha", 6);
    CObjectLock lock(game.db.Get());
    S_STORAGELINK text;
    {
        CGameDBView view(*other.db, CGameDBView::AllAccess);
        AddReport(view, 1, 1);
        text = view.WriteString(u"the other file", kKeyReport);
    }
    other.db->Close();
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        AddReport(view, 1, 1);
        EXPECT_EQ(view.WriteString(u"the first file", kKeyReport), text) << "both texts at one link";
    }
    {
        CGameDBView reader(*game.db, CGameDBView::ReadOnly);
        EXPECT_EQ(reader.ReadString(text), u"the first file");
    }
    game.db->Close();
    // Another program puts a different file in its place (written aside, renamed over).
    ASSERT_TRUE(QFile::remove(game.Path()));
    ASSERT_TRUE(QFile::copy(other.Path(), game.Path()));
    for (const CGameDBView::EAccess access : {CGameDBView::ReadOnly, CGameDBView::AllAccess}) {
        CGameDBView view(*game.db, access);
        EXPECT_EQ(view.ReadString(text), u"the other file");
    }
}

// Read views open side by side (a table's refill reads through one it keeps
// and opens short ones beside it) leave a mapping each for the next ones.
TEST(GameDBFile, ReadMappingsKeptSideBySideServeTheNextViewsWithTheFileAsItIsNow) {
    CTestGame game;
    CTestGame other(u"Alpha", 6);
    CObjectLock lock(game.db.Get());
    S_SMALLREPORT report;
    S_STORAGELINK first;
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        report = AddReport(view, 3, 2);
        first = view.WriteString(u"first", kKeyReport);
    }
    auto readBoth = [&](const std::function<void(CGameDBView&)>& check) {
        CGameDBView outer(*game.db, CGameDBView::ReadOnly);
        CGameDBView inner(*game.db, CGameDBView::ReadOnly);
        check(outer);
        check(inner);
    };
    readBoth([&](CGameDBView& v) { EXPECT_EQ(v.ReadString(first), u"first"); });
    S_STORAGELINK later;
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        for (int i = 0; i < 60; ++i) view.NewPage(RK_BOMBING, kKeyReport);
        later = view.WriteString(u"later", kKeyReport);
        view.RecordAt<RK_GROUP>(report.groups[1])->number = 77;
    }
    for (int round = 0; round < 2; ++round)
        readBoth([&](CGameDBView& v) {
            EXPECT_EQ(v.ReadString(first), u"first");
            EXPECT_EQ(v.ReadString(later), u"later");
            EXPECT_EQ(v.RecordAt<RK_GROUP>(report.groups[1])->number, 77);
            EXPECT_EQ(v.MappedSize(), game.db->GetSize());
        });
    // Another file put in its place while the database was closed is read afresh by both.
    S_STORAGELINK text;
    {
        CGameDBView view(*other.db, CGameDBView::AllAccess);
        AddReport(view, 1, 1);
        text = view.WriteString(u"the other file", kKeyReport);
    }
    other.db->Close();
    game.db->Close();
    ASSERT_TRUE(QFile::remove(game.Path()));
    ASSERT_TRUE(QFile::copy(other.Path(), game.Path()));
    readBoth([&](CGameDBView& v) { EXPECT_EQ(v.ReadString(text), u"the other file"); });
}

// A report of 300 groups written into the game's file by a writer that has ended (the caller
// holds the game's lock).
S_SMALLREPORT WriteSmallReport(CTestGame& game) {
    CGameDBView writer(*game.db, CGameDBView::AllAccess);
    return AddReport(writer, 300, 40);
}

// How many separate ranges of the process's address space map the file
// (a mapping split where a writer kept pages of its own counts once).
int MappingsOfFile(const QString& path) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    const QByteArray name = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    int ranges = 0;
    quint64 lastEnd = 0;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.endsWith(' ' + name)) continue;
        const QList<QByteArray> bounds = line.left(line.indexOf(' ')).split('-');
        if (bounds.size() != 2) continue;
        const quint64 start = bounds[0].toULongLong(nullptr, 16), end = bounds[1].toULongLong(nullptr, 16);
        if (start != lastEnd) ++ranges;
        lastEnd = end;
    }
    return ranges;
}

// Every page of each mapping of the file that a view touched counts in the
// process's memory: views one after another, a writer with a reader beside
// it, and two readers side by side (a table's refill) leave the file mapped
// at most twice, each reader seeing what was written last.
TEST(GameDBFile, ViewsOneAfterAnotherOrSideBySideMapTheFileAtMostTwice) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    const S_SMALLREPORT report = WriteSmallReport(game);
    EXPECT_EQ(MappingsOfFile(game.Path()), 1) << "the writer's mapping is kept";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            CGameDBView outer(*game.db, CGameDBView::ReadOnly);
            CGameDBView inner(*game.db, CGameDBView::ReadOnly);
            EXPECT_EQ(outer.RecordAt<RK_GROUP>(report.groups[299])->number, 299 + round);
            EXPECT_EQ(inner.RecordAt<RK_GROUP>(report.groups[299])->number, 299 + round);
            EXPECT_LE(MappingsOfFile(game.Path()), 2);
        }
        {
            CGameDBView writer(*game.db, CGameDBView::AllAccess);
            for (int i = 0; i < 60; ++i) writer.NewPage(RK_BOMBING, kKeyReport);
            writer.RecordAt<RK_GROUP>(report.groups[299])->number = 300 + round;
            CGameDBView reader(*game.db, CGameDBView::ReadOnly);
            EXPECT_EQ(reader.RecordAt<RK_GROUP>(report.groups[299])->number, 300 + round);
            EXPECT_EQ(reader.MappedSize(), writer.MappedSize());
            EXPECT_LE(MappingsOfFile(game.Path()), 2);
        }
        EXPECT_LE(MappingsOfFile(game.Path()), 2);
    }
    CGameDBView check(*game.db, CGameDBView::ReadOnly);
    EXPECT_EQ(check.MappedSize(), game.db->GetSize());
    const QByteArray bytes = game.Bytes();
    ASSERT_EQ(bytes.size(), qint64(check.MappedSize()));
    EXPECT_EQ(std::memcmp(bytes.constData(), check.Base(), check.MappedSize()), 0);
}

// Once the views are closed, the file stays mapped once: a read-only mapping
// is not kept beside a kept writable one (which serves reading as well), so
// its pages do not count twice in the process's memory while no view is open.
TEST(GameDBFile, ClosedViewsLeaveTheFileMappedOnce) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    const S_SMALLREPORT report = WriteSmallReport(game);
    // Readers side by side, then a writer with a reader beside it, each way round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            CGameDBView outer(*game.db, CGameDBView::ReadOnly);
            CGameDBView inner(*game.db, CGameDBView::ReadOnly);
            EXPECT_EQ(inner.RecordAt<RK_GROUP>(report.groups[299])->number, 299 + round);
        }
        EXPECT_EQ(MappingsOfFile(game.Path()), 1);
        {
            CGameDBView reader(*game.db, CGameDBView::ReadOnly);
            CGameDBView writer(*game.db, CGameDBView::AllAccess);
            writer.RecordAt<RK_GROUP>(report.groups[299])->number = 300 + round;
            EXPECT_EQ(reader.RecordAt<RK_GROUP>(report.groups[299])->number, 300 + round);
        }
        EXPECT_EQ(MappingsOfFile(game.Path()), 1);
    }
    CGameDBView check(*game.db, CGameDBView::ReadOnly);
    EXPECT_EQ(check.RecordAt<RK_GROUP>(report.groups[299])->number, 302);
}

// A read-only view made while another is live reads through that one's
// mapping (a table's refill keeps a view and makes short ones beside it):
// the file is mapped once however the readers nest or end, and a mapping
// stays until its last reader ends. A writer's mapping, which may move as
// the file grows, is never shared, nor one the file has outgrown.
TEST(GameDBFile, ReadersSideBySideShareOneMapping) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    const S_SMALLREPORT report = WriteSmallReport(game);
    auto number = [&](const CGameDBView& v) { return v.RecordAt<RK_GROUP>(report.groups[299])->number; };
    {
        auto outer = std::make_unique<CGameDBView>(*game.db, CGameDBView::ReadOnly);
        CGameDBView inner(*game.db, CGameDBView::ReadOnly);
        EXPECT_EQ(inner.Base(), outer->Base());
        EXPECT_EQ(MappingsOfFile(game.Path()), 1);
        {
            CGameDBView third(*game.db, CGameDBView::ReadOnly);
            EXPECT_EQ(third.Base(), outer->Base());
        }
        // The first reader ends before the one that shares its mapping.
        outer.reset();
        EXPECT_EQ(number(inner), 299);
        EXPECT_EQ(inner.ReadString(inner.RecordAt<RK_RACE>(report.race)->name), u"Alpha");
        CGameDBView later(*game.db, CGameDBView::ReadOnly);
        EXPECT_EQ(later.Base(), inner.Base());
    }
    EXPECT_EQ(MappingsOfFile(game.Path()), 1) << "the last reader keeps the mapping for the next views";
    {
        CGameDBView writer(*game.db, CGameDBView::AllAccess);
        CGameDBView reader(*game.db, CGameDBView::ReadOnly);
        EXPECT_NE(reader.Base(), writer.Base());
        CGameDBView beside(*game.db, CGameDBView::ReadOnly);
        EXPECT_EQ(beside.Base(), reader.Base());
        writer.RecordAt<RK_GROUP>(report.groups[299])->number = 500;
        EXPECT_EQ(number(reader), 500);
        EXPECT_EQ(number(beside), 500);
    }
    // A reader made after a writer beside it outgrew the shared mapping maps the file anew.
    game.db->Close();
    CGameDBView::SetAddressReserve(1);
    {
        CGameDBView reader(*game.db, CGameDBView::ReadOnly);
        std::vector<S_STORAGELINK> texts;
        {
            CGameDBView writer(*game.db, CGameDBView::AllAccess);
            for (int i = 0; i < 4000; ++i)
                texts.push_back(writer.WriteString(u"grown " + std::u16string(30, u'x'), kKeyOrders));
        }
        CGameDBView after(*game.db, CGameDBView::ReadOnly);
        EXPECT_NE(after.Base(), reader.Base());
        EXPECT_EQ(after.MappedSize(), game.db->GetSize());
        EXPECT_EQ(after.ReadString(texts.back()), u"grown " + std::u16string(30, u'x'));
        EXPECT_EQ(number(reader), 500);
    }
    CGameDBView::SetAddressReserve(0);
    CGameDBView check(*game.db, CGameDBView::ReadOnly);
    EXPECT_EQ(number(check), 500);
}

// Every page past the directory's own has exactly one directory entry, and
// the file ends where its last page ends.
void ExpectEveryPageListed(CGameDBView& view, qint64 fileSize) {
    std::map<int32_t, int> entries;
    std::set<int32_t> directory;
    for (int32_t dir = 0; dir != -1 && !directory.count(dir);) {
        directory.insert(dir);
        const S_PAGEHEADER* h = view.Page(dir);
        ASSERT_NE(h, nullptr);
        dir = h->next;
    }
    view.ForEachDirEntry([&](const S_STORAGELINK&, S_DIRENTRY& e) {
        ++entries[e.page];
        return true;
    });
    EXPECT_EQ(fileSize, qint64(view.PageCount()) * kGameDBPageSize);
    for (int32_t page = 0; page < view.PageCount(); ++page)
        if (!directory.count(page)) {
            EXPECT_EQ(entries[page], 1) << "page " << page << " of " << view.PageCount();
        }
}

// A file that shrank or grew while the database was closed (another program
// wrote it) is grown from its own end: no page is left out of the directory.
TEST(GameDBFile, AFileChangedWhileClosedGrowsFromItsOwnEnd) {
    for (const bool shrank : {true, false}) {
        SCOPED_TRACE(shrank ? "smaller" : "larger");
        CTestGame game;
        CTestGame other(u"Alpha", 6);
        CObjectLock lock(game.db.Get());
        const int big = 400, small = 2;
        {
            CGameDBView view(*other.db, CGameDBView::AllAccess);
            AddReport(view, shrank ? small : big, shrank ? small : big);
        }
        other.db->Close();
        {
            CGameDBView view(*game.db, CGameDBView::AllAccess);
            AddReport(view, shrank ? big : small, shrank ? big : small);
        }
        game.db->Close();
        ASSERT_NE(game.FileSize(), other.FileSize());
        ASSERT_TRUE(QFile::remove(game.Path()));
        ASSERT_TRUE(QFile::copy(other.Path(), game.Path()));
        QFile::setPermissions(game.Path(), QFile::ReadOwner | QFile::WriteOwner);
        std::vector<S_STORAGELINK> texts;
        {
            CGameDBView view(*game.db, CGameDBView::AllAccess);
            ASSERT_TRUE(view);
            for (int i = 0; i < 600; ++i)
                texts.push_back(view.WriteString(u"text " + std::u16string(40, u'x'), kKeyReport));
        }
        CGameDBView check(*game.db, CGameDBView::ReadOnly);
        ExpectEveryPageListed(check, game.FileSize());
        EXPECT_EQ(check.ReadString(texts.back()), u"text " + std::u16string(40, u'x'));
    }
}

TEST(GameDBFile, WritableCopyIsMadeOnceAndRevertRestoresTheReportByteForByte) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    S_SMALLREPORT report;
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        report = AddReport(view, 25, 17);
    }
    const QByteArray reportBytes = game.Bytes();
    std::vector<int32_t> reportPages;
    {
        CGameDBView view(*game.db, CGameDBView::ReadOnly);
        view.ForEachDirEntry([&](const S_STORAGELINK&, S_DIRENTRY& e) {
            if (e.kind != RK_FREE) reportPages.push_back(int32_t(e.page));
            return true;
        });
    }
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        S_STORAGELINK copy1, copy2;
        S_GROUPTECHSTATE* g = view.WritableCopy<RK_GROUP>(report.groups[0], &copy1);
        ASSERT_NE(g, nullptr);
        g->ships = 99;
        const uint32_t sizeAfterFirst = view.MappedSize();
        const uint16_t copiesAfterFirst = view.UsedSlots(view.PageOfEntry(view.FindDirEntry(kKeyOrders, RK_GROUP)));
        ASSERT_NE(view.WritableCopy<RK_GROUP>(report.groups[0], &copy2), nullptr);
        EXPECT_EQ(copy1, copy2) << "the second change finds the copy";
        EXPECT_EQ(view.UsedSlots(view.PageOfEntry(view.FindDirEntry(kKeyOrders, RK_GROUP))), copiesAfterFirst);
        EXPECT_EQ(view.MappedSize(), sizeAfterFirst);
        EXPECT_EQ(view.Newest<RK_GROUP>(report.groups[0])->ships, 99);
        EXPECT_EQ(view.RecordAt<RK_GROUP>(report.groups[0])->ships, 1) << "the report's record is untouched";
        EXPECT_EQ(view.WritableCopyLink(RK_GROUP, copy1), copy1) << "a copy is its own changeable record";

        // 23 group copies: the 23rd goes to a second page of kind 5, key 1.
        std::vector<S_STORAGELINK> copies{copy1};
        for (int i = 1; i < 23; ++i) copies.push_back(view.WritableCopyLink(RK_GROUP, report.groups[i]));
        EXPECT_EQ(copies[21].page, copies[0].page);
        EXPECT_NE(copies[22].page, copies[0].page);
        EXPECT_EQ(view.Page(copies[0].page)->next, copies[22].page);
        // 16 planet copies: the 16th goes to a second page of kind 3, key 1.
        std::vector<S_STORAGELINK> planetCopies;
        for (int i = 0; i < 16; ++i) planetCopies.push_back(view.WritableCopyLink(RK_PLANET, report.planets[i]));
        EXPECT_EQ(planetCopies[14].page, planetCopies[0].page);
        EXPECT_NE(planetCopies[15].page, planetCopies[0].page);

        S_GROUPTECHSTATE created;
        created.number = 100;
        created.state = GS_INORBIT;
        S_STORAGELINK createdCopy;
        ASSERT_NE(view.AppendRecord<RK_GROUP>(view.RecordAt<RK_RACE>(report.race)->groups, created, &createdCopy),
                  nullptr);
        EXPECT_EQ(view.RecordAt<RK_GROUP>(createdCopy)->state, GS_INORBIT);
        EXPECT_EQ(view.RecordAt<RK_GROUP>(createdCopy)->number, 100);
        S_STORAGELINK appended;
        int marked = 0;
        view.ForEach<RK_GROUP>(view.RecordAt<RK_RACE>(report.race)->groups,
                               [&](const S_STORAGELINK& l, S_GROUPTECHSTATE* r) {
                                   if (r->state == GS_CREATEDBYORDER) {
                                       ++marked;
                                       appended = l;
                                   }
                                   return true;
                               });
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(view.NewestLink(RK_GROUP, appended), createdCopy);
        view.WriteString(u"an order's text", kKeyOrders);
        view.FirstPage(RK_ORDER, kKeyReport);
    }
    ASSERT_TRUE(game.db->RevertToReport());
    const QByteArray reverted = game.Bytes();
    for (int32_t page : reportPages)
        EXPECT_EQ(reverted.mid(page * 2048, 2048), reportBytes.mid(page * 2048, 2048)) << "page " << page;
    const int entriesBefore = int(reinterpret_cast<const S_PAGEHEADER*>(reportBytes.constData())->count);
    EXPECT_EQ(reverted.mid(18, entriesBefore * 12), reportBytes.mid(18, entriesBefore * 12)) << "directory entries";
    CGameDBView view(*game.db, CGameDBView::ReadOnly);
    view.ForEachDirEntry([&](const S_STORAGELINK&, S_DIRENTRY& e) {
        EXPECT_EQ(e.key, 0);
        EXPECT_NE(e.kind, RK_ORDER);
        return true;
    });
}

TEST(GameDBFile, RevertDropsOnlyTrailingRecordsCreatedByOrders) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const S_STORAGELINK types = view.NewPage(RK_SHIPTYPE, kKeyReport);
    const S_STORAGELINK sciences = view.NewPage(RK_SCIENCE, kKeyReport);
    const S_STORAGELINK fleets = view.NewPage(RK_FLEET, kKeyReport);
    S_SHIPTYPERECORD t;
    view.AppendPlain(RK_SHIPTYPE, types, &t);
    view.AppendRecord<RK_SHIPTYPE>(types, t);
    S_SCIENCERECORD s;
    view.AppendRecord<RK_SCIENCE>(sciences, s);
    S_FLEETRECORD f;
    view.AppendPlain(RK_FLEET, fleets, &f);
    view.AppendRecord<RK_FLEET>(fleets, f);
    view.AppendRecord<RK_FLEET>(fleets, f);
    EXPECT_EQ(view.PageOfEntry(types)->count, 2);
    EXPECT_EQ(view.RecordAt<RK_SHIPTYPE>(S_STORAGELINK(view.EntryPage(types), 1))->status, DS_CREATEDBYORDER);
    view.RevertAll();
    EXPECT_EQ(view.PageOfEntry(types)->count, 1);
    EXPECT_EQ(view.PageOfEntry(sciences)->count, 0);
    EXPECT_EQ(view.PageOfEntry(fleets)->count, 1);
    EXPECT_TRUE(view.RecordAt<RK_FLEET>(S_STORAGELINK(view.EntryPage(fleets), 0))->newer.IsNone());
}

TEST(GameDBFile, ChainHelpersFirstPageCollectLinksAndIteration) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const S_STORAGELINK first = view.FirstPage(RK_INCOMING, kKeyReport);
    EXPECT_EQ(view.PageOfEntry(first)->count, 0);
    S_INCOMINGRECORD r;
    for (int i = 0; i < 3; ++i) view.AppendPlain(RK_INCOMING, first, &r);
    const S_STORAGELINK second = view.NextPage(first, kKeyReport);
    EXPECT_EQ(view.PageOfEntry(first)->next, view.EntryPage(second));
    EXPECT_EQ(view.NextPage(first, kKeyReport), second) << "an existing next page is returned";
    std::vector<S_STORAGELINK> links;
    view.CollectLinks(first, links);
    EXPECT_EQ(links.size(), 3u);
    EXPECT_TRUE(view.NewestLink(RK_INCOMING, links[0]) == links[0]);
    EXPECT_EQ(view.RecordAt<RK_INCOMING>(S_STORAGELINK(view.EntryPage(first), 3)), nullptr) << "beyond the count";
}

// A chain goes on with the free entries after its last page, whereas a new
// chain takes the first free entry of all: an entry freed in the middle of
// the directory waits for the next new chain however many pages chains took
// after it.
TEST(GameDBFile, AFreedEntryBeforeAGrowingChainGoesToTheNextNewChain) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    view.NewPage(RK_PLANET, kKeyReport);  // page 1
    view.NewPage(RK_SHOT, kKeyOrders);    // page 2, freed by the revert
    const S_STORAGELINK races = view.NewPage(RK_RACE, kKeyReport);
    ASSERT_EQ(view.EntryPage(races), 3);
    view.RevertAll();
    ASSERT_EQ(view.DirEntryAt(view.EntryOfPage(2))->kind, RK_FREE);
    S_STORAGELINK at = races;
    // The race chain takes pages 4 and 5, then grows the file (pages 6 to 10) and goes on with 6 and 7.
    for (int32_t page : {4, 5, 6, 7}) {
        const S_STORAGELINK next = view.NextPage(at, kKeyReport);
        ASSERT_EQ(view.EntryPage(next), page);
        EXPECT_EQ(view.PageOfEntry(at)->next, page);
        at = next;
    }
    EXPECT_EQ(view.EntryPage(view.NewPage(RK_TEAM, kKeyReport)), 2) << "the freed entry comes first";
    EXPECT_EQ(view.EntryPage(view.NewPage(RK_BATTLE, kKeyReport)), 8) << "then the first after the chain's pages";
    EXPECT_EQ(view.FindDirEntry(kKeyReport, RK_RACE), races);
    EXPECT_EQ(view.EntryPage(view.NextPage(at, kKeyReport)), 9);
}

TEST(GameDBFile, ClearFreesEveryPageKeepsTheSizeAndDropsCaches) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        AddReport(view, 30, 20);
    }
    game.db->m_PlanetNames[u"PA"] = S_STORAGELINK(3, 0);
    game.db->m_PlanetNamesStale = false;
    game.db->m_Races[u"Alpha"].CreateNew();
    game.db->m_RacesStale = false;
    game.db->m_HeroesStale = false;
    const qint64 size = game.FileSize();
    ASSERT_TRUE(game.db->Clear());
    EXPECT_EQ(game.FileSize(), size);
    EXPECT_TRUE(game.db->m_PlanetNames.empty() && game.db->m_Races.empty());
    EXPECT_TRUE(game.db->m_PlanetNamesStale && game.db->m_RacesStale && game.db->m_HeroesStale);
    CGameDBView view(*game.db, CGameDBView::ReadOnly);
    int entries = 0;
    view.ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
        ++entries;
        EXPECT_EQ(e.kind, RK_FREE);
        EXPECT_EQ(e.key, 0);
        EXPECT_EQ(view.PageOfEntry(pos)->count, 0);
        EXPECT_EQ(view.PageOfEntry(pos)->recordSize, 1);
        return true;
    });
    EXPECT_EQ(entries, view.PageCount() - 1);
}

// What a process killed while it wrote out a file's pages leaves: the pages
// from one on read as zeros, and the file keeps 64 pages it was grown ahead by.
bool CutShortAsAKillLeavesIt(const QString& path, int32_t page) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    const qint64 end = f.size() + 64 * kGameDBPageSize;
    return f.resize(qint64(page) * kGameDBPageSize) && f.resize(end);
}

// A killed import leaves its file as far as the writes of its pages came
// before the kill: past that point the pages read as zeros, directory pages
// among them, and the file keeps the room it was grown ahead by. Made again,
// the import empties the file and fills it past its old size, with the
// mappings of the views before it kept: every page is free again and every
// record written is found through the directory, in this process and the next.
TEST(GameDBFile, AFileAKillCutShortIsEmptiedAndFilledAgainWhole) {
    const int oldGroups = 7000, groups = 9000, planets = 500;
    qint64 freshSize = 0;
    {
        CTestGame fresh;
        CObjectLock lock(fresh.db.Get());
        {
            CGameDBView view(*fresh.db, CGameDBView::AllAccess);
            AddReport(view, groups, planets);
        }
        freshSize = fresh.FileSize();
    }
    const struct {
        const char* where;
        int32_t page;
    } cuts[] = {{"at the second directory page", 170},
                {"among the pages the second lists", 250},
                {"past the last directory page", 345}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.where);
        CTestGame game;
        {
            CObjectLock lock(game.db.Get());
            CGameDBView view(*game.db, CGameDBView::AllAccess);
            AddReport(view, oldGroups, planets);
            ASSERT_GT(view.PageCount(), 350) << "three directory pages";
        }
        game.db->Close();
        ASSERT_TRUE(CutShortAsAKillLeavesIt(game.Path(), cut.page));
        // The program started again: the scan accepts the file (its header came before the cut).
        CGameDBRegistry registry(game.dir.path());
        AUTO::CSmartPtr<CGameDB> db = registry.Find(game.key);
        ASSERT_TRUE(db);
        CObjectLock lock(db.Get());
        std::vector<S_ORDERLINE> lines;
        db->GetOrders(lines);
        EXPECT_TRUE(db->NeedsPostImport());
        ASSERT_TRUE(db->Clear());
        S_SMALLREPORT report;
        {
            CGameDBView view(*db, CGameDBView::AllAccess);
            view.PrepareToGrow(uint64_t(groups) * 100);
            report = AddReport(view, groups, planets);
        }
        auto expectWhole = [&](CGameDB& filled) {
            CGameDBView view(filled, CGameDBView::ReadOnly);
            ASSERT_TRUE(view);
            const S_RACESTATE* race = view.RecordAt<RK_RACE>(report.race);
            ASSERT_NE(race, nullptr);
            int n = 0, misplaced = 0;
            view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK&, S_GROUPTECHSTATE* g) {
                misplaced += g->number != n++;
                return true;
            });
            EXPECT_EQ(n, groups);
            EXPECT_EQ(misplaced, 0);
            n = misplaced = 0;
            view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETSTATE* p) {
                misplaced += p->number != ++n;
                return true;
            });
            EXPECT_EQ(n, planets);
            EXPECT_EQ(misplaced, 0);
            filled.Settle();
            const qint64 size = QFile(filled.GetPath()).size();
            ExpectEveryPageListed(view, size);
            // No page of the old file is lost to the new fill.
            EXPECT_LE(size, freshSize + kGameDBGrowPages * kGameDBPageSize);
        };
        expectWhole(*db);
        db->Close();
        CGameDBRegistry again(game.dir.path());
        AUTO::CSmartPtr<CGameDB> reopened = again.Find(game.key);
        ASSERT_TRUE(reopened);
        CObjectLock reopenedLock(reopened.Get());
        expectWhole(*reopened);
    }
}

// Growing a file whose directory a kill cut short (without emptying it)
// lists the new pages where every walk of the directory finds them: the last
// whole directory page is followed by a new one, not by the zeroed page its
// link names.
TEST(GameDBFile, GrowthOfADirectoryCutShortListsNewPagesWhereTheyAreFound) {
    CTestGame game;
    CloseWithReport(game, 7000, 400);
    ASSERT_TRUE(CutShortAsAKillLeavesIt(game.Path(), 170));
    CGameDBRegistry registry(game.dir.path());
    AUTO::CSmartPtr<CGameDB> db = registry.Find(game.key);
    ASSERT_TRUE(db);
    CObjectLock lock(db.Get());
    std::set<int32_t> taken;
    {
        CGameDBView view(*db, CGameDBView::AllAccess);
        for (int i = 0; i < 200; ++i) taken.insert(view.EntryPage(view.NewPage(RK_DAMAGE, kKeyOrders)));
    }
    EXPECT_EQ(taken.size(), 200u);
    EXPECT_EQ(taken.count(-1), 0u);
    db->Close();
    CGameDBRegistry again(game.dir.path());
    AUTO::CSmartPtr<CGameDB> reopened = again.Find(game.key);
    ASSERT_TRUE(reopened);
    CObjectLock reopenedLock(reopened.Get());
    CGameDBView view(*reopened, CGameDBView::ReadOnly);
    std::set<int32_t> found;
    view.ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
        if (e.kind == RK_DAMAGE && e.key == kKeyOrders && view.PageOfEntry(pos)) found.insert(e.page);
        return true;
    });
    EXPECT_EQ(found, taken);
}

// What a later open finds of a turn: refused, or its groups (each with the
// ships the writer gave it, or each with the ships it had before) and the
// pages orders took.
struct S_TURNSEEN {
    bool accepted = false;
    int groups = 0, shipsBefore = 0, shipsAfter = 0, orderPages = 0;
    int lostPages = 0;  // listed in the directory, but the page does not name its entry (zeros)
    bool operator==(const S_TURNSEEN&) const = default;
};

S_TURNSEEN SeeTurn(const QString& folder, const S_GAMEKEY& key) {
    S_TURNSEEN seen;
    CGameDBRegistry registry(folder);
    AUTO::CSmartPtr<CGameDB> db = registry.Find(key);
    if (!db) return seen;
    CObjectLock lock(db.Get());
    CGameDBView view(*db, CGameDBView::ReadOnly);
    seen.accepted = view.IsValid();
    const S_RACESTATE* race =
        view.RecordAt<RK_RACE>(S_STORAGELINK(view.EntryPage(view.FindDirEntry(kKeyReport, RK_RACE)), 0));
    if (race)
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK&, S_GROUPTECHSTATE* g) {
            seen.shipsBefore += g->ships == g->number + 1;
            seen.shipsAfter += g->ships == g->number + 2;
            ++seen.groups;
            return true;
        });
    view.ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
        seen.orderPages += e.kind == RK_DAMAGE && e.key == kKeyOrders && view.PageOfEntry(pos);
        seen.lostPages += !view.PageOfEntry(pos);
        return true;
    });
    return seen;
}

// A client killed while a writer grows a turn and hands the pages it kept in
// memory of its own to the file leaves the file as far as that came. Every
// such moment, for every kind of writer, must leave a file the next start
// refuses, or one that holds all it lists: the report whole, as it was before
// the writer or as the writer left it, and no listed page lost. (What a writer
// stored straight into the file's shared pages before the kill stays, as it
// always did: a few of the orders' pages, whole.) Once the write began, only
// the writer's complete result may open. The file is copied as a kill would
// leave it: while the writer still writes, at chosen bytes of its write, and
// after the write before the mark is cleared.
// Whether a writer's large pages past the file's end may stay the file's
// own, for one scope (the writer keeps every page in its own memory
// otherwise, as on a file system that gives its cache no large pages).
struct S_FILEPAGES {
    explicit S_FILEPAGES(bool allowed) { CGameDBPrivatePages::SetFilePagesForTesting(allowed); }
    ~S_FILEPAGES() { CGameDBPrivatePages::SetFilePagesForTesting(true); }
    S_FILEPAGES(const S_FILEPAGES&) = delete;
    S_FILEPAGES& operator=(const S_FILEPAGES&) = delete;
};

TEST(GameDBFile, AKillWhileAWriterHandsItsPagesToTheFileNeverLeavesATurnThatOpensIncomplete) {
    const int orderPages = 600;
    auto takeOrderPages = [&](CGameDBView& view) {
        for (int i = 0; i < orderPages; ++i) ASSERT_NE(view.EntryPage(view.NewPage(RK_DAMAGE, kKeyOrders)), -1);
    };
    // Derived values written over the report's records, then new pages.
    auto deriveAndGrow = [&](CGameDBView& view) {
        const S_RACESTATE* race =
            view.RecordAt<RK_RACE>(S_STORAGELINK(view.EntryPage(view.FindDirEntry(kKeyReport, RK_RACE)), 0));
        ASSERT_NE(race, nullptr);
        view.ForEach<RK_GROUP>(race->groups, [&](const S_STORAGELINK&, S_GROUPTECHSTATE* g) {
            g->ships = g->number + 2;
            return true;
        });
        takeOrderPages(view);
    };
    const struct {
        const char* writer;
        int groupsBefore;  // 0: a new file
        std::function<void(CGameDBView&)> write;
        S_TURNSEEN after;
    } writers[] = {
        {"a report's fill of a new turn",
         0,
         [](CGameDBView& view) {
             view.PrepareToGrow(9000 * 100);
             AddReport(view, 9000, 300);
         },
         {true, 9000, 9000, 0, 0}},
        {"orders into a turn smaller than a large page", 2000, takeOrderPages, {true, 2000, 2000, 0, orderPages}},
        {"orders into a turn larger than a large page", 25000, takeOrderPages, {true, 25000, 25000, 0, orderPages}},
        {"post-import steps over a turn larger than a large page",
         25000,
         deriveAndGrow,
         {true, 25000, 0, 25000, orderPages}},
    };
    // Bytes into the write (past its end: all of it, before the mark is cleared).
    // The write goes in chunks of a large page: a cut where one ends and the next begins as well.
    const size_t cuts[] = {0,       kGameDBPageSize, 100 * kGameDBPageSize, kGameDBLargePage, kGameDBLargePage + 3000,
                           SIZE_MAX};
    for (const bool filePages : {true, false})
        for (const auto& w : writers) {
            for (const size_t cut : cuts) {
                SCOPED_TRACE(std::string(w.writer) + ", cut at byte " + std::to_string(cut) +
                             (filePages ? "" : ", every page the writer's own"));
                const S_FILEPAGES mode(filePages);
                CTestGame game;
                if (w.groupsBefore) {
                    CObjectLock lock(game.db.Get());
                    CGameDBView view(*game.db, CGameDBView::AllAccess);
                    AddReport(view, w.groupsBefore, 300);
                }
                const S_TURNSEEN before =
                    w.groupsBefore ? S_TURNSEEN{true, w.groupsBefore, w.groupsBefore, 0, 0} : S_TURNSEEN{};
                // Each copy, and whether it was made while writing (else in the write).
                std::vector<std::pair<std::unique_ptr<QTemporaryDir>, bool>> killed;
                auto copyAsAKillLeavesIt = [&](bool whileWriting) {
                    killed.emplace_back(std::make_unique<QTemporaryDir>(), whileWriting);
                    ASSERT_TRUE(QFile::copy(game.Path(), killed.back().first->path() + u'/' + game.db->GetFileName()));
                };
                CGameDBPrivatePages::SetPublishCutForTesting(cut, [&] { copyAsAKillLeavesIt(false); });
                {
                    CObjectLock lock(game.db.Get());
                    CGameDBView view(*game.db, CGameDBView::AllAccess);
                    w.write(view);
                    copyAsAKillLeavesIt(true);
                }
                CGameDBPrivatePages::SetPublishCutForTesting(0, {});
                game.db->Close();
                ASSERT_GE(killed.size(), 2u) << "the writer kept pages of its own";
                for (const auto& [folder, whileWriting] : killed) {
                    SCOPED_TRACE(whileWriting ? "while writing" : "in the write");
                    const S_TURNSEEN seen = SeeTurn(folder->path(), game.key);
                    // From the write's first byte to its last the file is marked.
                    EXPECT_TRUE(whileWriting || !seen.accepted) << seen.groups << " groups";
                    if (!seen.accepted) continue;
                    EXPECT_EQ(seen.lostPages, 0);
                    EXPECT_TRUE(seen.groups == before.groups || seen.groups == w.after.groups) << seen.groups;
                    EXPECT_TRUE(seen.shipsBefore == seen.groups || seen.shipsAfter == seen.groups);
                    EXPECT_LE(seen.orderPages, orderPages);
                }
                // The writer's own end is whole.
                const S_TURNSEEN seen = SeeTurn(game.dir.path(), game.key);
                EXPECT_TRUE(seen == w.after) << seen.groups << " groups, " << seen.orderPages << " order pages";
            }
        }
}

// The write that hands a writer's own pages to the file may fail part of the
// way (a full disk). What it wrote stays in the file, the file stays marked
// as being written, the writer reads and writes on as before, and the next
// chance writes the rest: then the file is whole, unmarked, and opens.
TEST(GameDBFile, AHandOverThatFailsPartOfTheWayIsTakenUpAgainWhereItStopped) {
    const int groups = 70000;
    // A write of several chunks: every page the writer's own.
    const S_FILEPAGES mode(false);
    // Where the file can no longer be written: in the first chunk of the
    // write, where the first ends, and in the middle of a later one.
    for (const rlim_t stopsAt : {rlim_t(kGameDBPageSize) * 40, rlim_t(kGameDBLargePage), rlim_t(5 << 20) + 3000}) {
        SCOPED_TRACE(stopsAt);
        CTestGame game;
        S_STORAGELINK after;
        {
            CObjectLock lock(game.db.Get());
            CGameDBView writer(*game.db, CGameDBView::AllAccess);
            writer.PrepareToGrow(uint64_t(groups) * 100);
            const S_SMALLREPORT report = AddReport(writer, groups, 400);
            ASSERT_GT(writer.MappedSize(), 3 * kGameDBLargePage) << "several chunks";
            auto markInFile = [&] {
                QFile f(game.Path());
                if (!f.open(QIODevice::ReadOnly) || !f.seek(kGameDBPageHeaderSize + kGameDBDirCapacity * 12))
                    return QByteArray();
                return f.read(2);
            };
            struct rlimit old {};
            getrlimit(RLIMIT_FSIZE, &old);
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = old;
            limit.rlim_cur = stopsAt;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            QStringList log;
            LogSink oldSink = SetLogSink([&](const QString& line) { log << line; });
            game.db->Settle();
            SetLogSink(oldSink);
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].contains(u"Can't write")) << log[0].toStdString();
            EXPECT_EQ(markInFile(), QByteArray("WZ", 2));
            EXPECT_EQ(writer.RecordAt<RK_GROUP>(report.groups.back())->number, groups - 1);
            for (int i = 0; i < 3000; ++i) writer.WriteString(std::u16string(30, char16_t(u'a' + i % 26)), kKeyOrders);
            after = writer.WriteString(u"written after the failed write", kKeyReport);
            game.db->Settle();
            EXPECT_EQ(markInFile(), QByteArray(2, '\0'));
            QFile f(game.Path());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.read(writer.MappedSize());
            ASSERT_EQ(bytes.size(), qint64(writer.MappedSize()));
            EXPECT_EQ(std::memcmp(bytes.constData(), writer.Base(), writer.MappedSize()), 0);
        }
        game.db->Close();
        EXPECT_TRUE(SeeTurn(game.dir.path(), game.key) == (S_TURNSEEN{true, groups, groups, 0, 0}));
        CGameDBRegistry registry(game.dir.path());
        AUTO::CSmartPtr<CGameDB> db = registry.Find(game.key);
        ASSERT_TRUE(db);
        CObjectLock lock(db.Get());
        CGameDBView check(*db, CGameDBView::ReadOnly);
        EXPECT_EQ(check.ReadString(after), u"written after the failed write");
    }
}

// A writer's large pages past the file's end are written in the file itself
// where the file system allows (else the writer keeps them): either way the
// file is marked as long as it holds what the writer wrote in part, and
// holds it all, unmarked, once the writer closes.
TEST(GameDBFile, PagesPastTheFilesEndReachTheFileWholeWithTheMarkWhileHalfWritten) {
    const int groups = 70000;
    for (const bool filePages : {true, false}) {
        SCOPED_TRACE(filePages ? "the file's own pages allowed" : "every page the writer's own");
        const S_FILEPAGES mode(filePages);
        CTestGame game;
        QByteArray written;
        {
            CObjectLock lock(game.db.Get());
            CGameDBView writer(*game.db, CGameDBView::AllAccess);
            writer.PrepareToGrow(uint64_t(groups) * 100);
            AddReport(writer, groups, 300);
            ASSERT_GT(writer.MappedSize(), 2 * kGameDBLargePage);
            QFile f(game.Path());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray now = f.read(writer.MappedSize());
            const size_t past = kGameDBLargePage;  // past the large page that held the file's last bytes
            const bool inFile =
                size_t(now.size()) == writer.MappedSize() &&
                std::memcmp(now.constData() + past, writer.Base() + past, writer.MappedSize() - past) == 0;
            EXPECT_TRUE(filePages || !inFile) << "a writer that keeps its pages writes them at the end";
            if (inFile) {
                EXPECT_EQ(now.mid(kGameDBPageHeaderSize + kGameDBDirCapacity * 12, 2), QByteArray("WZ", 2));
            }
            written = QByteArray(reinterpret_cast<const char*>(writer.Base()), qsizetype(writer.MappedSize()));
            // The mark shows in the writer's page 0 when that is the file's own.
            written.replace(kGameDBPageHeaderSize + kGameDBDirCapacity * 12, 2, QByteArray(2, '\0'));
        }
        game.db->Settle();
        QFile f(game.Path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.read(written.size());
        EXPECT_TRUE(bytes == written);
        EXPECT_EQ(bytes.mid(kGameDBPageHeaderSize + kGameDBDirCapacity * 12, 2), QByteArray(2, '\0'));
        game.db->Close();
        EXPECT_TRUE(SeeTurn(game.dir.path(), game.key) == (S_TURNSEEN{true, groups, groups, 0, 0}));
    }
}

// A file left with the writing mark is refused and said so; an old file
// without it (the two bytes zero) opens as before.
TEST(GameDBFile, AFileLeftInTheMiddleOfAWriteIsRefusedAndLogged) {
    CTestGame game;
    CloseWithReport(game, 9000, 300);
    {
        CGameDBRegistry registry(game.dir.path());
        EXPECT_TRUE(registry.Find(game.key));
    }
    {
        QFile f(game.Path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(kGameDBPageHeaderSize + kGameDBDirCapacity * 12));
        QByteArray bytes = f.read(2);
        EXPECT_EQ(bytes, QByteArray(2, '\0')) << "unused in a whole file";
        ASSERT_TRUE(f.seek(kGameDBPageHeaderSize + kGameDBDirCapacity * 12));
        ASSERT_EQ(f.write("WZ", 2), 2);
    }
    QStringList log;
    LogSink old = SetLogSink([&](const QString& line) { log << line; });
    CGameDBRegistry registry(game.dir.path());
    SetLogSink(old);
    EXPECT_FALSE(registry.Find(game.key));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(u"not written to its end")) << log[0].toStdString();
}

// A change that cannot get a page must fail rather than land in the report.
TEST(GameDBFile, WritableCopyFailsWhenTheFileCannotGrow) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const S_SMALLREPORT report = AddReport(view, 1, 1);
    while (!view.FindDirEntry(kKeyReport, RK_FREE).IsNone()) view.NewPage(RK_DAMAGE, kKeyReport);
    const uint32_t size = view.MappedSize();
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = size;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const S_STORAGELINK copy = view.WritableCopyLink(RK_PLANET, report.planets[0]);
    S_GROUPTECHSTATE g;
    const S_STORAGELINK appended = view.AppendRecordLink(RK_GROUP, view.RecordAt<RK_RACE>(report.race)->groups, &g);
    EXPECT_THROW(view.Grow(), std::bad_alloc);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(copy.IsNone());
    EXPECT_TRUE(appended.IsNone());
    EXPECT_TRUE(view.RecordAt<RK_PLANET>(report.planets[0])->newer.IsNone());
    EXPECT_EQ(view.PageOfEntry(view.RecordAt<RK_RACE>(report.race)->groups)->count, 1) << "the slot was given back";
    EXPECT_EQ(view.MappedSize(), size);
    EXPECT_EQ(game.FileSize(), size);
}

TEST(GameDBFile, OrderLinesAndTheirState) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    std::vector<S_ORDERLINE> lines;
    EXPECT_EQ(game.db->GetOrdersState(), 1);
    ASSERT_TRUE(game.db->GetOrders(lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(CGameDBView(*game.db, CGameDBView::ReadOnly).FindDirEntry(kKeyReport, RK_ORDER).IsNone())
        << "reading the orders starts an empty order chain";
    EXPECT_EQ(game.db->GetOrdersState(), 1);

    auto addLine = [&](const std::u16string& text) {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        S_ORDERRECORD r;
        r.text = view.WriteString(text, kKeyOrders);
        r.normalized = view.WriteString(u"N:" + text, kKeyOrders);
        r.status = 3;
        view.AppendPlain(RK_ORDER, view.FirstPage(RK_ORDER, kKeyReport), &r);
    };
    const struct {
        std::u16string line;
        int state;
    } steps[] = {
        {u"# a comment", 0}, {u"  m 1 2", 2}, {u"\t# ---------- Sent at 01/02/2026 10:00 ----------  ", 0},
        {u"   ", 0},         {u"#note", 0},   {u"w Beta", 2},
    };
    for (const auto& s : steps) {
        addLine(s.line);
        EXPECT_EQ(game.db->GetOrdersState(), s.state) << QString::fromStdU16String(s.line).toStdString();
    }
    ASSERT_TRUE(game.db->GetOrders(lines));
    ASSERT_EQ(lines.size(), std::size(steps));
    EXPECT_EQ(lines[1].line, u"  m 1 2");
    EXPECT_EQ(lines[1].normalized, u"N:  m 1 2");
    EXPECT_EQ(lines[1].status, 3);
    EXPECT_TRUE(lines[1].message.empty());
    EXPECT_EQ(lines[1].length, 8);
}

TEST(GameDBFile, HeaderRaceMarksAndPostImport) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    S_GAMEDBHEADER header;
    header.turn = 77;
    EXPECT_FALSE(game.db->GetHeader(header));
    EXPECT_EQ(header.turn, 77) << "left unchanged without a header record";
    EXPECT_FALSE(game.db->NeedsPostImport());
    EXPECT_FALSE(game.db->HasRaceMarks());
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        AddHeader(view);
        view.FirstPage(RK_RACEMARK, kKeyReport);
    }
    EXPECT_FALSE(game.db->HasRaceMarks()) << "an empty page holds no mark";
    EXPECT_TRUE(game.db->GetHeader(header));
    EXPECT_EQ(header.turn, 0);
    EXPECT_TRUE(game.db->NeedsPostImport());
    {
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        S_RACEMARKRECORD mark;
        view.AppendPlain(RK_RACEMARK, view.FirstPage(RK_RACEMARK, kKeyReport), &mark);
        view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(view.FindDirEntry(0, RK_HEADER)), 0))->flags = 1;
    }
    EXPECT_TRUE(game.db->HasRaceMarks());
    EXPECT_FALSE(game.db->NeedsPostImport());
}

// Damaged files: every walk stays inside the mapping and ends.
TEST(GameDBFile, LoopsAndBadLinksInAFileEndEveryWalk) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView view(*game.db, CGameDBView::AllAccess);
    const S_SMALLREPORT report = AddReport(view, 30, 3);
    const S_STORAGELINK chain = view.RecordAt<RK_RACE>(report.race)->groups;
    // Page loop: the second group page points back to the first.
    view.Page(report.groups[25].page)->next = report.groups[0].page;
    int visited = 0;
    view.ForEach<RK_GROUP>(chain, [&](const S_STORAGELINK&, S_GROUPTECHSTATE*) { return ++visited < 100000; });
    EXPECT_LT(visited, 100000);
    // Newer-copy loop between two records.
    view.RecordAt<RK_GROUP>(report.groups[0])->newer = report.groups[1];
    view.RecordAt<RK_GROUP>(report.groups[1])->newer = report.groups[0];
    EXPECT_FALSE(view.NewestLink(RK_GROUP, report.groups[0]).IsNone());
    EXPECT_TRUE(view.WritableCopyLink(RK_GROUP, report.groups[0]).IsNone()) << "never the report's record";
    // Text chunk that names itself and claims 200 units.
    const S_STORAGELINK text = view.WriteString(u"abc", kKeyReport);
    auto* chunk = view.RecordAt<RK_STRING>(text);
    chunk->next = text;
    chunk->count = 200;
    EXPECT_LE(view.ReadString(text).size(), size_t(view.PageCount()) * 65 * 12);
    // Links outside the file or into pages of another kind read as none.
    for (const S_STORAGELINK& bad : {S_STORAGELINK(100000, 0), S_STORAGELINK(-5, 0), S_STORAGELINK(0, 3),
                                     S_STORAGELINK(report.groups[0].page, 500), report.planets[0]}) {
        EXPECT_EQ(view.RecordAt<RK_GROUP>(bad), nullptr);
        EXPECT_TRUE(view.ReadString(bad).empty() || !bad.IsNone());
    }
    EXPECT_EQ(view.DirEntryAt(S_STORAGELINK(report.planets[0].page, 0)), nullptr);
}

TEST(GameDBFile, RandomDamageNeverCrashesReaders) {
    CTestGame game;
    {
        CObjectLock lock(game.db.Get());
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        AddReport(view, 40, 20);
    }
    const QByteArray original = game.Bytes();
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        QByteArray damaged = original;
        const int flips = 1 + int(rng() % 40);
        for (int i = 0; i < flips; ++i) damaged[int(rng() % uint32_t(damaged.size()))] = char(rng());
        if (round % 10 == 0) damaged.truncate(int(rng() % uint32_t(damaged.size())));
        {
            QFile f(game.Path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damaged);
        }
        CGameDB db;
        CObjectLock lock(&db);
        db.OpenAndCheck(game.dir.path(), game.db->GetFileName(), u"Alpha", nullptr);
        CGameDBView view(db, CGameDBView::ReadOnly);
        if (!view) continue;
        view.ForEachOfKind<RK_RACE>(kKeyReport, [&](const S_STORAGELINK& l, S_RACESTATE* r) {
            view.ReadString(view.Newest<RK_RACE>(l) ? view.Newest<RK_RACE>(l)->name : S_STORAGELINK());
            view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& gl, S_GROUPTECHSTATE*) {
                view.Newest<RK_GROUP>(gl);
                return true;
            });
            return true;
        });
        view.ForEachOfKind<RK_PLANET>(kKeyReport, [&](const S_STORAGELINK&, S_PLANETSTATE* p) {
            view.ReadString(p->name);
            return true;
        });
        std::vector<S_ORDERLINE> lines;
        db.GetOrdersState();
    }
}

TEST(GameDBPairLock, OppositeOrdersOnTwoThreadsDoNotDeadlock) {
    CTestGame game;
    const uint16_t rev = game.registry->Create(u"Beta", 5, 0xFFFF);
    auto other = game.registry->Find(S_GAMEKEY(5, rev, u"Beta"));
    ASSERT_TRUE(other);
    std::atomic<int> done{0};
    auto worker = [&](CGameDB& a, CGameDB& b) {
        for (int i = 0; i < 20000; ++i) {
            CGameDBPairLock lock(a, b);
        }
        ++done;
    };
    std::thread t1(worker, std::ref(*game.db), std::ref(*other));
    std::thread t2(worker, std::ref(*other), std::ref(*game.db));
    t1.join();
    t2.join();
    EXPECT_EQ(done.load(), 2);
    CGameDBPairLock same(*game.db, *game.db);  // one database locked once
}

}  // namespace

TEST(GameDBFile, AViewSeesChainsAndFreePagesThatAnotherViewChanged) {
    CTestGame game;
    CObjectLock lock(game.db.Get());
    CGameDBView outer(*game.db, CGameDBView::AllAccess);
    EXPECT_TRUE(outer.FindDirEntry(kKeyReport, RK_TEAM).IsNone());
    const S_STORAGELINK planets = outer.NewPage(RK_PLANET, kKeyReport);
    S_STORAGELINK team;
    {
        CGameDBView inner(*game.db, CGameDBView::AllAccess);
        team = inner.NewPage(RK_TEAM, kKeyReport);
        EXPECT_EQ(inner.EntryPage(team), 2) << "the outer view took page 1";
    }
    EXPECT_EQ(outer.FindDirEntry(kKeyReport, RK_TEAM), team);
    EXPECT_EQ(outer.EntryPage(outer.NewPage(RK_RACE, kKeyReport)), 3);
    {
        CGameDBView inner(*game.db, CGameDBView::AllAccess);
        inner.ClearAll();
    }
    EXPECT_TRUE(outer.FindDirEntry(kKeyReport, RK_TEAM).IsNone());
    EXPECT_TRUE(outer.FindDirEntry(kKeyReport, RK_PLANET).IsNone());
    EXPECT_EQ(outer.EntryPage(outer.NewPage(RK_BATTLE, kKeyReport)), 1) << "freed pages are taken again first";
    EXPECT_EQ(outer.FindDirEntry(kKeyReport, RK_BATTLE), planets) << "the entry of page 1";
}

namespace {

// A damaged file found by fuzzing, with chains its order area notes as
// started for races. Reverting it once bound a reference to a packed
// directory field (stopped by the undefined-behaviour checker of the
// sanitizer build); it must revert, stay a valid file, and revert again to
// the same bytes.
TEST(GameDBFile, ADamagedFileRevertsTwiceToTheSameBytes) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("00120000Zorgons.gdd");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELK_TEST_DATA "/revert_damaged.gdd"), dir.filePath(name)));
    QFile::setPermissions(dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner);
    CGameDB db;
    CObjectLock lock(&db);
    ASSERT_TRUE(db.OpenAndCheck(dir.path(), name, u"Zorgons", nullptr));
    db.Reopen();
    S_GAMEDBHEADER header;
    db.GetHeader(header);
    std::vector<S_ORDERLINE> lines;
    db.GetOrders(lines);
    db.HasRaceMarks();
    auto bytes = [&] {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(db.RevertToReport());
    const QByteArray once = bytes();
    ASSERT_TRUE(db.RevertToReport());
    EXPECT_EQ(bytes(), once);
    db.Close();
    EXPECT_TRUE(CGameDB().OpenAndCheck(dir.path(), name, u"Zorgons", nullptr));
}

}  // namespace
