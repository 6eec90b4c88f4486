#pragma once
// COrderContext: what the order commands share while one line is applied on a
// view mapped for writing: the importing race, the game option flags, the
// lookups by name and number, the race's chains, changes through newer copies,
// ship and fleet figures, and the naming of planets and groups in normalised
// lines. Lives for one line; the caller holds the database's lock.
//
// Records are always kept by link: an address is used only until the next
// call that may take a page (adding, copying, writing a text).
#include <QString>
#include <cstdint>
#include <string>

#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"

// A group as an order line names it: a number, or "max" (the highest number).
struct S_GROUPWORD {
    int32_t number = 0;
    bool isMax = false;
};

enum ERaceChain { RC_SHIPTYPES, RC_SCIENCES, RC_GROUPS, RC_FLEETS };

// Game option flags the order commands read besides the registry's EGameOption.
enum EOrderOption : uint32_t {
    OO_MAXINORDERS = 0x8,       // "max" names a group created by an earlier line
    OO_PLANETSBYNUMBER = 0x40,  // normalised lines name planets by "#" and number
};

class COrderContext {
public:
    explicit COrderContext(CGameDBView& view);

    CGameDBView& View() const { return m_View; }
    uint32_t Options() const { return m_Options; }
    bool HasOption(uint32_t flag) const { return (m_Options & flag) != 0; }
    // The importing race: the race of the database.
    const std::u16string& RaceName() const;

    // ---- Lookups: report-chain links, page -1 when absent ----------------------------
    S_STORAGELINK FindRace(const std::u16string& name);
    S_STORAGELINK OwnRace() { return FindRace(RaceName()); }
    // By name, or by "#" and a number (unless "#" names are planet names).
    S_STORAGELINK FindPlanet(const std::u16string& word);
    S_STORAGELINK FindGroup(const S_STORAGELINK& race, int32_t number);
    S_STORAGELINK FindFleet(const S_STORAGELINK& race, const std::u16string& name);
    // A ship type of the race in use (not deleted).
    S_STORAGELINK FindShipType(const S_STORAGELINK& race, const std::u16string& name);
    // A deleted ship type of the race, to tell "deleted" from "never existed".
    S_STORAGELINK FindDeletedShipType(const S_STORAGELINK& race, const std::u16string& name) const;
    // Sciences are found deleted or not.
    S_STORAGELINK FindScience(const S_STORAGELINK& race, const std::u16string& name);

    // ---- Chains ---------------------------------------------------------------------
    // Directory-entry position of one of a race's chains; page -1 when it has none.
    S_STORAGELINK RaceChain(const S_STORAGELINK& race, ERaceChain which) const;
    // The chain, started (and linked from the race) when missing; page -1 when no page can be had.
    S_STORAGELINK StartRaceChain(const S_STORAGELINK& race, ERaceChain which);
    S_STORAGELINK PlanetChain() const { return m_View.FindDirEntry(kKeyReport, RK_PLANET); }
    // Highest group number among the newest copies; -1 for an empty or missing chain.
    int32_t MaxGroupNumber(const S_STORAGELINK& groupChain) const { return m_View.GetMaxGroupNumber(groupChain); }

    // ---- Records ----------------------------------------------------------------------
    template <ERecordKind K>
    typename CGameDBView::Rec<K>* Newest(const S_STORAGELINK& link) const {
        return link.IsNone() ? nullptr : m_View.Newest<K>(link);
    }
    template <ERecordKind K>
    typename CGameDBView::Rec<K>* InChain(const S_STORAGELINK& link) const {
        return link.IsNone() ? nullptr : m_View.RecordAt<K>(link);
    }
    // Changes the record's changeable copy; fn must not take pages. False when no copy can be had.
    template <ERecordKind K, typename Fn>
    bool Change(const S_STORAGELINK& link, Fn&& fn) {
        if (link.IsNone()) return false;
        auto* r = m_View.WritableCopy<K>(link);
        if (!r) return false;
        fn(*r);
        return true;
    }
    // Adds a record created by an order to a chain; returns the link of the
    // record in the chain (whose newest copy carries the values), page -1 when none.
    template <ERecordKind K>
    S_STORAGELINK Add(const S_STORAGELINK& chain, const typename CGameDBView::Rec<K>& r) {
        S_STORAGELINK copy;
        if (chain.IsNone() || !m_View.AppendRecord<K>(chain, r, &copy)) return {};
        return ChainLinkOf(K, chain, copy);
    }
    std::u16string Text(const S_STORAGELINK& link) const { return m_View.ReadString(link); }
    QString QText(const S_STORAGELINK& link) const { return QString::fromStdU16String(Text(link)); }

    // ---- Figures ----------------------------------------------------------------------
    float MapSize() const;
    // Distance between two points, wrapping round the map unless the map is plain.
    float Distance(float x1, float y1, float x2, float y2) const;
    float DistanceSquared(float x1, float y1, float x2, float y2) const;
    // Mass and speed of one ship of a group with its ship type (newest copies).
    float ShipMass(const S_GROUPTECHSTATE& group) const;
    float ShipSpeed(const S_GROUPTECHSTATE& group) const;
    // Recomputes a fleet's figures from the groups of a chain (changeable copy); nothing for no fleet.
    void RecomputeFleet(const S_STORAGELINK& fleet, const S_STORAGELINK& groupChain) {
        if (!fleet.IsNone()) m_View.ComputeFleetSpeeds(fleet, groupChain, true);
    }
    // Adds to a planet's mass of the importing race's own groups.
    void AddOwnMass(const S_STORAGELINK& planet, float mass);
    // One turn of growth of a planet (changeable copy); adds the population and
    // industry gained to the importing race's totals when addToRace.
    bool GrowPlanet(const S_STORAGELINK& planet, const S_STORAGELINK& race, bool addToRace);

    // ---- Caches ----------------------------------------------------------------------
    // After the race's groups changed: their numbers, and the ship counts the
    // ship-type cache keeps, are stale.
    void DropGroupNumbers(const S_STORAGELINK& race);
    void DropRaceCaches(const S_STORAGELINK& race);
    void DropPlanetNames();
    void DropRaceAreas();

    // ---- Normalised lines ---------------------------------------------------------------
    // The group as a normalised line names it: "max" when the option asks for it,
    // the number equals the highest taken, and the group was created by an earlier line.
    QString GroupWord(const S_STORAGELINK& group, int32_t number, int32_t highest) const;
    // A planet in a normalised line: by its report name, or "#" and its number
    // (always by number when it has no report name). forSend adds the rule of "S".
    QString PlanetWord(const S_STORAGELINK& planet, bool forSend = false) const;
    // True when an earlier line renamed the planet.
    bool PlanetRenamed(const S_STORAGELINK& planet) const;
    QString ReportName(const S_STORAGELINK& planet) const;
    int32_t PlanetNumber(const S_STORAGELINK& planet) const;

private:
    S_STORAGELINK ChainLinkOf(int32_t kind, const S_STORAGELINK& chain, const S_STORAGELINK& copy) const;

    CGameDBView& m_View;
    uint32_t m_Options;
};

QString FormatFloat2(double value);
