// Copied records: defaults and deep copies.
#include <gtest/gtest.h>

#include <cstring>

#include "client/turndata/DropRecords.h"

namespace {

// Pins down how the copied records start and how they copy. A fresh record has no links and holds
// certain defaults that are not zero, and a copy shares nothing with its source. The second test
// therefore changes the copy after each copying and looks at the source again.
TEST(DropRecords, DefaultsHaveNoLinks) {
    DROP::S_DROPGROUP g;
    EXPECT_EQ(g.group.number, -1);
    EXPECT_EQ(g.furtherFigure, 1.0f);
    EXPECT_EQ(g.productionFigure, 0.0f);
    for (const S_STORAGELINK& l : {g.owner.raceLink, g.shipTypeLink, g.planetLink, g.group.origin, g.group.fleet,
                                   g.shipType.newer, g.shipType.owner, g.planet.owner, g.planet.productionTarget})
        EXPECT_TRUE(l.IsNone());
    // The relation starts at 1 and the cargo at 3, so filling these records with zeros would not
    // give their defaults.
    EXPECT_EQ(g.owner.race.relation, 1);
    EXPECT_EQ(g.group.cargo, 3);
    DROP::S_DROPPLANET p;
    EXPECT_EQ(p.displayKind, 0);
    EXPECT_TRUE(p.planet.routes[3].IsNone());
    DROP::S_DROPSCIENCE s;
    EXPECT_EQ(s.science.status, 0);
    EXPECT_TRUE(s.science.name.IsNone() && s.name.empty() && s.firstPlanet.empty());
    DROP::S_DROPFLEET f;
    EXPECT_TRUE(f.groups.empty() && f.fleet.newer.IsNone());
    S_PLANETROUTES routes;
    for (const auto& planet : routes.planets) EXPECT_TRUE(planet.planetLink.IsNone() && planet.name.empty());
}

TEST(DropRecords, CopiesAreDeepAndByteExact) {
    DROP::S_DROPGROUP source;
    source.owner.raceName = u"Alpha";
    source.shipTypeName = u"Scout";
    source.planetName = u"Home";
    source.production = u"Capital";
    source.fleetName = u"F1";
    source.group.ships = 12;
    source.group.tech[2] = 1.5f;
    source.shipType.drive = 3;
    source.planet.number = 7;
    source.furtherFigure = 2;
    DROP::S_DROPGROUP copy(source);
    // Comparing memory covers the whole nested record, links included, without naming its fields.
    EXPECT_EQ(std::memcmp(&copy.group, &source.group, sizeof source.group), 0);
    EXPECT_EQ(std::memcmp(&copy.shipType, &source.shipType, sizeof source.shipType), 0);
    EXPECT_EQ(std::memcmp(&copy.planet, &source.planet, sizeof source.planet), 0);
    EXPECT_EQ(copy.furtherFigure, 2);
    // The texts are changed in three ways, in place, by growing and by clearing, since shared
    // storage might show up in only one of them.
    copy.owner.raceName[0] = u'X';
    copy.shipTypeName += u"!";
    copy.fleetName.clear();
    EXPECT_EQ(source.owner.raceName, u"Alpha");
    EXPECT_EQ(source.shipTypeName, u"Scout");
    EXPECT_EQ(source.fleetName, u"F1");
    DROP::S_DROPGROUP assigned;
    // Assignment is a separate path from the copy constructor used above.
    assigned = source;
    assigned.planetName = u"Elsewhere";
    EXPECT_EQ(source.planetName, u"Home");

    DROP::S_DROPSHIPTYPE type;
    type.name = u"Scout";
    type.firstPlanet = u"Home";
    type.ships = 4;
    DROP::S_DROPSHIPTYPE typeCopy(type);
    typeCopy.name = u"Other";
    EXPECT_EQ(type.name, u"Scout");
    EXPECT_EQ(typeCopy.ships, 4);
    EXPECT_EQ(typeCopy.firstPlanet, u"Home");

    DROP::S_DROPFLEET fleet;
    fleet.groups.push_back(source);
    // Copying a fleet must copy the groups in its list as well, down to their texts.
    DROP::S_DROPFLEET fleetCopy = fleet;
    fleetCopy.groups.front().shipTypeName = u"Changed";
    EXPECT_EQ(fleet.groups.front().shipTypeName, u"Scout");
}

}  // namespace
