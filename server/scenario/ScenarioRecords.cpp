/*
 * Reads and writes the individual records of a scenario: races with their sciences, designs,
 * groups and heroes, and planets. Each record works on the storage node it is given and passes the
 * same node to its base part, so base and derived values lie side by side in one node. Nested
 * records get views of their own. Words in the storage become numeric codes on loading and words
 * again on saving; some unknown words refuse the scenario, others fall back. A race is checked as
 * a whole after its last part is loaded.
 */
#include "server/scenario/ScenarioRecords.h"

#include "server/scenario/ScenarioException.h"
#include "server/scenario/ScenarioWords.h"

namespace SCENARIO {
namespace {

using Race = ScenarioRecords::Race;

void LoadLevels(IStorageAccess& s, ScenarioRecords::TechLevel& t, const char16_t* d, const char16_t* w,
                const char16_t* sh, const char16_t* c) {
    ReadFiniteReal(s, d, t.drive);
    ReadFiniteReal(s, w, t.weapons);
    ReadFiniteReal(s, sh, t.shields);
    ReadFiniteReal(s, c, t.cargo);
}

// Only the first child with this name is read; further ones are ignored.
void LoadModifierChild(IStorageAccess& s, const char16_t* key, Race::TechModifier& modifier) {
    // Counted through a selection, so a missing node leaves the modifier neutral in every back end.
    StoragePtr view = s.SelectChildren(key, false);
    if (view->GetCount() > 0) {
        view->SelectItem(0);
        modifier.Load(*view);
    }
}

// Writes the child even when the modifier is neutral, so a saved hero or hero type has both
// modifier nodes.
void SaveModifierChild(IStorageAccess& s, const char16_t* key, const Race::TechModifier& modifier) {
    StoragePtr view = s.AddChild(key, true);
    modifier.Save(*view);
}

}  // namespace

bool ScenarioRecords::Point::Load(IStorageAccess& s) {
    ReadFiniteReal(s, u"X", X);
    ReadFiniteReal(s, u"Y", Y);
    return true;
}

bool ScenarioRecords::Point::Save(IStorageAccess& s) const {
    s.WriteReal(u"X", X);
    s.WriteReal(u"Y", Y);
    return true;
}

bool ScenarioRecords::TechLevel::Load(IStorageAccess& s) {
    LoadLevels(s, *this, u"drive", u"weapons", u"shields", u"cargo");
    return true;
}

bool ScenarioRecords::TechLevel::Save(IStorageAccess& s) const {
    s.WriteReal(u"drive", drive);
    s.WriteReal(u"weapons", weapons);
    s.WriteReal(u"shields", shields);
    s.WriteReal(u"cargo", cargo);
    return true;
}

// Each technology has two values: the key ending in _k fills factors and the one ending in _c
// fills addends. Save must use the same pairing, or the two would change places on the next load.
void Race::TechModifier::Load(IStorageAccess& s) {
    ReadFiniteReal(s, u"drive_k", factors.drive);
    ReadFiniteReal(s, u"drive_c", addends.drive);
    ReadFiniteReal(s, u"weapons_k", factors.weapons);
    ReadFiniteReal(s, u"weapons_c", addends.weapons);
    ReadFiniteReal(s, u"shields_k", factors.shields);
    ReadFiniteReal(s, u"shields_c", addends.shields);
    ReadFiniteReal(s, u"cargo_k", factors.cargo);
    ReadFiniteReal(s, u"cargo_c", addends.cargo);
}

void Race::TechModifier::Save(IStorageAccess& s) const {
    s.WriteReal(u"drive_k", factors.drive);
    s.WriteReal(u"drive_c", addends.drive);
    s.WriteReal(u"weapons_k", factors.weapons);
    s.WriteReal(u"weapons_c", addends.weapons);
    s.WriteReal(u"shields_k", factors.shields);
    s.WriteReal(u"shields_c", addends.shields);
    s.WriteReal(u"cargo_k", factors.cargo);
    s.WriteReal(u"cargo_c", addends.cargo);
}

// The m_ keys set a design's values apart from the plain drive, weapons, shields and cargo keys of
// TechLevel. The arm value is an integer, the others are reals.
void Race::ShipType::Load(IStorageAccess& s) {
    ReadFiniteReal(s, u"m_drive", drive);
    s.ReadInteger(u"m_arm", arm);
    ReadFiniteReal(s, u"m_weapons", weapons);
    ReadFiniteReal(s, u"m_shields", shields);
    ReadFiniteReal(s, u"m_cargo", cargo);
}

void Race::ShipType::Save(IStorageAccess& s) const {
    s.WriteReal(u"m_drive", drive);
    s.WriteInteger(u"m_arm", arm);
    s.WriteReal(u"m_weapons", weapons);
    s.WriteReal(u"m_shields", shields);
    s.WriteReal(u"m_cargo", cargo);
}

// The modifiers are read through separate views, so s still stands on this hero type when
// ShipType::Load reads the design from it. The result of FindWord is not tested, so an unknown
// word does not refuse the scenario here.
void Race::HeroesType::Load(IStorageAccess& s) {
    std::u16string word;
    s.ReadString(u"type", word);
    FindWord(VORLAX_KERNEL::g_HeroesTypeKindsByName(), word, kind);
    LoadModifierChild(s, u"to_friends", to_friends);
    LoadModifierChild(s, u"to_enemies", to_enemies);
    ShipType::Load(s);
}

void Race::HeroesType::Save(IStorageAccess& s) const {
    s.WriteString(u"type", WordOf(VORLAX_KERNEL::g_HeroesTypeKindsByValue(), kind));
    SaveModifierChild(s, u"to_friends", to_friends);
    SaveModifierChild(s, u"to_enemies", to_enemies);
    ShipType::Save(s);
}

// The group's tech levels are its base part and come from the same node. The location is only
// stored here; whether it is a planet number or a position among the race's own planets is decided
// when groups are placed.
bool Race::Group::Load(IStorageAccess& s) {
    s.ReadString(u"name", name);
    s.ReadInteger(u"num", num);
    ReadFiniteReal(s, u"cargo_weight", cargo_weight);
    std::string cargoWord;
    s.ReadString(u"cargo_type", cargoWord);
    int cargoKind = VORLAX_KERNEL::FindCargoKind(cargoWord);
    // An unknown cargo word is no error: FindCargoKind returns a negative value and the group gets
    // cargo type 3.
    cargo_type = cargoKind >= 0 ? cargoKind : 3;
    s.ReadInteger(u"location", location);
    return TechLevel::Load(s);
}

bool Race::Group::Save(IStorageAccess& s) const {
    s.WriteString(u"name", name);
    s.WriteInteger(u"num", num);
    s.WriteReal(u"cargo_weight", cargo_weight);
    std::string cargoWord;
    // A cargo type without a name in the table is left out instead of being written as a wrong
    // word.
    if (NameOfValue(VORLAX_KERNEL::g_CargoKindNames, cargo_type, cargoWord)) s.WriteString(u"cargo_type", cargoWord);
    s.WriteInteger(u"location", location);
    return TechLevel::Save(s);
}

// A hero is a group with a kind and two modifiers added. As with HeroesType, the modifier views
// leave s in place for Group::Load.
bool Race::Hero::Load(IStorageAccess& s) {
    std::u16string word;
    s.ReadString(u"type", word);
    FindWord(VORLAX_KERNEL::g_HeroKindsByName(), word, kind);
    LoadModifierChild(s, u"to_friends", to_friends);
    LoadModifierChild(s, u"to_enemies", to_enemies);
    return Group::Load(s);
}

bool Race::Hero::Save(IStorageAccess& s) const {
    s.WriteString(u"type", WordOf(VORLAX_KERNEL::g_HeroKindsByValue(), kind));
    SaveModifierChild(s, u"to_friends", to_friends);
    SaveModifierChild(s, u"to_enemies", to_enemies);
    return Group::Save(s);
}

// All plain values, including the race's tech levels, must be read before the first SelectNode.
// After it, s stands on a section such as "sciences", and reads would no longer see the race node.
bool Race::Load(IStorageAccess& s) {
    std::string typeWord;
    s.ReadString(u"type", typeWord);
    int slotType = VORLAX_KERNEL::FindRaceSlotType(typeWord);
    // Unlike hero kinds and cargo words, an unknown race type refuses the whole scenario.
    if (slotType < 0) throw CScenarioException(std::string("Invalid race type."));
    type = slotType;
    s.ReadInteger(u"id", id);
    s.ReadString(u"name", name);
    s.ReadString(u"address", address);
    s.ReadString(u"teamname", teamname);
    s.ReadString(u"codepage", codepage);
    s.ReadString(u"archive", archive);
    s.ReadString(u"password", password);
    // Without this key role_state keeps the value it had before the call.
    if (s.HasKey(u"role_state")) s.ReadString(u"role_state", role_state);
    bool result = TechLevel::Load(s);

    // Cleared before the section is looked for, so a race without it ends with an empty map
    // instead of old entries. The designs, groups and heroes below follow the same rule.
    sciences.clear();
    if (s.SelectNode(u"sciences", true)) {
        StoragePtr items = s.SelectChildren(u"science", false);
        for (int i = 0; i < items->GetCount(); ++i) {
            items->SelectItem(i);
            std::string scienceName;
            items->ReadString(u"name", scienceName);
            // Sciences are keyed by name, so a second one with the same name loads over the first.
            sciences[scienceName].Load(*items);
        }
    }

    shiptypes.clear();
    heroestypes.clear();
    if (s.SelectNode(u"shiptypes", true)) {
        // Ship types and hero types share one parent node but go into separate maps, so a name
        // used in both does not overwrite anything.
        StoragePtr ships = s.SelectChildren(u"shiptype", false);
        StoragePtr heroTypes = s.SelectChildren(u"heroestype", false);
        for (int i = 0; i < ships->GetCount(); ++i) {
            ships->SelectItem(i);
            std::string typeName;
            ships->ReadString(u"name", typeName);
            shiptypes[typeName].Load(*ships);
        }
        for (int i = 0; i < heroTypes->GetCount(); ++i) {
            heroTypes->SelectItem(i);
            std::string typeName;
            heroTypes->ReadString(u"name", typeName);
            heroestypes[typeName].Load(*heroTypes);
        }
    }

    groups.clear();
    heroes.clear();
    if (s.SelectNode(u"groups", true)) {
        StoragePtr groupItems = s.SelectChildren(u"group", false);
        StoragePtr heroItems = s.SelectChildren(u"hero", false);
        // Groups and heroes are lists without a key: they keep the order of their views, and equal
        // names stay separate entries.
        groups.resize(groupItems->GetCount());
        for (size_t i = 0; i < groups.size(); ++i) {
            groupItems->SelectItem(static_cast<int>(i));
            groups[i].Load(*groupItems);
        }
        heroes.resize(heroItems->GetCount());
        for (size_t i = 0; i < heroes.size(); ++i) {
            heroItems->SelectItem(static_cast<int>(i));
            heroes[i].Load(*heroItems);
        }
    }

    // These checks take the whole race, so they run only after levels, designs, groups and heroes
    // are all in place.
    CheckRaceLevels(*this);
    CheckShipTypes(*this);
    CheckRaceGroups(*this);
    return result;
}

// Hero types are written before ship types and heroes before groups. Load selects each kind by
// node name, so mixing them under one parent loses nothing.
bool Race::Save(IStorageAccess& s) const {
    std::string typeWord;
    if (NameOfValue(VORLAX_KERNEL::g_RaceSlotTypes, type, typeWord)) s.WriteString(u"type", typeWord);
    s.WriteInteger(u"id", id);
    s.WriteString(u"name", name);
    s.WriteString(u"address", address);
    s.WriteString(u"teamname", teamname);
    s.WriteString(u"codepage", codepage);
    s.WriteString(u"archive", archive);
    s.WriteString(u"password", password);
    s.WriteString(u"role_state", role_state);
    // The qualified name is needed, as a plain Save(s) would call this method again.
    TechLevel::Save(s);

    StoragePtr scienceNode = s.AddChild(u"sciences", true);
    for (const auto& [scienceName, levels] : sciences) {
        StoragePtr item = scienceNode->AddChild(u"science", true);
        item->WriteString(u"name", scienceName);
        // Writes just the four levels of the base part; the science's name is stored beside them
        // and becomes the map key on loading.
        levels.TechLevel::Save(*item);
    }
    StoragePtr typesNode = s.AddChild(u"shiptypes", true);
    for (const auto& [typeName, design] : heroestypes) {
        StoragePtr item = typesNode->AddChild(u"heroestype", true);
        item->WriteString(u"name", typeName);
        design.Save(*item);
    }
    for (const auto& [typeName, design] : shiptypes) {
        StoragePtr item = typesNode->AddChild(u"shiptype", true);
        item->WriteString(u"name", typeName);
        design.Save(*item);
    }
    StoragePtr groupsNode = s.AddChild(u"groups", true);
    for (const auto& hero : heroes) {
        StoragePtr item = groupsNode->AddChild(u"hero", true);
        hero.Save(*item);
    }
    for (const auto& group : groups) {
        StoragePtr item = groupsNode->AddChild(u"group", true);
        group.Save(*item);
    }
    return true;
}

// Expects the bare password, without the player name and "_" in front. Name, password and type
// change together, so the slot is taken in one step.
void Race::SetPlayer(const std::string& playerName, const std::string& playerPassword) {
    name = playerName;
    password = playerPassword;
    type = 2;
}

// Compares the base part through TechLevel's own operator, then the race's values, maps and lists.
// A new stored field must be added here as well as to Load and Save, or CScenario::SameContent
// will miss changes to it.
bool Race::SameStoredFields(const Race& o) const {
    return TechLevel::operator==(o) && id == o.id && type == o.type && name == o.name && address == o.address &&
           teamname == o.teamname && password == o.password && archive == o.archive && codepage == o.codepage &&
           role_state == o.role_state && sciences == o.sciences && shiptypes == o.shiptypes && groups == o.groups &&
           heroestypes == o.heroestypes && heroes == o.heroes;
}

// With a password, the stored one is extended first: race "Ann" with password "x1" matches only
// the text "Ann_x1". Without one, the name alone decides, which is how RegisterPlayer finds out
// that a name is taken.
bool ScenarioRecords::RaceMatch::operator()(const Race& race) const {
    if (race.name != m_name) return false;
    return !m_withPassword || m_password == race.name + "_" + race.password;
}

bool ScenarioRecords::Planet::Load(IStorageAccess& s) {
    ReadFiniteReal(s, u"res", res);
    ReadFiniteReal(s, u"size", size);
    s.ReadString(u"name", name);
    ReadFiniteReal(s, u"pop", pop);
    ReadFiniteReal(s, u"ind", ind);
    ReadFiniteReal(s, u"L", L);
    std::u16string prodWord;
    s.ReadString(u"prod_type", prodWord);
    // An unknown production word leaves prod_type as it was. The owner read below is checked later
    // against the race list by CScenario::CheckReferences.
    if (int kind = VORLAX_KERNEL::FindProductionKind(prodWord); kind >= 0) prod_type = kind;
    s.ReadString(u"prod_name", prod_name);
    s.ReadInteger(u"idx3", idx3);
    s.ReadInteger(u"owner", owner);
    ReadFiniteReal(s, u"mat", mat);
    ReadFiniteReal(s, u"cap", cap);
    ReadFiniteReal(s, u"col", col);
    return Point::Load(s);
}

bool ScenarioRecords::Planet::Save(IStorageAccess& s) const {
    s.WriteReal(u"res", res);
    s.WriteReal(u"size", size);
    s.WriteString(u"name", name);
    s.WriteReal(u"pop", pop);
    s.WriteReal(u"ind", ind);
    s.WriteReal(u"L", L);
    std::u16string_view prodWord = VORLAX_KERNEL::ProductionKindName(prod_type);
    // A production type without a name gets no key, so a later Load finds no word for it.
    if (!prodWord.empty()) s.WriteString(u"prod_type", std::u16string(prodWord));
    s.WriteString(u"prod_name", prod_name);
    s.WriteInteger(u"idx3", idx3);
    s.WriteInteger(u"owner", owner);
    s.WriteReal(u"mat", mat);
    s.WriteReal(u"cap", cap);
    s.WriteReal(u"col", col);
    return Point::Save(s);
}

// Reals are compared exactly, without a tolerance, so the smallest change in a position or stock
// makes two planets differ.
bool ScenarioRecords::Planet::operator==(const Planet& o) const {
    return X == o.X && Y == o.Y && res == o.res && size == o.size && pop == o.pop && ind == o.ind && L == o.L &&
           mat == o.mat && cap == o.cap && col == o.col && owner == o.owner && idx3 == o.idx3 &&
           prod_type == o.prod_type && name == o.name && prod_name == o.prod_name;
}

}  // namespace SCENARIO
