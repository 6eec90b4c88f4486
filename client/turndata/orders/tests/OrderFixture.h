#pragma once
// A small turn of the race Alpha, written straight into a new turn database:
//   races   Alpha (own; techs 2/1.5/1.5/2), Rigel (peace), Vega (war)
//   planets #1 Mars (Alpha, 10,10), #2 Venus (Alpha, 95,10), #3 Terra (free,
//           50,50), #4 Rigelia (Rigel, 20,80), #5 unnamed (free, 30,30); map 100
//   types   Alpha: Cruiser (10, 3 guns of 2, 5, 4), Hauler (5, 0, 0, 0, 10),
//           Drone (1, 0, 0, 0, 0); Rigel: Cruiser (1, 1 gun of 1, 1, 1); Vega: none
//   science Alpha: Warp (0.25 x 4), researched nowhere
//   groups  Alpha 1: 5 Cruiser at Mars;  2: 2 Hauler at Mars, 4 MAT each;
//           3: 5 Cruiser at Mars in fleet Red; 4: 2 Cruiser at Mars in fleet Red;
//           5: 1 Drone in space (state 2) to Terra; 7: 3 Hauler launched Mars->Venus;
//           9: 1 Drone at Venus;  Rigel 0: 3 Cruiser at Mars
//   fleets  Alpha: Red (groups 3, 4), Blue (no groups, state 8)
// Planet masses are the sums of the groups' masses. Mars builds Cruiser with
// 20 production invested; Venus produces capital.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "client/foundation/StringTable.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/OrderHelpers.h"
#include "client/turndata/orders/OrderContext.h"
#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/tests/TestGame.h"
#include "client/turndata/tests/TurnDBBuilder.h"

// Passes a value on by copy: record fields are packed, and the test macros
// would otherwise bind references to unaligned fields.
template <typename T>
T Val(T value) {
    return value;
}

// The pages of a file in use (neither free nor directory), with their bytes.
inline std::map<int32_t, QByteArray> UsedPages(const QByteArray& file) {
    std::map<int32_t, QByteArray> pages;
    for (int32_t p = 1; p * int(kGameDBPageSize) < file.size(); ++p) {
        const QByteArray page = file.mid(p * kGameDBPageSize, kGameDBPageSize);
        S_PAGEHEADER h;
        std::memcpy(&h, page.constData(), sizeof h);
        if (h.kind != RK_FREE && h.kind != RK_DIRECTORY) pages[p] = page;
    }
    return pages;
}

class COrderTurn {
public:
    explicit COrderTurn(uint32_t options = 0) : game(u"Alpha") {
        game.registry->SetOptions(options);
        Build();
        // Message texts that show the id and the values, so tests read both back.
        for (int id :
             {40073, 40074, 40075, 40076, 40077, 40078, 40079, 40080, 40081, 40082, 40083, 40084, 40085, 40086, 40087,
              40088, 40089, 40090, 40091, 40092, 40093, 40094, 40095, 40096, 40097, 40098, 40099, 40100, 40101, 40102,
              40103, 40104, 40105, 40106, 40107, 40108, 40109, 40111, 40112, 40311, 40312, 40378, 40405, 40409, 46240})
            CStringTable::Set(id, QString::number(id) + QStringLiteral(" %1 %2 %3"));
    }

    CGameDB& DB() { return *game.db; }
    void SetOptions(uint32_t options) { game.registry->SetOptions(options); }

    // Applies one line on its own view (no order line record is written).
    S_ORDEROUTCOME Apply(const std::u16string& line) {
        CObjectLock<CGameDB> lock(&DB());
        CGameDBView view(DB(), CGameDBView::AllAccess);
        EXPECT_TRUE(view.IsValid());
        char16_t letter = line[line.find_first_not_of(u" \t")];
        if (letter >= u'a' && letter <= u'z') letter = char16_t(letter - 32);
        S_STORAGELINK normalized;
        S_ORDEROUTCOME out = COrderImporter::ApplyOrderLine(view, line, letter, normalized);
        EXPECT_EQ(normalized.IsNone(), out.normalized.isEmpty());
        return out;
    }
    bool Import(const std::u16string& text) {
        CObjectLock<CGameDB> lock(&DB());
        return COrderImporter::ImportOrders(DB(), text);
    }
    std::vector<S_ORDERLINE> Orders() {
        std::vector<S_ORDERLINE> lines;
        EXPECT_TRUE(DB().GetOrders(lines));
        return lines;
    }

