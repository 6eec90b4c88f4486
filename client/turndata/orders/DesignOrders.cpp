/*
 * Applies the orders that create, delete, rename or merge a race's ship types and sciences. The
 * public methods check the order against the own race's records first, report a refusal through
 * out, and only then add a record or mark one DS_DELETED. Groups and planets refer to these
 * records by link, so a delete is refused while something uses the type or science, and a rename
 * moves the links over. At the end the context's lookups are updated or dropped for later order
 * lines, and out.normalized gets the order text.
 */
#include "client/turndata/orders/DesignOrders.h"

#include <QStringBuilder>
#include <vector>

#include "client/foundation/Text.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/OrderHelpers.h"

namespace {}  // namespace

void CDesignOrders::DesignShipType(const std::u16string& name, float drive, int32_t armament, float weapons,
                                   float shields, float cargo, S_ORDEROUTCOME& out) {
    const S_STORAGELINK race = m_Ctx.OwnRace();
    if (race.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    // FindShipType skips types marked deleted, so a name freed by an earlier delete can be
    // designed again.
    if (!m_Ctx.FindShipType(race, name).IsNone()) {
        out.Fail(OM_SHIPTYPE_EXISTS, {WStringToCString(name)}, 1);
        return;
    }
    const S_STORAGELINK chain = m_Ctx.StartRaceChain(race, RC_SHIPTYPES);
    S_SHIPTYPERECORD t;
    t.drive = drive;
    t.armament = armament;
    t.weapons = weapons;
    t.shields = shields;
    t.cargo = cargo;
    t.status = DS_REPORT;
    t.owner = race;
    // The record holds only a link to its name, so the name is written first. Without the chain or
    // the name nothing is added.
    t.name = m_Ctx.View().WriteString(name, kKeyOrders);
    const S_STORAGELINK added = chain.IsNone() || t.name.IsNone() ? S_STORAGELINK() : m_Ctx.Add<RK_SHIPTYPE>(chain, t);
    if (added.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    m_Ctx.NoteShipTypeAdded(race, name, added);
    // Design and delete share the letter D; the numbers after the name tell them apart.
    out.normalized = QStringLiteral("D ") % WStringToCString(name) % QLatin1Char(' ') % FormatFloat2(drive) %
                     QLatin1Char(' ') % QString::number(armament) % QLatin1Char(' ') % FormatFloat2(weapons) %
                     QLatin1Char(' ') % FormatFloat2(shields) % QLatin1Char(' ') % FormatFloat2(cargo);
}

// A type is deleted only when no group of the race uses it and no planet of the race has it in
// production, because both hold links to its record.
void CDesignOrders::DeleteShipType(const std::u16string& name, S_ORDEROUTCOME& out) {
    const S_STORAGELINK race = m_Ctx.OwnRace();
    const S_STORAGELINK chain = m_Ctx.RaceChain(race, RC_SHIPTYPES);
    if (race.IsNone() || chain.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    const S_STORAGELINK type = m_Ctx.FindShipType(race, name);
    if (type.IsNone()) {
        // A type deleted by an earlier line is told apart from one that never existed.
        const bool deleted = !m_Ctx.FindDeletedShipType(race, name).IsNone();
        out.Fail(deleted ? OM_SHIPTYPE_DELETED : OM_NO_SHIPTYPE, {WStringToCString(name)}, 1);
        return;
    }
    CGameDBView& view = m_Ctx.View();
    if (COrderHelpers(view).IsShipTypeUsed(m_Ctx.RaceChain(race, RC_GROUPS), type)) {
        out.Fail(OM_SHIPTYPE_USED, {WStringToCString(name)}, 1);
        return;
    }
    if (COrderHelpers(view).IsShipTypeInProduction(m_Ctx.PlanetChain(), race, type)) {
        out.Fail(OM_SHIPTYPE_IN_PRODUCTION, {WStringToCString(name)}, 1);
        return;
    }
    if (!m_Ctx.Change<RK_SHIPTYPE>(type, [](S_SHIPTYPERECORD& t) { t.status = DS_DELETED; })) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    // Unlike a deleted science, a deleted type is no longer found by FindShipType, so the race's
    // lookups are dropped instead of only its counts.
    m_Ctx.DropRaceCaches(race);
    out.normalized = QStringLiteral("D ") % WStringToCString(name);
}

// Shared by a science and its "_" twin. Returns an empty link when something could not be added
// and leaves the message to the caller, who must also have checked that the name is free.
S_STORAGELINK CDesignOrders::AddScience(const S_STORAGELINK& race, const std::u16string& name, const float shares[4]) {
    const S_STORAGELINK chain = m_Ctx.StartRaceChain(race, RC_SCIENCES);
    if (chain.IsNone()) return {};
    S_SCIENCERECORD s;
    for (int i = 0; i < 4; ++i) s.shares[i] = shares[i];
    s.status = DS_REPORT;
    s.owner = race;
    s.name = m_Ctx.View().WriteString(name, kKeyOrders);
    const S_STORAGELINK added = s.name.IsNone() ? S_STORAGELINK() : m_Ctx.Add<RK_SCIENCE>(chain, s);
    if (!added.IsNone()) m_Ctx.NoteScienceAdded(race, name, added);
    return added;
}

void CDesignOrders::DesignScience(const std::u16string& nameIn, float drive, float weapons, float shields, float cargo,
                                  S_ORDEROUTCOME& out) {
    const S_STORAGELINK race = m_Ctx.OwnRace();
    if (race.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    std::u16string name = nameIn;
    if (m_Ctx.HasOption(GO_OPTIONSREAD)) {
        // A leading "_" marks a twin, so it is cut off: "__Fast" becomes "Fast", while "Fa_st"
        // stays as it is.
        const size_t keep = name.find_first_not_of(u'_');
        name = keep == std::u16string::npos ? std::u16string() : name.substr(keep);
        if (name.empty()) {
            // Nothing is left of a name made of "_" only.
            out.Fail(OM_SCIENCE_UNDERSCORE, {WStringToCString(nameIn)}, 1);
            return;
        }
    }
    // FindScience also finds deleted sciences, so the name of a deleted one stays taken, unlike
    // that of a ship type.
    if (!m_Ctx.FindScience(race, name).IsNone()) {
        out.Fail(OM_SCIENCE_EXISTS, {WStringToCString(name)}, 1);
        return;
    }
    const float shares[4] = {drive, weapons, shields, cargo};
    if (AddScience(race, name, shares).IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    // With GO_TURBOTECH a new science gets a twin of equal shares, "_Fast" for "Fast". A twin that
    // is already there, even a deleted one, is left alone.
    const std::u16string twin = u"_" + name;
    if (m_Ctx.HasOption(GO_TURBOTECH) && m_Ctx.FindScience(race, twin).IsNone()) AddScience(race, twin, shares);
    out.normalized = QStringLiteral("H ") % WStringToCString(name) % QLatin1Char(' ') % FormatFloat2(drive) %
                     QLatin1Char(' ') % FormatFloat2(weapons) % QLatin1Char(' ') % FormatFloat2(shields) %
                     QLatin1Char(' ') % FormatFloat2(cargo);
}

bool CDesignOrders::IsScienceResearched(const S_STORAGELINK& race, const S_STORAGELINK& science) const {
    return COrderHelpers(m_Ctx.View()).IsScienceInResearch(m_Ctx.PlanetChain(), race, science);
}

// Deletes a science together with its twin. Everything that can refuse the order is checked before
// the first record is marked, so a refusal leaves both as they were.
void CDesignOrders::DeleteScience(const std::u16string& name, S_ORDEROUTCOME& out) {
    const S_STORAGELINK race = m_Ctx.OwnRace();
    const S_STORAGELINK chain = m_Ctx.RaceChain(race, RC_SCIENCES);
    if (race.IsNone() || chain.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    if (m_Ctx.HasOption(GO_OPTIONSREAD) && !name.empty() && name[0] == u'_') {
        out.Fail(OM_SCIENCE_UNDERSCORE, {WStringToCString(name)}, 1);
        return;
    }
    const S_STORAGELINK science = m_Ctx.FindScience(race, name);
    if (science.IsNone()) {
        out.Fail(OM_NO_SCIENCE, {WStringToCString(name)}, 1);
        return;
    }
    if (IsScienceResearched(race, science)) {
        out.Fail(OM_SCIENCE_RESEARCHED, {WStringToCString(name)}, 1);
        return;
    }
    S_STORAGELINK twin;
    // Research on the twin blocks the order too: deleting "Fast" while a planet researches "_Fast"
    // is refused, with the twin's name in the message.
    if (m_Ctx.HasOption(GO_TURBOTECH)) {
        twin = m_Ctx.FindScience(race, u"_" + name);
        if (!twin.IsNone() && IsScienceResearched(race, twin)) {
            out.Fail(OM_SCIENCE_RESEARCHED, {QStringLiteral("_") + WStringToCString(name)}, 1);
            return;
        }
    }
    // Needed because FindScience also returns sciences that are already deleted.
    const S_SCIENCERECORD* s = m_Ctx.Newest<RK_SCIENCE>(science);
    if (s && s->status == DS_DELETED) {
        out.Fail(OM_SCIENCE_DELETED, {WStringToCString(name)}, 1);
        return;
    }
    m_Ctx.Change<RK_SCIENCE>(science, [](S_SCIENCERECORD& w) { w.status = DS_DELETED; });
    if (!twin.IsNone()) m_Ctx.Change<RK_SCIENCE>(twin, [](S_SCIENCERECORD& w) { w.status = DS_DELETED; });
    // Deleted sciences are still found by name: only counts may have changed.
    m_Ctx.CountsChanged(race);
    out.normalized = QStringLiteral("H ") % WStringToCString(name);
}

// Works in two ways. If newName is free, a copy of the old design is added under it; if an equal
// design already has that name, that type takes over. Either way the old type is then marked
// deleted, and the groups and planets that use it are moved to the other record.
void CDesignOrders::RenameShipType(const std::u16string& oldName, const std::u16string& newName, S_ORDEROUTCOME& out) {
    const S_STORAGELINK race = m_Ctx.OwnRace();
    if (race.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    if (oldName == newName) {
        out.Fail(OM_SAME_NAME, {}, 2);
        return;
    }
    const S_STORAGELINK oldType = m_Ctx.FindShipType(race, oldName);
    if (oldType.IsNone()) {
        out.Fail(OM_SHIPTYPE_IN_PRODUCTION, {WStringToCString(oldName)}, 1);
        return;
    }
    S_STORAGELINK newType = m_Ctx.FindShipType(race, newName);
    const S_SHIPTYPERECORD oldValues = *m_Ctx.Newest<RK_SHIPTYPE>(oldType);
    if (!newType.IsNone() && !ShipTypeBlocksEqual(*m_Ctx.Newest<RK_SHIPTYPE>(newType), oldValues)) {
        out.Fail(OM_OTHER_DESIGN, {}, 2);
        return;
    }
    const S_STORAGELINK nameLink = m_Ctx.View().WriteString(newName, kKeyOrders);
    if (newType.IsNone()) {
        S_SHIPTYPERECORD t = oldValues;
        t.name = nameLink;
        t.status = DS_REPORT;
        newType = m_Ctx.Add<RK_SHIPTYPE>(m_Ctx.RaceChain(race, RC_SHIPTYPES), t);
        m_Ctx.DropRaceCaches(race);
        if (newType.IsNone()) {
            out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
            return;
        }
    }
    m_Ctx.Change<RK_SHIPTYPE>(oldType, [](S_SHIPTYPERECORD& t) { t.status = DS_DELETED; });
    m_Ctx.Change<RK_SHIPTYPE>(newType, [&](S_SHIPTYPERECORD& t) { t.name = nameLink; });
    CGameDBView& view = m_Ctx.View();
    std::vector<S_STORAGELINK> links;
    // The links are collected first and the records changed afterwards, so the chain is not walked
    // while its records change.
    view.CollectLinks(m_Ctx.RaceChain(race, RC_GROUPS), links);
    for (const S_STORAGELINK& link : links)
        if (const S_GROUPTECHSTATE* g = view.Newest<RK_GROUP>(link); g && g->shipType == oldType)
            m_Ctx.Change<RK_GROUP>(link, [&](S_GROUPTECHSTATE& w) { w.shipType = newType; });
    links.clear();
    view.CollectLinks(m_Ctx.PlanetChain(), links);
    // A planet's target is compared with the ship type only under production 4; for other
    // productions the link is left alone.
    for (const S_STORAGELINK& link : links)
        if (const S_PLANETSTATE* p = view.Newest<RK_PLANET>(link);
            p && p->production == 4 && p->productionTarget == oldType)
            m_Ctx.Change<RK_PLANET>(link, [&](S_PLANETSTATE& w) { w.productionTarget = newType; });
    // In a merge nothing was dropped yet, and in a rename the old type was marked deleted only
    // after the first drop.
    m_Ctx.DropRaceCaches(race);
    out.normalized = QStringLiteral("T ") % WStringToCString(oldName) % QLatin1Char(' ') % WStringToCString(newName);
}
