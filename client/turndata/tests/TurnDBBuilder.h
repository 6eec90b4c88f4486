#pragma once
// Test helper: builds a small turn database by writing its records directly,
// the way the report parser lays them out (key 0, race chains linked from the
// race record). Header-only so the tests of later subsystems (order import,
// report parser, views) can include "client/turndata/tests/TurnDBBuilder.h".
// It works on a view with all access of a database whose lock the caller holds;
// every method returns links, never addresses, since adding may grow the file.
#include <string>

#include "client/turndata/GameDBView.h"

class CTurnDBBuilder {
public:
    explicit CTurnDBBuilder(CGameDBView& view) : m_View(view) {}

    S_STORAGELINK SetHeader(float mapSize, int32_t turn = 1, int32_t planets = 0) {
        S_GAMEDBHEADER h;
        h.mapSize = mapSize;
        h.turn = turn;
        h.planets = planets;
        const S_STORAGELINK entry = m_View.FirstPage(RK_HEADER, kKeyReport);
        S_STORAGELINK at(m_View.EntryPage(entry), 0);
        if (auto* existing = m_View.RecordAt<RK_HEADER>(at)) {
            *existing = h;
            return at;
        }
        return m_View.AppendPlain(RK_HEADER, entry, &h);
    }

    // A race; relation 0 war, 1 peace, 2 other (the file's own race).
    S_STORAGELINK AddRace(const std::u16string& name, int32_t relation = 1, float techLevel = 1.0f) {
        S_RACESTATE r;
        r.name = m_View.WriteString(name, kKeyReport);
        r.relation = relation;
        for (float& t : r.tech) t = techLevel;
        return m_View.AppendPlain(RK_RACE, m_View.FirstPage(RK_RACE, kKeyReport), &r);
    }

    // A planet; the owner makes it inhabited (state 2), else it is uninhabited (state 1).
    S_STORAGELINK AddPlanet(const std::u16string& name, int32_t number, float x, float y,
                            const S_STORAGELINK& owner = S_STORAGELINK(), float size = 1000, float population = 0,
                            float industry = 0) {
        S_PLANETSTATE p;
        p.name = m_View.WriteString(name, kKeyReport);
        p.number = number;
        p.x = x;
        p.y = y;
        p.owner = owner;
        p.state = owner.IsNone() ? 1 : 2;
        p.size = size;
        p.population = population;
        p.industry = industry;
        p.production = 5;
        return m_View.AppendPlain(RK_PLANET, m_View.FirstPage(RK_PLANET, kKeyReport), &p);
    }

    S_STORAGELINK AddShipType(const S_STORAGELINK& race, const std::u16string& name, float drive, int32_t armament,
                              float weapons, float shields, float cargo, int32_t status = DS_REPORT) {
        S_SHIPTYPERECORD t;
        t.drive = drive;
        t.armament = armament;
        t.weapons = weapons;
        t.shields = shields;
        t.cargo = cargo;
        t.status = status;
        t.owner = race;
        t.name = m_View.WriteString(name, kKeyReport);
        return m_View.AppendPlain(RK_SHIPTYPE, Chain(race, RK_SHIPTYPE), &t);
    }

    S_STORAGELINK AddScience(const S_STORAGELINK& race, const std::u16string& name, float d, float w, float s, float c,
                             int32_t status = DS_REPORT) {
        S_SCIENCERECORD r;
        r.shares[0] = d;
        r.shares[1] = w;
        r.shares[2] = s;
        r.shares[3] = c;
        r.status = status;
        r.owner = race;
        r.name = m_View.WriteString(name, kKeyReport);
        return m_View.AppendPlain(RK_SCIENCE, Chain(race, RK_SCIENCE), &r);
    }

    // A group in orbit of (or bound for) a planet; the record's owner is set to the race.
    S_STORAGELINK AddGroup(const S_STORAGELINK& race, int32_t number, const S_STORAGELINK& shipType, int32_t ships,
                           const S_STORAGELINK& planet, int32_t state = GS_INORBIT, float techLevel = 1.0f) {
        S_GROUPTECHSTATE g;
        for (float& t : g.tech) t = techLevel;
        g.number = number;
        g.ships = ships;
        g.shipType = shipType;
        g.origin = planet;
        g.destination = planet;
        g.state = state;
        return AddGroupRecord(race, g);
    }
    S_STORAGELINK AddGroupRecord(const S_STORAGELINK& race, S_GROUPTECHSTATE g) {
        g.owner = race;
        return m_View.AppendPlain(RK_GROUP, Chain(race, RK_GROUP), &g);
    }

    S_STORAGELINK AddFleet(const S_STORAGELINK& race, const std::u16string& name) {
        S_FLEETRECORD f;
        f.owner = race;
        f.name = m_View.WriteString(name, kKeyReport);
        return m_View.AppendPlain(RK_FLEET, Chain(race, RK_FLEET), &f);
    }

    S_STORAGELINK AddBattle(const S_STORAGELINK& planet, int32_t indexAtPlanet) {
        S_BATTLERECORD b;
        b.planet = planet;
        b.indexAtPlanet = indexAtPlanet;
        return m_View.AppendPlain(RK_BATTLE, m_View.FirstPage(RK_BATTLE, kKeyReport), &b);
    }

    S_STORAGELINK AddTeam(const std::u16string& name) {
        S_TEAMRECORD t;
        t.name = m_View.WriteString(name, kKeyReport);
        return m_View.AppendPlain(RK_TEAM, m_View.FirstPage(RK_TEAM, kKeyReport), &t);
    }

    // A hero: kinds 0 and 1 stand for a ship type, kind 2 (artefact) carries its own name.
    S_STORAGELINK AddHero(uint8_t kind, const S_STORAGELINK& race, const S_STORAGELINK& shipType,
                          const std::u16string& name = {}) {
        S_HERORECORD h;
        h.kind = kind;
        h.race = race;
        h.shipType = shipType;
        h.name = m_View.WriteString(name, kKeyReport);
        return m_View.AppendPlain(RK_HERO, m_View.FirstPage(RK_HERO, kKeyReport), &h);
    }

    // The race's chain of a kind (ship types, sciences, groups, fleets), started when missing.
    S_STORAGELINK Chain(const S_STORAGELINK& race, ERecordKind kind) {
        S_RACESTATE* r = m_View.RecordAt<RK_RACE>(race);
        if (!r) return {};
        const S_STORAGELINK existing = ChainLink(*r, kind);
        if (!existing.IsNone()) return existing;
        const S_STORAGELINK started = m_View.NewPage(kind, kKeyReport);
        r = m_View.RecordAt<RK_RACE>(race);  // taking a page may have grown the file
        ChainLink(*r, kind) = started;
        return started;
    }

    static S_STORAGELINK& ChainLink(S_RACESTATE& r, ERecordKind kind) {
        switch (kind) {
            case RK_SHIPTYPE:
                return r.shipTypes;
            case RK_SCIENCE:
                return r.sciences;
            case RK_GROUP:
                return r.groups;
            default:
                return r.fleets;
        }
    }

private:
    CGameDBView& m_View;
};
