/*
 * Turns a scenario storage into a checked CScenario and back, and gives empty race slots to
 * players. Load walks one storage cursor from section to section, hands each record its own node
 * to read, and checks links between records once the lists they need are filled. Race ids are
 * checked first, because the later range test on race references relies on them running from 0 to
 * count - 1. Save writes the same sections by name, turning codes back into node names.
 * RegisterPlayer changes a race in memory only.
 */
#include "server/scenario/Scenario.h"

#include <algorithm>
#include <set>

#include "server/scenario/NumberText.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/ScenarioPlanetIsNotFound.h"
#include "server/scenario/ScenarioWords.h"

namespace SCENARIO {
namespace {

[[noreturn]] void Raise(const char* text) { throw CScenarioException(std::string(text)); }

// Ties a child node name to the code its records receive, since the node name is the only place
// where the code is stored.
struct Group {
    const char16_t* node;
    uint8_t code;
};

// Reads records filed under several child names into one list, group by
// group; each record gets its group's code before it loads.
template <typename T, size_t N>
void ReadGroups(IStorageAccess& s, std::vector<T>& list, const Group (&groups)[N]) {
    // The views are kept from the counting pass, so the list is sized once and then filled by a
    // running index. With two to_game, no to_race and one to_planet counter, total is 3: items 0
    // and 1 get code 1, item 2 gets code 2.
    StoragePtr views[N];
    size_t total = 0;
    for (size_t g = 0; g < N; ++g) {
        views[g] = s.SelectChildren(groups[g].node, false);
        total += static_cast<size_t>(views[g]->GetCount());
    }
    list.resize(total);
    size_t next = 0;
    for (size_t g = 0; g < N; ++g) {
        for (int i = 0; i < views[g]->GetCount(); ++i, ++next) {
            views[g]->SelectItem(i);
            // The code is set before Load runs, so a record's Load can already depend on it.
            list[next].SetDestination(groups[g].code);
            list[next].Load(*views[g]);
        }
    }
}

// Meant for a list that is still empty: resize then creates fresh records, while records already
// present would be loaded over.
template <typename T>
void ReadList(IStorageAccess& s, const char16_t* name, std::vector<T>& list) {
    StoragePtr items = s.SelectChildren(name, false);
    list.resize(items->GetCount());
    for (size_t i = 0; i < list.size(); ++i) {
        items->SelectItem(static_cast<int>(i));
        list[i].Load(*items);
    }
}

// The reverse of ReadGroups: the member that code points to picks the node name. Records are
// written in list order but read back group by group, so actions with codes 1, 4, 1 return as 4,
// 1, 1. A list that came from Load is already grouped and keeps its order.
template <typename T, size_t N>
void WriteByCode(IStorageAccess& section, const std::vector<T>& list, uint8_t T::*code,
                 const VORLAX_KERNEL::KeywordPair<uint8_t, std::u16string_view> (&names)[N]) {
    for (const T& record : list) {
        std::u16string nodeName;
        if (!NodeNameOf(names, record.*code, nodeName))
            continue;  // a record whose code has no node name is not written
        StoragePtr node = section.AddChild(nodeName, true);
        record.Save(*node);
    }
}

// The order of the entries fixes the order of records in the loaded list. Counters start with
// to_game but actions and preactions with to_group, so sorting these tables alike would reorder
// the loaded rules.
constexpr Group kCounterGroups[] = {{u"to_game", 1}, {u"to_race", 3}, {u"to_planet", 2}, {u"to_group", 4}};
constexpr Group kActionGroups[] = {{u"to_group", 4}, {u"to_race", 3}, {u"to_planet", 2}, {u"to_game", 1}};
constexpr Group kMessageGroups[] = {{u"broadcast", 1}, {u"private", 3}, {u"wall", 2}, {u"hypercast", 4}};

}  // namespace

// The scenario's own values are read before the first SelectNode, because that call moves the
// cursor and later reads on s then refer to the selected section. The final checks come after all
// sections, since they compare lists with each other.
bool CScenario::Load(IStorageAccess& s) {
    s.ReadString(u"name", name);
    s.ReadString(u"id", id);
    s.ReadInteger(u"order", order);
    s.ReadString(u"options", options);
    std::string typeWord;
    s.ReadString(u"type", typeWord);
    int gameType = VORLAX_KERNEL::FindGameType(typeWord);
    if (gameType < 0) Raise("Invalid scenario type.");
    type = static_cast<uint8_t>(gameType);

    if (s.SelectNode(u"gm", true)) {
        s.ReadString(u"address", gm.address);
        s.ReadString(u"password", gm.password);
    }
    if (s.SelectNode(u"scheduler", true)) LoadScheduler(s);

    s.SelectNode(u"description", true);
    s.ReadString(u"name", title);
    {
        StoragePtr items = s.SelectChildren(u"page", false);
        // Pages are keyed by their id, not their position, so two pages with the same id share one
        // entry and only one text remains.
        for (int i = 0; i < items->GetCount(); ++i) {
            items->SelectItem(i);
            int32_t pageId = 0;
            items->ReadInteger(u"id", pageId);
            items->GetText(pages[pageId]);
        }
    }

    s.SelectNode(u"planets", true);
    ReadFiniteReal(s, u"mapsize", mapsize);
    s.ReadInteger(u"planets_num", planets_num);
    ReadList(s, u"planet", planets);
    // The declared count may exceed the listed planets but never stay below them: 5 declared with
    // 8 listed becomes 8, while 20 declared with 8 listed stays 20. CheckPlanetNames and
    // ScenarioGroupPlacer both read a difference as an incomplete planet list.
    if (planets_num < static_cast<int32_t>(planets.size())) planets_num = static_cast<int32_t>(planets.size());

    if (s.SelectNode(u"teams", true)) LoadTeams(s);

    s.SelectNode(u"races", true);
    ReadList(s, u"race", races);
    CheckRaceIds();

    // The rule sections are optional; a missing one leaves its list empty.
    if (s.SelectNode(u"conditions", true)) ReadList(s, u"condition", conditions);
    if (s.SelectNode(u"counters", true)) ReadGroups(s, counters, kCounterGroups);
    if (s.SelectNode(u"preactions", true)) ReadGroups(s, preactions, kActionGroups);
    if (s.SelectNode(u"actions", true)) ReadGroups(s, actions, kActionGroups);
    if (s.SelectNode(u"messages", true)) ReadGroups(s, messages, kMessageGroups);

    CheckReferences();
    CheckPlanetNames();
    return true;
}

// Expects the cursor on the scheduler node. An unknown finish word or day name refuses the whole
// scenario; the time text is stored as read.
void CScenario::LoadScheduler(IStorageAccess& s) {
    s.ReadString(u"on_hold", on_hold);
    not_on_hold = on_hold.empty();
    std::u16string finishWord;
    s.ReadString(u"finish", finishWord);
    uint8_t finishValue = 0;
    if (!FindWord(VORLAX_KERNEL::g_BooleanWordsByName(), finishWord, finishValue)) Raise("Invalid 'finish' mode.");
    finish = finishValue != 0;

    StoragePtr at = s.SelectChildren(u"at", false);
    StoragePtr every = s.SelectChildren(u"every", false);
    schedule.resize(static_cast<size_t>(at->GetCount()) + every->GetCount());
    size_t next = 0;
    // Entries of "at" come first with mode 1, then those of "every" with mode 0. The running index
    // next spans both views, matching the size computed above.
    for (auto* view : {at.get(), every.get()}) {
        for (int i = 0; i < view->GetCount(); ++i, ++next) {
            ScheduleEntry& entry = schedule[next];
            entry.mode = view == at.get() ? 1 : 0;
            view->SelectItem(i);
            view->ReadString(u"time", entry.time);
            std::u16string dayName;
            view->ReadString(u"day", dayName);
            int32_t day = 0;
            if (!FindWord(VORLAX_KERNEL::g_WeekDayNamesByName(), dayName, day)) Raise("Invalid days name.");
            entry.day = static_cast<uint8_t>(day);
        }
    }
}

// Each team's members are "id" nodes: the node's text is the race id and its name value the race
// name. Whether the ids exist is left to CheckReferences, as the races are loaded after the teams.
void CScenario::LoadTeams(IStorageAccess& s) {
    StoragePtr items = s.SelectChildren(u"team", false);
    teams.resize(items->GetCount());
    for (size_t i = 0; i < teams.size(); ++i) {
        ScenarioTeam& team = teams[i];
        items->SelectItem(static_cast<int>(i));
        items->ReadString(u"name", team.name);
        items->ReadInteger(u"captain", team.captain);
        team.members.clear();
        StoragePtr members = items->SelectChildren(u"id", false);
        for (int m = 0; m < members->GetCount(); ++m) {
            members->SelectItem(m);
            std::u16string raceName, idText;
            members->ReadString(u"name", raceName);
            members->GetText(idText);
            // Text that does not begin with a number yields race id 0.
            team.members.emplace_back(LeadingInt(idText), raceName);
        }
    }
}

// As many distinct ids as races, with lowest 0 and highest count - 1, leave no room for a gap. Ids
// 2, 0, 1 pass; 0, 1, 3 fail on the highest id; 0, 0, 1 fail on the set size. The early return
// keeps begin() and rbegin() from being read on an empty set.
void CScenario::CheckRaceIds() const {
    if (races.empty()) return;
    std::set<int32_t> ids;
    for (const auto& race : races) ids.insert(race.id);
    if (ids.size() != races.size() || *ids.begin() != 0 || *ids.rbegin() != static_cast<int32_t>(races.size()) - 1)
        Raise("Races IDs are duplicated or missed.");
}

// Every reference to a race must name one of the scenario's races (ids 0 to
// count - 1, checked above); the kernel indexes its race tables by them.
void CScenario::CheckReferences() const {
    auto isRace = [this](int32_t raceId) { return raceId >= 0 && raceId < static_cast<int32_t>(races.size()); };
    // An owner of -1 means that no race is referenced, as do a captain or a private message's race
    // of -1. Team members have no such exception.
    for (const auto& planet : planets)
        if (planet.owner != -1 && !isRace(planet.owner))
            throw CScenarioException(u"Planet \"" + planet.name + u"\" has got an invalid owner.");
    for (const auto& team : teams) {
        for (const auto& member : team.members)
            if (!isRace(member.first))
                throw CScenarioException(u"Team \"" + team.name + u"\" has got an invalid member.");
        if (team.captain != -1 && !isRace(team.captain))
            throw CScenarioException(u"Team \"" + team.name + u"\" has got an invalid captain.");
    }
    // Kind 3 is the "private" group; race is not examined for the other kinds.
    for (const auto& message : messages)
        if (message.kind == 3 && message.race != -1 && !isRace(message.race))
            Raise("Private message has got an invalid race.");
}

// Runs only when every declared planet is listed. After Load a difference means that some planets
// are not listed, so an unknown name could not be told from an unlisted one.
void CScenario::CheckPlanetNames() const {
    if (static_cast<int32_t>(planets.size()) != planets_num) return;
    std::set<std::u16string> known;
    for (const auto& planet : planets) known.insert(planet.name);
    for (const auto& counter : counters)
        if (!counter.planet.empty() && known.count(counter.planet) == 0)
            throw CScenarioPlanetIsNotFound(counter.planet);
    // Gathers all unknown names of one list, each once, so that a single exception can report them
    // together.
    auto missingOf = [&known](const std::vector<std::u16string>& names) {
        std::set<std::u16string> missing;
        for (const auto& n : names)
            if (known.count(n) == 0) missing.insert(n);
        return missing;
    };
    for (const auto* list : {&actions, &preactions}) {
        for (const auto& action : *list) {
            // An action without from and to lists is judged by its single planet name, and only
            // for destination 3 (to_race) with a target other than 16 or 17. Once either list has
            // entries, the lists are checked and the single name is not.
            if (action.from.empty() && action.to.empty()) {
                if (!action.planet.empty() && known.count(action.planet) == 0 && action.destination == 3 &&
                    action.target != 16 && action.target != 17)
                    throw CScenarioPlanetIsNotFound(action.planet);
                continue;
            }
            if (auto missing = missingOf(action.from); !missing.empty()) throw CScenarioPlanetIsNotFound(missing);
            if (auto missing = missingOf(action.to); !missing.empty()) throw CScenarioPlanetIsNotFound(missing);
        }
    }
}

// The section order differs from the order in which Load reads; this is harmless because Load
// selects sections by name.
bool CScenario::Save(IStorageAccess& s) const {
    s.WriteString(u"name", name);
    s.WriteString(u"id", id);
    s.WriteInteger(u"order", order);
    s.WriteString(u"options", options);
    {
        StoragePtr node = s.AddChild(u"gm", true);
        node->WriteString(u"address", gm.address);
        node->WriteString(u"password", gm.password);
    }
    {
        StoragePtr node = s.AddChild(u"scheduler", true);
        // not_on_hold wins over the text: while it is true, an empty on_hold is written. Code that
        // sets on_hold after loading must also clear the flag, or the text is lost on saving.
        node->WriteString(u"on_hold", not_on_hold ? std::string() : on_hold);
        node->WriteString(u"finish", WordOf<uint8_t>(VORLAX_KERNEL::g_BooleanWordsByValue(), finish ? 1 : 0));
        for (const auto& entry : schedule) {
            std::u16string nodeName;
            // Skips an entry whose mode has no node name, as WriteByCode does for its records.
            if (!NodeNameOf(VORLAX_KERNEL::g_ScheduleModeNames, entry.mode, nodeName)) continue;
            StoragePtr item = node->AddChild(nodeName, true);
            item->WriteString(u"time", entry.time);
            item->WriteString(u"day", WordOf<int32_t>(VORLAX_KERNEL::g_WeekDayNamesByValue(), entry.day));
        }
    }
    std::string typeWord;
    if (NameOfValue(VORLAX_KERNEL::g_GameTypeNames, type, typeWord)) s.WriteString(u"type", typeWord);
    {
        StoragePtr node = s.AddChild(u"description", true);
        node->WriteString(u"name", title);
        for (const auto& [pageId, text] : pages) {
            StoragePtr page = node->AddChild(u"page", true);
            page->WriteInteger(u"id", pageId);
            page->SetText(text);
        }
    }
    {
        StoragePtr node = s.AddChild(u"planets", true);
        node->WriteReal(u"mapsize", mapsize);
        node->WriteInteger(u"planets_num", planets_num);
        for (const auto& planet : planets) {
            StoragePtr item = node->AddChild(u"planet", true);
            planet.Save(*item);
        }
    }
    {
        StoragePtr node = s.AddChild(u"teams", true);
        for (const auto& team : teams) {
            StoragePtr item = node->AddChild(u"team", true);
            item->WriteString(u"name", team.name);
            item->WriteInteger(u"captain", team.captain);
            for (const auto& [raceId, raceName] : team.members) {
                StoragePtr member = item->AddChild(u"id", true);
                member->WriteString(u"name", raceName);
                member->SetText(AsciiToWide(std::to_string(raceId)));
            }
        }
    }
    {
        StoragePtr node = s.AddChild(u"races", true);
        for (const auto& race : races) {
            StoragePtr item = node->AddChild(u"race", true);
            race.Save(*item);
        }
    }
    {
        StoragePtr node = s.AddChild(u"counters", true);
        WriteByCode(*node, counters, &Counter::destination, VORLAX_KERNEL::g_DestinationNames);
    }
    {
        StoragePtr node = s.AddChild(u"conditions", true);
        for (const auto& condition : conditions) {
            StoragePtr item = node->AddChild(u"condition", true);
            condition.Save(*item);
        }
    }
    {
        StoragePtr node = s.AddChild(u"preactions", true);
        WriteByCode(*node, preactions, &Action::destination, VORLAX_KERNEL::g_DestinationNames);
    }
    {
        StoragePtr node = s.AddChild(u"actions", true);
        WriteByCode(*node, actions, &Action::destination, VORLAX_KERNEL::g_DestinationNames);
    }
    {
        StoragePtr node = s.AddChild(u"messages", true);
        WriteByCode(*node, messages, &Message::kind, VORLAX_KERNEL::g_MessageKindNames);
    }
    return true;
}

bool CScenario::HasFreeRace() const {
    return std::any_of(races.begin(), races.end(), [](const Race& r) { return r.IsEmptySlot(); });
}

// Repeating a successful call is harmless: the second one finds the player by name and password
// and changes nothing.
bool CScenario::RegisterPlayer(const std::string& playerName, const std::string& credential) {
    // One convention: a race keeps its bare password and a player presents
    // name + "_" + password, the text the kernel race keeps as its password.
    const std::string prefix = playerName + "_";
    // For player "Ann", both "x1" and "Ann_x1" give "Ann_x1". A bare password that itself starts
    // with "Ann_" is taken as already prefixed.
    const std::string full = credential.compare(0, prefix.size(), prefix) == 0 ? credential : prefix + credential;
    // Without a name or a password a login would match empty slots or anyone.
    if (playerName.empty() || full.size() == prefix.size()) return false;
    // The full match must come before the match by name alone, which would otherwise turn away a
    // returning player. The second test keeps one name from taking two slots.
    if (std::any_of(races.begin(), races.end(), RaceMatch(playerName, full))) return true;
    if (std::any_of(races.begin(), races.end(), RaceMatch(playerName))) return false;
    auto slot = std::find_if(races.begin(), races.end(), [](const Race& r) { return r.IsEmptySlot(); });
    if (slot == races.end()) return false;
    // Stores the password without the prefix, because RaceMatch puts name and "_" in front again
    // when it compares.
    slot->SetPlayer(playerName, full.substr(prefix.size()));
    return true;
}

// The size test comes first so that o.races[i] stays in range. Lists are compared in order and
// reals exactly, so the same records in another order count as different.
bool CScenario::SameContent(const CScenario& o) const {
    if (races.size() != o.races.size()) return false;
    for (size_t i = 0; i < races.size(); ++i)
        if (!races[i].SameStoredFields(o.races[i])) return false;
    return name == o.name && id == o.id && options == o.options && on_hold == o.on_hold && order == o.order &&
           planets_num == o.planets_num && mapsize == o.mapsize && pages == o.pages && title == o.title &&
           type == o.type && planets == o.planets && teams == o.teams && conditions == o.conditions &&
           counters == o.counters && actions == o.actions && preactions == o.preactions && messages == o.messages &&
           gm == o.gm && schedule == o.schedule && finish == o.finish && not_on_hold == o.not_on_hold;
}

}  // namespace SCENARIO