    // ---- Reading the turn as the orders left it --------------------------------------
    template <ERecordKind K>
    typename CGameDBView::Rec<K> Newest(const S_STORAGELINK& link) {
        CGameDBView view(DB(), CGameDBView::ReadOnly);
        auto* r = view.Newest<K>(link);
        EXPECT_TRUE(r) << "no record at " << link.page << "/" << link.slot;
        return r ? *r : typename CGameDBView::Rec<K>{};
    }
    S_PLANETSTATE Planet(const std::u16string& name) { return Newest<RK_PLANET>(planets.at(name)); }
    S_RACESTATE Race(const std::u16string& name) { return Newest<RK_RACE>(races.at(name)); }
    S_SHIPTYPERECORD Type(const std::u16string& race, const std::u16string& name) {
        return Newest<RK_SHIPTYPE>(types.at(race + u"." + name));
    }
    std::u16string Text(const S_STORAGELINK& link) {
        CGameDBView view(DB(), CGameDBView::ReadOnly);
        return view.ReadString(link);
    }
    // Every group of a race by number (newest copies; later records win).
    std::map<int32_t, S_GROUPTECHSTATE> Groups(const std::u16string& race) {
        std::map<int32_t, S_GROUPTECHSTATE> out;
        CGameDBView view(DB(), CGameDBView::ReadOnly);
        const S_RACESTATE* r = view.RecordAt<RK_RACE>(races.at(race));
        view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE*) {
            const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link);
            out[g->number] = *g;
            return true;
        });
        return out;
    }
    // Newest copies of a race's fleets by name.
    std::map<std::u16string, S_FLEETRECORD> Fleets(const std::u16string& race) {
        std::map<std::u16string, S_FLEETRECORD> out;
        CGameDBView view(DB(), CGameDBView::ReadOnly);
        const S_RACESTATE* r = view.RecordAt<RK_RACE>(races.at(race));
        view.ForEach<RK_FLEET>(r->fleets, [&](const S_STORAGELINK& link, S_FLEETRECORD*) {
            const S_FLEETRECORD* f = view.Newest<RK_FLEET>(link);
            out[view.ReadString(f->name)] = *f;
            return true;
        });
        return out;
    }
    // Ship types and sciences of a race by name (newest copies, deleted ones included).
    std::map<std::u16string, S_SHIPTYPERECORD> Types(const std::u16string& race) {
        std::map<std::u16string, S_SHIPTYPERECORD> out;
        CGameDBView view(DB(), CGameDBView::ReadOnly);
        const S_RACESTATE* r = view.RecordAt<RK_RACE>(races.at(race));
        view.ForEach<RK_SHIPTYPE>(r->shipTypes, [&](const S_STORAGELINK& link, S_SHIPTYPERECORD*) {
            const S_SHIPTYPERECORD* t = view.Newest<RK_SHIPTYPE>(link);
            out[view.ReadString(t->name)] = *t;
            return true;
        });
        return out;
    }
    std::map<std::u16string, S_SCIENCERECORD> Sciences(const std::u16string& race) {
        std::map<std::u16string, S_SCIENCERECORD> out;
        CGameDBView view(DB(), CGameDBView::ReadOnly);
        const S_RACESTATE* r = view.RecordAt<RK_RACE>(races.at(race));
        view.ForEach<RK_SCIENCE>(r->sciences, [&](const S_STORAGELINK& link, S_SCIENCERECORD*) {
            const S_SCIENCERECORD* s = view.Newest<RK_SCIENCE>(link);
            out[view.ReadString(s->name)] = *s;
            return true;
        });
        return out;
    }
    // The record in the report's chain of each group, by its newest number (state 7 marks an order's group).
    std::map<int32_t, S_GROUPTECHSTATE> ReportGroups(const std::u16string& race) {
        std::map<int32_t, S_GROUPTECHSTATE> out;
        CGameDBView view(DB(), CGameDBView::ReadOnly);
        const S_RACESTATE* r = view.RecordAt<RK_RACE>(races.at(race));
        view.ForEach<RK_GROUP>(r->groups, [&](const S_STORAGELINK& link, S_GROUPTECHSTATE* record) {
            out[view.Newest<RK_GROUP>(link)->number] = *record;
            return true;
        });
        return out;
    }
    // Changes a record of the report itself (a different report, before any order).
    template <ERecordKind K, typename Fn>
    void Patch(const S_STORAGELINK& link, Fn fn) {
        CGameDBView view(DB(), CGameDBView::AllAccess);
        auto* r = view.RecordAt<K>(link);
        ASSERT_TRUE(r);
        fn(*r);
    }
    QByteArray Bytes() const { return game.Bytes(); }

    CTestGame game;
    std::map<std::u16string, S_STORAGELINK> races, planets, types, fleets;
    std::map<int32_t, S_STORAGELINK> alphaGroups;

    static float EmptyMass(const S_SHIPTYPERECORD& t) {
        return t.drive + (t.armament + 1) * t.weapons * 0.5f + t.shields + t.cargo;
    }

