/*
 * Imports a sample turn into a registry under a temporary directory, reads groups from its
 * database and drives the distributor core over them. The core's callback records each order text
 * in imports and imports it into the same database, so Orders called after Run sees the stored
 * result. Each helper takes the database lock for its own access only.
 */
#pragma once
// The groups distributor's turn, shared by the core's and the window's tests:
// the sample turn imported, its groups read and its stored lines.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "../../document/tests/DocumentTestSupport.h"
#include "client/orders/GroupsDistributorCore.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/DistributorQueries.h"

struct GroupsDistributorFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(ImportSampleTurn(registry, 12));
        db = registry.Find(key);
        ASSERT_TRUE(db);
    }
    DROP::S_DROPGROUP Group(int number) {
        CObjectLock<CGameDB> lock(db.Get());
        DROP::S_DROPGROUP g;
        EXPECT_TRUE(CTurnReader(*db).GetGroup(db->FindGroup(u"Zorgons", number), g));
        return g;
    }
    // The step count bounds the loop: a core that never finishes ends the run with whatever
    // Written holds by then.
    std::u16string Run(const DROP::S_DROPGROUP& group, int steps = 1000) {
        CGroupsDistributorCore core(group, db, u"Zorgons", [&](const std::u16string& text) {
            imports.push_back(text);
            CObjectLock<CGameDB> lock(db.Get());
            COrderImporter::ImportOrders(*db, text);
        });
        EXPECT_TRUE(core.Start());
        while (steps-- > 0 && core.Step()) {
        }
        return core.Written();
    }
    std::vector<S_ORDERLINE> Orders() {
        CObjectLock<CGameDB> lock(db.Get());
        std::vector<S_ORDERLINE> lines;
        db->GetOrders(lines);
        return lines;
    }
    // Declared before registry, whose initializer uses its path; the directory is also destroyed
    // after it.
    QTemporaryDir dir;
    CGameDBRegistry registry{dir.path()};
    const S_GAMEKEY key{12, 0, u"Zorgons"};
    AUTO::CSmartPtr<CGameDB> db;
    std::vector<std::u16string> imports;
};
