// Random sequences of report writes, order changes and reverts keep the file's
// structure intact: one directory entry per page, headers naming their
// entries, chains of one kind and key, and the report restored by each revert.
#include <map>
#include <random>
#include <set>

#include "TestGame.h"
#include "TurnDBBuilder.h"

namespace {

// Matches pages and directory entries in both directions: it walks the directory chain, then
// checks the page named by each entry, then counts the entries of each page number. A failed
// ASSERT returns from this function only, so the calling test goes on.
void CheckStructure(CGameDBView& view) {
    std::map<int32_t, int> entriesPerPage;
    std::set<int32_t> directoryPages{0};
    int32_t dir = 0;
    // The page count bounds the walk, so a directory chain that loops back on itself ends instead
    // of hanging the test.
    for (int guard = 0; dir != -1 && guard < view.PageCount(); ++guard) {
        const S_PAGEHEADER* h = view.Page(dir);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->kind, RK_DIRECTORY);
        ASSERT_EQ(h->ownerDirPage, -1);
        directoryPages.insert(dir);
        dir = h->next;
    }
    view.ForEachDirEntry([&](const S_STORAGELINK& pos, S_DIRENTRY& e) {
        ++entriesPerPage[e.page];
        const S_PAGEHEADER* h = view.Page(e.page);
        // EXPECT is used in here because ASSERT expands to a plain return, which does not compile
        // in a lambda that returns bool.
        EXPECT_NE(h, nullptr);
        if (!h) return true;
        EXPECT_EQ(h->ownerDirPage, pos.page);
        EXPECT_EQ(h->ownerSlot, pos.slot);
        EXPECT_EQ(h->kind, e.kind);
        if (e.kind == RK_FREE) {
            EXPECT_EQ(h->count, 0);
            EXPECT_EQ(e.key, 0);
        } else {
            EXPECT_LE(h->count, FindRecordKind(e.kind)->perPage);
            EXPECT_EQ(h->recordSize, FindRecordKind(e.kind)->size);
        }
        if (h->next != -1) {
            const S_DIRENTRY* next = view.DirEntryAt(view.EntryOfPage(h->next));
            EXPECT_NE(next, nullptr);
            if (next) {
                EXPECT_EQ(next->kind, e.kind) << "a chain keeps its kind";
                EXPECT_EQ(next->key, e.key) << "a chain keeps its key";
            }
        }
        return true;
    });
    // Page 0 is the first directory page and is left out. Directory pages must have no entry of
    // their own, and any other page exactly one. The subscript inserts 0 for an unseen page, so an
    // orphan fails as 0 against 1.
    for (int32_t page = 1; page < view.PageCount(); ++page) {
        if (directoryPages.count(page))
            EXPECT_EQ(entriesPerPage.count(page), 0u);
        else
            EXPECT_EQ(entriesPerPage[page], 1) << "page " << page;
    }
    // A chain found by the directory starts at its first page.
    for (int32_t kind : {RK_STRING, RK_PLANET, RK_GROUP, RK_RACE}) {
        // If another page of the same kind and key had this one as its next page, the lookup would
        // have landed in the middle of a chain and its earlier records would be skipped.
        const S_STORAGELINK head = view.FindDirEntry(kKeyOrders, kind);
        if (head.IsNone()) continue;
        view.ForEachDirEntry([&](const S_STORAGELINK&, S_DIRENTRY& e) {
            if (e.kind == kind && e.key == kKeyOrders) {
                EXPECT_NE(view.Page(e.page)->next, view.EntryPage(head)) << "nothing chains before the head";
            }
            return true;
        });
    }
}

TEST(GameDBInvariants, RandomWritesChangesAndRevertsKeepTheFileSound) {
    // The standard fixes the output of mt19937, so the seed in the trace is enough to repeat a
    // failing run.
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        CTestGame game;
        CObjectLock lock(game.db.Get());
        std::vector<S_STORAGELINK> races, groups, planets;
        {
            CGameDBView view(*game.db, CGameDBView::AllAccess);
            CTurnDBBuilder b(view);
            b.SetHeader(500);
            for (int r = 0; r < 4; ++r) races.push_back(b.AddRace(u"R" + std::u16string(1, char16_t(u'a' + r))));
            for (int i = 0; i < 300; ++i) {
                // Mixing the three writes makes the chains grow in turns, so pages of one kind
                // come to lie between pages of another. String lengths run from 0 to 39.
                switch (rng() % 3) {
                    case 0:
                        planets.push_back(b.AddPlanet(u"P", i, float(i), 0));
                        break;
                    case 1:
                        groups.push_back(b.AddGroup(races[rng() % races.size()], i, {}, 1, {}));
                        break;
                    default:
                        view.WriteString(std::u16string(rng() % 40, u'r'), kKeyReport);
                        break;
                }
            }
            CheckStructure(view);
        }
        // Taken after the writing view has gone out of scope. All four rounds compare with this
        // one snapshot, so damage left by an early revert is still seen later.
        const QByteArray report = game.Bytes();
        for (int round = 0; round < 4; ++round) {
            {
                CGameDBView view(*game.db, CGameDBView::AllAccess);
                for (int i = 0; i < 150; ++i) {
                    // The remainders below need non-empty lists. The 300 mixed writes above fill
                    // both planets and groups; a much smaller count could leave a division by
                    // zero.
                    switch (rng() % 4) {
                        case 0:
                            if (auto* g = view.WritableCopy<RK_GROUP>(groups[rng() % groups.size()])) g->ships += 1;
                            break;
                        case 1:
                            if (auto* p = view.WritableCopy<RK_PLANET>(planets[rng() % planets.size()]))
                                p->population += 1;
                            break;
                        case 2:
                            view.WriteString(std::u16string(1 + rng() % 40, u'o'), kKeyOrders);
                            break;
                        default: {
                            S_GROUPTECHSTATE g;
                            const S_STORAGELINK race = races[rng() % races.size()];
                            // The list is taken from the race's newest record, so the link kept in
                            // races serves in every round.
                            view.AppendRecord<RK_GROUP>(view.Newest<RK_RACE>(race)->groups, g);
                            break;
                        }
                    }
                }
                CheckStructure(view);
            }
            ASSERT_TRUE(game.db->RevertToReport());
            const QByteArray reverted = game.Bytes();
            CGameDBView view(*game.db, CGameDBView::ReadOnly);
            CheckStructure(view);
            // Every page the report used reads as the report left it.
            for (int32_t page = 1; page < int32_t(report.size() / 2048); ++page) {
                const auto* before = reinterpret_cast<const S_PAGEHEADER*>(report.constData() + page * 2048);
                // Orders may take over free pages and add directory entries, so these two kinds
                // can differ after a revert. All other pages are compared whole, header included,
                // which also catches a next link still leading to an order page.
                if (before->kind == RK_FREE || before->kind == RK_DIRECTORY) continue;
                ASSERT_EQ(reverted.mid(page * 2048, 2048), report.mid(page * 2048, 2048)) << "page " << page;
            }
        }
    }
}

}  // namespace
