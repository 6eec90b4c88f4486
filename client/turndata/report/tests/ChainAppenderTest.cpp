// Records appended to a chain a page's worth at a time (copied at once, or
// later) land where appending them one by one puts them, with their
// newer-copy links cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/report/ChainAppender.h"
#include "client/turndata/report/tests/ReportTestSupport.h"

namespace {

std::vector<S_GROUPTECHSTATE> NumberedGroups(size_t count) {
    std::vector<S_GROUPTECHSTATE> groups(count);
    for (size_t i = 0; i < count; ++i) {
        groups[i].number = int32_t(i);
        groups[i].ships = int32_t(i * 3 + 1);
        groups[i].newer = S_STORAGELINK(7, uint16_t(i));  // a link the chain must not keep
    }
    return groups;
}

TEST(ChainAppender, AppendingRunsStoresWhatAppendingOneByOneStores) {
    // Runs that start within a page, end on a page's last slot, fill pages
    // exactly and run over several (22 groups to a page).
    const size_t runs[] = {1, 21, 22, 44, 3, 59};
    const std::vector<S_GROUPTECHSTATE> groups = NumberedGroups(150);
    // Left for later with room for every run, or for two (the rest are copied at once).
    enum EWay { kOneByOne, kByRuns, kByRunsCopiedLater, kByRunsWithRoomForTwo };
    auto stored = [&](EWay way) {
        CTestGame game;
        CObjectLock<CGameDB> lock(&game.DB());
        S_STORAGELINK chain;
        {
            CGameDBView view(game.DB(), CGameDBView::AllAccess);
            chain = view.NewPage(RK_GROUP, kKeyReport);
            CChainAppender appender(view, RK_GROUP, chain);
            std::vector<CChainAppender::S_LATERCOPY> room(groups.size());
            CChainAppender::S_LATERRUNS later{room.data(), 0, way == kByRunsWithRoomForTwo ? 2 : room.size()};
            size_t at = 0;
            for (const size_t run : runs) {
                if (way == kByRuns)
                    EXPECT_EQ(appender.AppendAll(&groups[at], run), run);
                else if (way == kOneByOne)
                    for (size_t k = at; k < at + run; ++k) EXPECT_FALSE(appender.Append(groups[k]).IsNone());
                else
                    EXPECT_EQ(appender.AppendAllLater(&groups[at], run, later), run);
                at += run;
            }
            EXPECT_EQ(at, groups.size());
            EXPECT_EQ(later.count, way == kByRunsWithRoomForTwo ? 2u
                                   : way == kByRunsCopiedLater  ? 9u
                                                                : 0u);  // a run for each page a run reaches
            // In any order, as the threads that copy them take them.
            for (size_t i = later.count; i-- > 0;) CChainAppender::CopyLater(view, later.runs[i]);
        }
        return game.Chain<RK_GROUP>(chain);
    };
    const auto one = stored(kOneByOne);
    ASSERT_EQ(one.size(), groups.size());
    for (const EWay way : {kByRuns, kByRunsCopiedLater, kByRunsWithRoomForTwo}) {
        const auto all = stored(way);
        ASSERT_EQ(all.size(), groups.size()) << way;
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(all[i].first, one[i].first) << way << " " << i;
            EXPECT_EQ(std::memcmp(&all[i].second, &one[i].second, sizeof(S_GROUPTECHSTATE)), 0) << way << " " << i;
            EXPECT_EQ(all[i].second.number, int32_t(i)) << way;
            EXPECT_TRUE(all[i].second.newer.IsNone()) << way << " " << i;
        }
    }
}

TEST(ChainAppender, AppendingToNoChainAppendsNothing) {
    CTestGame game;
    CObjectLock<CGameDB> lock(&game.DB());
    CGameDBView view(game.DB(), CGameDBView::AllAccess);
    CChainAppender appender(view, RK_GROUP, S_STORAGELINK());
    const std::vector<S_GROUPTECHSTATE> groups = NumberedGroups(30);
    EXPECT_EQ(appender.AppendAll(groups.data(), groups.size()), 0u);
    std::vector<CChainAppender::S_LATERCOPY> room(groups.size());
    CChainAppender::S_LATERRUNS later{room.data(), 0, room.size()};
    EXPECT_EQ(appender.AppendAllLater(groups.data(), groups.size(), later), 0u);
    EXPECT_EQ(later.count, 0u);
}

}  // namespace
