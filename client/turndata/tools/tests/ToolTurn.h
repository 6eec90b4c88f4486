#pragma once
// A small turn of the race Alpha for the tool queries, written straight into
// a new turn database:
//   races   Alpha (own, relation 2; techs 2), Rigel (peace; techs 1), Vega (war; techs 1.5)
//   planets #1 Mars (Alpha, 10,10), #2 Venus (Alpha, 95,10), #3 Terra (free, 50,50),
//           #4 Rigelia (Rigel, 20,80), #5 Vegan (Vega, 5,10), #6 unnamed (free, 30,30); map 100
//   types   Alpha: Cruiser (10, 3 guns of 2, 5, 0), Hauler (5, 0, 0, 0, 10);
//           Rigel: Scout (1, 1 gun of 1, 1, 1); Vega: Brick (2, 0, 0, 0, 0)
//   groups  Alpha 1: 2 Cruiser at Mars; 2: 3 Hauler at Mars carrying 8 MAT (cargo tech 2);
//           3: 1 Cruiser launched Mars -> Terra; 4: 4 Hauler in space -> Mars;
//           Rigel 1: 5 Scout at Mars; Vega 1: 10 Brick at Venus
#include <functional>
#include <map>
#include <string>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/tests/TestGame.h"
#include "client/turndata/tests/TurnDBBuilder.h"

class CToolTurn {
public:
    explicit CToolTurn(uint32_t options = 0) : game(u"Alpha") {
        game.registry->SetOptions(options);
        CObjectLock<CGameDB> lock(&DB());
        CGameDBView view(DB(), CGameDBView::AllAccess);
        EXPECT_TRUE(view.IsValid());
        CTurnDBBuilder b(view);
        b.SetHeader(100);
        races[u"Alpha"] = b.AddRace(u"Alpha", 2, 2.0f);
        races[u"Rigel"] = b.AddRace(u"Rigel", 1, 1.0f);
        races[u"Vega"] = b.AddRace(u"Vega", 0, 1.5f);
        planets[u"Mars"] = b.AddPlanet(u"Mars", 1, 10, 10, races[u"Alpha"], 1000, 500, 300);
        planets[u"Venus"] = b.AddPlanet(u"Venus", 2, 95, 10, races[u"Alpha"], 500, 100, 100);
        planets[u"Terra"] = b.AddPlanet(u"Terra", 3, 50, 50);
        planets[u"Rigelia"] = b.AddPlanet(u"Rigelia", 4, 20, 80, races[u"Rigel"], 800, 200, 100);
        planets[u"Vegan"] = b.AddPlanet(u"Vegan", 5, 5, 10, races[u"Vega"], 300, 50, 50);
        planets[u"#6"] = b.AddPlanet(u"", 6, 30, 30);
        types[u"Cruiser"] = b.AddShipType(races[u"Alpha"], u"Cruiser", 10, 3, 2, 5, 0);
        types[u"Hauler"] = b.AddShipType(races[u"Alpha"], u"Hauler", 5, 0, 0, 0, 10);
        types[u"Scout"] = b.AddShipType(races[u"Rigel"], u"Scout", 1, 1, 1, 1, 1);
        types[u"Brick"] = b.AddShipType(races[u"Vega"], u"Brick", 2, 0, 0, 0, 0);
        groups[u"A1"] = b.AddGroup(races[u"Alpha"], 1, types[u"Cruiser"], 2, planets[u"Mars"], GS_INORBIT, 2.0f);
        S_GROUPTECHSTATE hauler;
        for (float& t : hauler.tech) t = 2.0f;
        hauler.number = 2;
        hauler.ships = 3;
        hauler.shipType = types[u"Hauler"];
        hauler.origin = hauler.destination = planets[u"Mars"];
        hauler.cargo = 1;
        hauler.load = 8;
        groups[u"A2"] = b.AddGroupRecord(races[u"Alpha"], hauler);
        S_GROUPTECHSTATE launched;
        for (float& t : launched.tech) t = 2.0f;
        launched.number = 3;
        launched.ships = 1;
        launched.shipType = types[u"Cruiser"];
        launched.origin = planets[u"Mars"];
        launched.destination = planets[u"Terra"];
        launched.state = GS_LAUNCHED;
        groups[u"A3"] = b.AddGroupRecord(races[u"Alpha"], launched);
        S_GROUPTECHSTATE inSpace = hauler;
        inSpace.number = 4;
        inSpace.ships = 4;
        inSpace.cargo = 3;
        inSpace.load = 0;
        inSpace.origin = planets[u"Venus"];
        inSpace.state = GS_INSPACE;
        groups[u"A4"] = b.AddGroupRecord(races[u"Alpha"], inSpace);
        groups[u"R1"] = b.AddGroup(races[u"Rigel"], 1, types[u"Scout"], 5, planets[u"Mars"]);
        groups[u"V1"] = b.AddGroup(races[u"Vega"], 1, types[u"Brick"], 10, planets[u"Venus"], GS_INORBIT, 1.5f);
    }