private:
    void Build() {
        CObjectLock<CGameDB> lock(&DB());
        CGameDBView v(DB(), CGameDBView::AllAccess);
        ASSERT_TRUE(v.IsValid());
        CTurnDBBuilder b(v);
        b.SetHeader(100, 5, 5);
        races[u"Alpha"] = b.AddRace(u"Alpha", 2, 1.5f);
        races[u"Rigel"] = b.AddRace(u"Rigel", 1, 1.0f);
        races[u"Vega"] = b.AddRace(u"Vega", 0, 1.0f);
        // Every race has all four chains, as a report with ships, designs and fleets gives them.
        for (const auto& [name, race] : races)
            for (ERecordKind kind : {RK_SHIPTYPE, RK_SCIENCE, RK_GROUP, RK_FLEET}) b.Chain(race, kind);
        for (const auto& [name, race] : races) v.RecordAt<RK_RACE>(race)->votes = 3;
        {
            S_RACESTATE* alpha = v.RecordAt<RK_RACE>(races[u"Alpha"]);
            alpha->tech[0] = 2.0f;
            alpha->tech[3] = 2.0f;
            alpha->ownReport = 1;
        }

        auto addPlanet = [&](const std::u16string& name, int32_t number, float x, float y,
                             const std::u16string& owner) {
            const S_STORAGELINK link =
                b.AddPlanet(name, number, x, y, owner.empty() ? S_STORAGELINK() : races[owner], 1000, 500, 400);
            S_PLANETSTATE* p = v.RecordAt<RK_PLANET>(link);
            p->resources = 1;
            p->materials = 50;
            p->colonists = 5.5f;
            p->freeProduction = 300;
            p->production = 0;
            planets[name.empty() ? u"#" + std::u16string(1, char16_t(u'0' + number)) : name] = link;
        };
        addPlanet(u"Mars", 1, 10, 10, u"Alpha");
        addPlanet(u"Venus", 2, 95, 10, u"Alpha");
        addPlanet(u"Terra", 3, 50, 50, u"");
        addPlanet(u"Rigelia", 4, 20, 80, u"Rigel");
        addPlanet(u"", 5, 30, 30, u"");

        auto addType = [&](const std::u16string& race, const std::u16string& name, float d, int32_t a, float w, float s,
                           float c) { types[race + u"." + name] = b.AddShipType(races[race], name, d, a, w, s, c); };
        addType(u"Alpha", u"Cruiser", 10, 3, 2, 5, 4);
        addType(u"Alpha", u"Hauler", 5, 0, 0, 0, 10);
        addType(u"Alpha", u"Drone", 1, 0, 0, 0, 0);
        addType(u"Rigel", u"Cruiser", 1, 1, 1, 1, 1);
        b.AddScience(races[u"Alpha"], u"Warp", 0.25f, 0.25f, 0.25f, 0.25f);
        fleets[u"Red"] = b.AddFleet(races[u"Alpha"], u"Red");
        fleets[u"Blue"] = b.AddFleet(races[u"Alpha"], u"Blue");
        v.RecordAt<RK_FLEET>(fleets[u"Blue"])->state = GS_GONE;

        auto addGroup = [&](const std::u16string& race, int32_t number, int32_t ships, const std::u16string& type,
                            const std::u16string& from, const std::u16string& to, int32_t state,
                            const std::u16string& fleet, int32_t cargo, float load) {
            const S_RACESTATE r = *v.RecordAt<RK_RACE>(races[race]);
            S_GROUPTECHSTATE g;
            for (int i = 0; i < 4; ++i) g.tech[i] = race == u"Alpha" ? 1.0f : r.tech[i];
            g.number = number;
            g.ships = ships;
            g.shipType = types[race + u"." + type];
            g.origin = planets[from];
            g.destination = planets[to];
            g.x = v.RecordAt<RK_PLANET>(g.origin)->x;
            g.y = v.RecordAt<RK_PLANET>(g.origin)->y;
            g.state = state;
            g.cargo = cargo;
            g.load = load;
            if (!fleet.empty()) g.fleet = fleets[fleet];
            const S_STORAGELINK link = b.AddGroupRecord(races[race], g);
            if (race == u"Alpha") alphaGroups[number] = link;
            const S_SHIPTYPERECORD* t = v.RecordAt<RK_SHIPTYPE>(g.shipType);
            const float mass = (EmptyMass(*t) + (g.tech[3] > 0 ? load / g.tech[3] : 0)) * ships;
            S_PLANETSTATE* at = v.RecordAt<RK_PLANET>(g.destination);
            (race == u"Alpha" ? at->ownMass : r.relation == 0 ? at->warMass : at->peaceMass) += mass;
        };
        addGroup(u"Alpha", 1, 5, u"Cruiser", u"Mars", u"Mars", GS_INORBIT, u"", 3, 0);
        addGroup(u"Alpha", 2, 2, u"Hauler", u"Mars", u"Mars", GS_INORBIT, u"", 1, 4);
        addGroup(u"Alpha", 3, 5, u"Cruiser", u"Mars", u"Mars", GS_INORBIT, u"Red", 3, 0);
        addGroup(u"Alpha", 4, 2, u"Cruiser", u"Mars", u"Mars", GS_INORBIT, u"Red", 3, 0);
        addGroup(u"Alpha", 5, 1, u"Drone", u"Mars", u"Terra", GS_INSPACE, u"", 3, 0);
        addGroup(u"Alpha", 7, 3, u"Hauler", u"Mars", u"Venus", GS_LAUNCHED, u"", 3, 0);
        addGroup(u"Alpha", 9, 1, u"Drone", u"Venus", u"Venus", GS_INORBIT, u"", 3, 0);
        addGroup(u"Rigel", 0, 3, u"Cruiser", u"Mars", u"Mars", GS_INORBIT, u"", 3, 0);
        COrderHelpers(v).ComputeFleetSpeeds(fleets[u"Red"], v.RecordAt<RK_RACE>(races[u"Alpha"])->groups, false);

        S_PLANETSTATE* mars = v.RecordAt<RK_PLANET>(planets[u"Mars"]);
        mars->production = 4;
        mars->productionTarget = types[u"Alpha.Cruiser"];
        mars->productionProgress = 20;
    }
};
