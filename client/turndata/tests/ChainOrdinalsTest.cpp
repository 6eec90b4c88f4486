// The places of a chain's records, read a page at a time, against a walk of
// the chain record by record.
#include <map>
#include <vector>

#include "TestGame.h"
#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBChainOrdinals.h"
#include "client/turndata/GameDBRegistry.h"

namespace {

// The links a walk of the chain meets, and the place of each: that of its
// page's first visit (a search of the chain from its start finds it there).
struct S_WALKED {
    std::vector<S_STORAGELINK> links;
    std::vector<int64_t> places;
};

S_WALKED Walk(const CGameDBView& view, const S_STORAGELINK& entry) {
    S_WALKED walked;
    std::map<int32_t, int64_t> firstOfPage;
    S_STORAGEITERATOR it = view.GetFirst(entry);
    S_STORAGELINK link;
    while (view.GetNext(it, link)) {
        const int64_t at = int64_t(walked.links.size());
        const auto [page, fresh] = firstOfPage.try_emplace(link.page, at - link.slot);
        walked.links.push_back(link);
        walked.places.push_back(page->second + link.slot);
    }
    return walked;
}

}  // namespace

TEST(ChainOrdinals, EachRecordHasThePlaceOfItsPageFirstVisit) {
    struct S_CASE {
        const char* what;
        bool loopBack;  // the last page leads back to the first, as a damaged chain may
    };
    const S_CASE cases[] = {{"a chain of three pages", false}, {"a chain whose last page leads to its first", true}};
    for (const S_CASE& c : cases) {
        CTestGame game;
        CObjectLock lock(game.db.Get());
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        const S_STORAGELINK entry = view.FirstPage(RK_PLANET, kKeyReport);
        // Two pages full and a third begun.
        const size_t perPage = RecordKind<RK_PLANET>::info.perPage;
        S_PLANETSTATE planet;
        for (size_t i = 0; i < 2 * perPage + 3; ++i) ASSERT_FALSE(view.AppendPlain(RK_PLANET, entry, &planet).IsNone());
        std::vector<int32_t> pages{view.EntryPage(entry)};
        while (view.Page(pages.back())->next != -1) pages.push_back(view.Page(pages.back())->next);
        ASSERT_EQ(pages.size(), 3u) << c.what;
        if (c.loopBack) view.Page(pages.back())->next = pages.front();

        const S_WALKED walked = Walk(view, entry);
        const CChainOrdinals places(view, entry);
        EXPECT_TRUE(places.Links() == walked.links) << c.what;
        EXPECT_EQ(places.Count(), int64_t(walked.links.size())) << c.what;
        EXPECT_EQ(places.PlacesInOrder(), !c.loopBack) << c.what;
        const CChainOrdinals::CFinder finder = places.Finder();
        for (size_t i = 0; i < walked.links.size(); ++i) {
            EXPECT_EQ(places.Find(walked.links[i]), walked.places[i]) << c.what << " at " << i;
            EXPECT_EQ(finder.Find(walked.links[i]), walked.places[i]) << c.what << " at " << i;
        }
        // Links that are no records of the chain: a slot past the last page's
        // records, a page of another chain, no page at all.
        const S_STORAGELINK outside[] = {S_STORAGELINK(pages.back(), 3), S_STORAGELINK(view.EntryPage(entry) - 1, 0),
                                         S_STORAGELINK()};
        for (const S_STORAGELINK& link : outside) {
            EXPECT_EQ(places.Find(link), -1) << c.what << " page " << link.page << " slot " << link.slot;
            EXPECT_EQ(finder.Find(link), -1) << c.what << " page " << link.page << " slot " << link.slot;
        }
    }
}