    CGameDB& DB() { return *game.db; }
    void SetOptions(uint32_t options) { game.registry->SetOptions(options); }

    // Changes a record of the report in place (tests set figures the builder leaves at 0).
    template <ERecordKind K, typename Fn>
    void Edit(const S_STORAGELINK& link, Fn&& fn) {
        CObjectLock<CGameDB> lock(&DB());
        CGameDBView view(DB(), CGameDBView::AllAccess);
        auto* r = view.RecordAt<K>(link);
        ASSERT_TRUE(r);
        auto copy = *r;
        fn(copy);
        *view.RecordAt<K>(link) = copy;
        DB().DropCaches();
    }
    void EditPlanet(const std::u16string& name, const std::function<void(S_PLANETSTATE&)>& fn) {
        Edit<RK_PLANET>(planets.at(name), fn);
    }
    // Runs fn(builder, view) on a writable view, for records a test adds.
    template <typename Fn>
    void Build(Fn&& fn) {
        CObjectLock<CGameDB> lock(&DB());
        CGameDBView view(DB(), CGameDBView::AllAccess);
        CTurnDBBuilder b(view);
        fn(b, view);
        DB().DropCaches();
    }
    // A closed zone of factor 0.5 over the corners (0,0), (20,0), (0,20): it holds Mars
    // and Vegan, and moves inside it count double.
    void AddZoneAroundMars() {
        Build([&](CTurnDBBuilder&, CGameDBView& view) {
            S_STORAGELINK corners[3];
            const float xy[3][2] = {{0, 0}, {20, 0}, {0, 20}};
            for (int i = 0; i < 3; ++i) corners[i] = CTurnDBBuilder(view).AddPlanet(u"", 50 + i, xy[i][0], xy[i][1]);
            const S_STORAGELINK items = view.FirstPage(RK_FIELDITEM, kKeyReport);
            S_STORAGELINK first;
            for (int i = 0; i < 3; ++i) {
                S_FIELDITEMRECORD item;
                item.planet = corners[i];
                const S_STORAGELINK l = view.AppendPlain(RK_FIELDITEM, items, &item);
                if (i == 0) first = l;
            }
            S_FIELDRECORD field;
            field.flag = 1;
            field.firstItem = first;
            field.items = 3;
            field.value = 0.5f;
            view.AppendPlain(RK_FIELD, view.FirstPage(RK_FIELD, kKeyReport), &field);
        });
    }
    template <ERecordKind K>
    typename CGameDBView::Rec<K> Newest(const S_STORAGELINK& link) {
        CObjectLock<CGameDB> lock(&DB());
        CGameDBView view(DB(), CGameDBView::ReadOnly);
        auto* r = view.Newest<K>(link);
        EXPECT_TRUE(r);
        return r ? *r : typename CGameDBView::Rec<K>{};
    }

    CTestGame game;
    std::map<std::u16string, S_STORAGELINK> races, planets, types, groups;
};
