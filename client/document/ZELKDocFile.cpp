// The game document file: signature, one format version byte, then the
// groups of fields each version added (newest first), then the rows every
// version has. Writers write version 19; readers accept 1 to 19.
#include <algorithm>

#include "client/document/DocumentFileIO.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/GameName.h"
#include "client/turndata/ArchiveForms.h"
#include "client/turndata/tools/DropGroupArchive.h"
#include "client/turndata/tools/TurnPredicates.h"
#include "platform/Archive.h"

using namespace DOCFORMS;

namespace {

// The count goes first because the reader has no end mark to look for. Rows follow in key order,
// since the map is sorted. A table of two rows is written as 2, key, text, key, text, and an empty
// one as the single count 0.
void WriteDescriptionTable(CArchive& ar, const std::map<std::u16string, std::u16string>& table) {
    ar.WriteValue<int32_t>(int32_t(table.size()));
    for (const auto& [key, text] : table) {
        ar.WriteString(key);
        ar.WriteString(text);
    }
}

// Counterpart of WriteDescriptionTable. The table passed in is emptied first, so after the call it
// holds rows of the archive and nothing from before.
void ReadDescriptionTable(CArchive& ar, std::map<std::u16string, std::u16string>& table) {
    table.clear();
    const int32_t n = ReadCount(ar);
    for (int32_t i = 0; i < n; ++i) {
        // The key is read in its own statement because the right side of an assignment is
        // evaluated before the left. With both reads in one line, table[ReadString()] =
        // ReadString() would take the stored key as the text and the text as the key.
        std::u16string key = ar.ReadString();
        // A key that occurs twice keeps the text read last.
        table[key] = ar.ReadString();
    }
}

// A map of text -> description table (rows 21 and 24).
void SerializeDescriptionMap(CArchive& ar, std::map<std::u16string, std::map<std::u16string, std::u16string>>& m) {
    // One function serves both directions and the archive decides which. That is why the map is
    // taken by non-const reference and why the callers that store pass a copy of their own.
    if (ar.IsStoring()) {
        ar.WriteValue<int32_t>(int32_t(m.size()));
        for (const auto& [name, table] : m) {
            ar.WriteString(name);
            WriteDescriptionTable(ar, table);
        }
        return;
    }
    m.clear();
    const int32_t n = ReadCount(ar);
    for (int32_t i = 0; i < n; ++i) {
        std::u16string name = ar.ReadString();
        // m[name] creates an empty table for a new name. For a repeated name ReadDescriptionTable
        // clears the earlier table, so the later one replaces it rather than being merged into it.
        ReadDescriptionTable(ar, m[name]);
    }
}

}  // namespace

// Each block of the file: the version that brought it, and how it is written
// and read. The table lists them in the order of the file.
struct S_DOCFILEBLOCKS {
    using Store = void (*)(CZELKDoc&, CArchive&);
    using Load = void (*)(CZELKDoc&, CArchive&);
    // One row of kBlocks. The two functions of a row must agree byte for byte: the loop in
    // CZELKDoc::Serialize puts no length or tag between blocks, so a reader that takes one byte
    // too many or too few shifts all blocks after it.
    struct S_BLOCK {
        // Lowest file version that holds the block. A file of version 17 has the blocks with since
        // 17 and below, so those with 18 and 19 are passed over when it is read.
        uint8_t since;
        Store store;
        Load load;
    };

    // Serialize of the record works in both directions and may change its object, so storing runs
    // it on a copy from Get. Loading fills a fresh record and hands it over with Set once it has
    // been read whole; if reading throws, the document keeps the record it had.
    static void StoreBackground(CZELKDoc& d, CArchive& ar) {
        S_BACKGROUNDIMAGE bg = d.Data().m_BackgroundImage.Get();
        bg.Serialize(ar);
    }
    static void LoadBackground(CZELKDoc& d, CArchive& ar) {
        S_BACKGROUNDIMAGE bg;
        bg.Serialize(ar);
        d.Data().m_BackgroundImage.Set(bg);
    }

    // The mode comes first, then the races. They are copied into a vector because
    // SerializeStringVector works on that type, while the member is another container filled
    // through assign.
    static void StoreRacesGraph(CZELKDoc& d, CArchive& ar) {
        ar << d.Summaries().m_nRacesGraphMode;
        std::vector<std::u16string> races(d.Summaries().m_RacesGraphRaces.begin(),
                                          d.Summaries().m_RacesGraphRaces.end());
        SerializeStringVector(ar, races);
    }
    static void LoadRacesGraph(CZELKDoc& d, CArchive& ar) {
        ar >> d.Summaries().m_nRacesGraphMode;
        std::vector<std::u16string> races;
        SerializeStringVector(ar, races);
        d.Summaries().m_RacesGraphRaces.assign(races.begin(), races.end());
    }

    static void StoreHistoryRace(CZELKDoc& d, CArchive& ar) { ar.WriteString(d.Summaries().m_strHistoryRace.Get()); }
    static void LoadHistoryRace(CZELKDoc& d, CArchive& ar) { d.Summaries().m_strHistoryRace.Set(ar.ReadString()); }

    // Two nested counted lists: races, and within each race its turns. Race and turn are map keys
    // and are written here, before the entry they belong to.
    static void StoreRaceHistory(CZELKDoc& d, CArchive& ar) {
        // The lock is held from the count to the last row. A race added by another thread in
        // between would make the count differ from the rows that follow it.
        CObjectLock lock(&d.Summaries().m_RaceHistory);
        ar.WriteValue<int32_t>(int32_t(d.Summaries().m_RaceHistory.Value().size()));
        for (auto& [race, turns] : d.Summaries().m_RaceHistory.Value()) {
            ar.WriteString(race);
            ar.WriteValue<int32_t>(int32_t(turns.size()));
            for (auto& [turn, entry] : turns) {
                ar << turn;
                SerializeRaceHistory(ar, entry);
            }
        }
    }
    static void LoadRaceHistory(CZELKDoc& d, CArchive& ar) {
        std::map<std::u16string, std::map<int16_t, S_RACEHISTORY>> history;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            // The reference stays valid while the turns are read, because a std::map does not move
            // its elements. A race that occurs twice gets the turns of both occurrences in one
            // map.
            auto& turns = history[ar.ReadString()];
            const int32_t m = ReadCount(ar);
            for (int32_t k = 0; k < m; ++k) {
                const int16_t turn = ar.ReadValue<int16_t>();
                SerializeRaceHistory(ar, turns[turn]);
            }
        }
        // The history is built in a local map and replaces the document's in one step, so no one
        // sees it half read.
        d.Summaries().m_RaceHistory.Set(history);
    }

    static void StoreDatedEntries(CZELKDoc& d, CArchive& ar) {
        CObjectLock lock(&d.Data().m_DatedEntries);
        SerializeDatedEntries(ar, d.Data().m_DatedEntries.Value());
        // The second lock is taken while the first is still held. Code that needs both at once has
        // to take them in this order, or two threads could wait for each other.
        CObjectLock texts(&d.Data().m_NamedTexts);
        SerializeNamedTexts(ar, d.Data().m_NamedTexts.Value());
    }
    // Both tables are read before either is set. If reading the texts throws, the entries in the
    // document are still the old ones too.
    static void LoadDatedEntries(CZELKDoc& d, CArchive& ar) {
        std::map<int32_t, S_DATEDENTRY> entries;
        SerializeDatedEntries(ar, entries);
        std::map<std::u16string, QString> texts;
        SerializeNamedTexts(ar, texts);
        d.Data().m_DatedEntries.Set(entries);
        d.Data().m_NamedTexts.Set(texts);
    }

    static void StoreRecipients(CZELKDoc& d, CArchive& ar) { ar.WriteString(d.Data().m_strLastRecipients); }
    static void LoadRecipients(CZELKDoc& d, CArchive& ar) { d.Data().m_strLastRecipients = ar.ReadString(); }

    static void StorePlanetScale(CZELKDoc& d, CArchive& ar) { ar << d.Data().m_fPlanetScale.Get(); }
    static void LoadPlanetScale(CZELKDoc& d, CArchive& ar) { d.Data().m_fPlanetScale.Set(ar.ReadValue<float>()); }

    // The server kind shares this block with the map items, so both arrive with version 11. The
    // key of each item is not written here; the loader numbers the items anew.
    static void StoreMapItems(CZELKDoc& d, CArchive& ar) {
        ar << d.Data().m_nServerKind;
        CObjectLock lock(&d.Notes().m_Items);
        ar.WriteValue<int32_t>(int32_t(d.Notes().m_Items.Value().size()));
        for (auto& [number, item] : d.Notes().m_Items.Value()) item.Serialize(ar);
    }
    static void LoadMapItems(CZELKDoc& d, CArchive& ar) {
        ar >> d.Data().m_nServerKind;
        std::map<int32_t, S_MAPITEM> items;
        const int32_t n = ReadCount(ar);
        // Items get the numbers 1 to n in the order of the file. Items stored under 2, 5 and 9
        // come back as 1, 2 and 3, so a number must not be relied on across saving and loading.
        for (int32_t i = 0; i < n; ++i) items[i + 1].Serialize(ar);
        // The lock is taken after all items have been read, so it is held for the exchange and not
        // for the time the archive needs. Items, m_NextId and the revision change together under
        // it.
        CObjectLock lock(&d.Notes().m_Items);
        d.Notes().m_Items.Value() = std::move(items);
        // n is the highest number now in use, or 0 when there are no items. It has to follow the
        // renumbering above: with three items it becomes 3, whatever it was before.
        d.Notes().m_NextId = n;
        d.Notes().m_Revision.fetch_add(1);
    }

    static void StoreSchedule(CZELKDoc& d, CArchive& ar) {
        S_SCHEDULE schedule = d.Data().m_Schedule.Get();
        schedule.Serialize(ar);
    }
    static void LoadSchedule(CZELKDoc& d, CArchive& ar) {
        S_SCHEDULE schedule;
        schedule.Serialize(ar);
        d.Data().m_Schedule.Set(schedule);
    }

    // The map key is a pair of texts, which is carried through an S_TEXTPAIR to use the shared
    // record form. The point is copied for the same reason as the pair: its function takes a
    // changeable object in both directions.
    static void StorePositionCache(CZELKDoc& d, CArchive& ar) {
        CObjectLock lock(&d.Data().m_PositionCache);
        ar.WriteValue<int32_t>(int32_t(d.Data().m_PositionCache.Value().size()));
        for (auto& [key, value] : d.Data().m_PositionCache.Value()) {
            S_TEXTPAIR pair;
            pair.first = key.first;
            pair.second = key.second;
            SerializeTextPair(ar, pair);
            S_POINTVALUE point = value;
            SerializePointValue(ar, point);
        }
    }
    static void LoadPositionCache(CZELKDoc& d, CArchive& ar) {
        std::map<std::pair<std::u16string, std::u16string>, S_POINTVALUE> cache;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            S_TEXTPAIR pair;
            SerializeTextPair(ar, pair);
            S_POINTVALUE point;
            SerializePointValue(ar, point);
            // The two texts together form the key; if the same pair occurs again, the later point
            // replaces the earlier one.
            cache[{pair.first, pair.second}] = point;
        }
        d.Data().m_PositionCache.Set(cache);
    }

    static void StoreLastOpenPath(CZELKDoc& d, CArchive& ar) { ar.WriteString(d.Data().m_strLastOpenPath); }
    static void LoadLastOpenPath(CZELKDoc& d, CArchive& ar) { d.Data().m_strLastOpenPath = ar.ReadString(); }

    // The rules have no key, so their position is all that tells them apart. They are written in
    // vector order and appended in that order when read.
    static void StoreMailRules(CZELKDoc& d, CArchive& ar) {
        CObjectLock lock(&d.Data().m_MailRules);
        ar.WriteValue<int32_t>(int32_t(d.Data().m_MailRules.Value().size()));
        for (auto& rule : d.Data().m_MailRules.Value()) rule.Serialize(ar);
    }
    static void LoadMailRules(CZELKDoc& d, CArchive& ar) {
        std::vector<S_MAILRULE> rules;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            S_MAILRULE rule;
            rule.Serialize(ar);
            rules.push_back(std::move(rule));
        }
        d.Data().m_MailRules.Set(rules);
    }

    static void StoreDevelopments(CZELKDoc& d, CArchive& ar) {
        ar << d.PlanetDevelopments().CurrentPlanet();
        // The loop runs over a copy, so the count and the rows agree even if the part changes
        // meanwhile.
        auto developments = d.PlanetDevelopments().All();
        ar.WriteValue<int32_t>(int32_t(developments.size()));
        for (auto& [planet, element] : developments) {
            ar << planet;
            element.Serialize(ar);
        }
    }
    // Unlike the loaders that replace a whole table, this one sets planet by planet. Planets the
    // file does not name keep whatever the part already held for them.
    static void LoadDevelopments(CZELKDoc& d, CArchive& ar) {
        d.PlanetDevelopments().SetCurrentPlanet(ar.ReadValue<int32_t>());
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t planet = ar.ReadValue<int32_t>();
            CPlanetDevElement element;
            // The element starts from what the part gives for this planet, and Serialize then
            // reads over it before it is set back.
            d.PlanetDevelopments().Get(planet, element);
            element.Serialize(ar);
            d.PlanetDevelopments().Set(planet, element);
        }
    }

    static void StoreAISettings(CZELKDoc& d, CArchive& ar) {
        S_AISETTINGS ai = d.Data().m_AISettings.Get();
        ai.Serialize(ar);
    }
    static void LoadAISettings(CZELKDoc& d, CArchive& ar) {
        S_AISETTINGS ai;
        ai.Serialize(ar);
        d.Data().m_AISettings.Set(ai);
    }

    // The simulator's set-up: its run settings, side windows and relations.
    static void StoreBatchSetup(CZELKDoc& d, CArchive& ar) {
        S_BATCHSETUP setup = d.Data().m_BatchSetup.Get();
        SerializeBatchSetup(ar, setup);
    }
    static void LoadBatchSetup(CZELKDoc& d, CArchive& ar) {
        S_BATCHSETUP setup;
        SerializeBatchSetup(ar, setup);
        d.Data().m_BatchSetup.Set(setup);
    }
    // Files of earlier builds kept the simulator's set-up among the view states,
    // under the simulator window's name, and left the set-up record at its
    // default: the state found there becomes the set-up, and leaves the view
    // states so that it is not carried on beside the record.
    static void TakeSimulatorState(CZELKDoc& d, std::map<std::u16string, S_VIEWSTATE>& states) {
        // LoadViews calls this after the version 4 block has been loaded, since the views close
        // the file. A set-up found here therefore replaces the one LoadBatchSetup has just set.
        const auto it = states.find(u"CSimulatorRelations/CSimulatorFrame");
        if (it == states.end()) return;
        const S_VIEWSTATE& state = it->second;
        // Only a state of kind 2 is turned into a set-up. With another kind the set-up stays as it
        // is, but the state is still removed below.
        if (state.kind == 2) {
            S_BATCHSETUP setup;
            setup.mode = state.first;
            setup.count = state.second;
            setup.name = QString::fromStdU16String(state.text);
            setup.check = state.flag;
            for (const auto& [side, keyed] : state.keyed)
                setup.keyed[side] = S_BATCHKEYENTRY{keyed.a, keyed.b, QString::fromStdU16String(keyed.text)};
            for (const S_VIEWSMALL& r : state.small) setup.relations.emplace_back(r.a, r.b, r.value);
            d.Data().m_BatchSetup.Set(setup);
        }
        // The iterator and the reference to its state are valid up to here, so the erase has to
        // come after the last use of both.
        states.erase(it);
    }

    static void StoreConnectionMode(CZELKDoc& d, CArchive& ar) {
        S_TRANSPORT_CONNECTION_MODE mode = d.Data().GetConnectionMode();
        mode.Serialize(ar);
    }
    static void LoadConnectionMode(CZELKDoc& d, CArchive& ar) {
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.Serialize(ar);
        d.Data().SetConnectionMode(mode);
    }

    static void StoreRaceDescriptions(CZELKDoc& d, CArchive& ar) {
        auto texts = d.Descriptions().Races();
        SerializeDescriptionMap(ar, texts);
    }
    static void LoadRaceDescriptions(CZELKDoc& d, CArchive& ar) {
        std::map<std::u16string, std::map<std::u16string, std::u16string>> read;
        SerializeDescriptionMap(ar, read);
        d.Descriptions().SetRaces(std::move(read));
    }

    // The game's option flags, as many bytes as the block says (three are written).
    static void StoreGameOptions(CZELKDoc& d, CArchive& ar) {
        // Without a registry the flags are written as 0, so the block keeps its place in the file.
        // Only the low 24 bits go out: options 0x04030201 gives the bytes 01, 02, 03, and the 04
        // is left behind.
        auto registry = d.GameData().Registry();
        const uint32_t options = registry ? registry->GetOptions() : 0;
        uint8_t bytes[3] = {uint8_t(options), uint8_t(options >> 8), uint8_t(options >> 16)};
        SerializeThreeBytes(ar, bytes);
    }
    static void LoadGameOptions(CZELKDoc& d, CArchive& ar) {
        auto registry = d.GameData().Registry();
        uint32_t options = registry ? registry->GetOptions() : 0;
        // A shorter block leaves the bytes it does not hold as they were.
        uint8_t bytes[3] = {uint8_t(options), uint8_t(options >> 8), uint8_t(options >> 16)};
        // The bytes are read even without a registry, because the next block starts right after
        // them; their values are then dropped.
        SerializeThreeBytes(ar, bytes);
        if (registry) {
            // The top byte comes from the registry, not from the file. With options 0x04030201 and
            // a block that holds the single byte 07, the bytes become 07, 02, 03 and the result is
            // 0x04030207.
            options =
                (options & 0xFF000000u) | uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16);
            registry->SetOptions(options);
        }
    }

    // The loop uses a copy of the colours, which also lets each record be serialized without
    // touching the part's own.
    static void StoreRaceColors(CZELKDoc& d, CArchive& ar) {
        auto all = d.Descriptions().AllColors();
        ar.WriteValue<int32_t>(int32_t(all.size()));
        for (auto& [race, colors] : all) {
            ar.WriteString(race);
            colors.Serialize(ar);
        }
    }
    static void LoadRaceColors(CZELKDoc& d, CArchive& ar) {
        std::map<std::u16string, S_RACECOLORS> colors;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            std::u16string race = ar.ReadString();
            colors[race].Serialize(ar);
        }
        // The new map takes the place of all colours at once, so a race missing from the file does
        // not keep its old entry.
        d.Descriptions().SetAllColors(std::move(colors));
    }

    static void StoreShipTypeDescriptions(CZELKDoc& d, CArchive& ar) {
        auto texts = d.Descriptions().ShipTypes();
        SerializeDescriptionMap(ar, texts);
    }
    static void LoadShipTypeDescriptions(CZELKDoc& d, CArchive& ar) {
        std::map<std::u16string, std::map<std::u16string, std::u16string>> read;
        SerializeDescriptionMap(ar, read);
        d.Descriptions().SetShipTypes(std::move(read));
    }

    // These tables are keyed by a number instead of a name, so the rows are written here and only
    // the inner tables use the shared functions.
    static void StoreTextTables(CZELKDoc& d, CArchive& ar) {
        const auto& tables = d.Descriptions().AllTableSettings();
        ar.WriteValue<int32_t>(int32_t(tables.size()));
        for (const auto& [key, table] : tables) {
            ar << key;
            WriteDescriptionTable(ar, table);
        }
    }
    static void LoadTextTables(CZELKDoc& d, CArchive& ar) {
        // This is a reference to the part's own tables, so they are cleared and filled in place.
        // If reading stops with an exception, the tables read so far remain and the old ones are
        // gone.
        auto& tables = d.Descriptions().AllTableSettings();
        tables.clear();
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t key = ar.ReadValue<int32_t>();
            ReadDescriptionTable(ar, tables[key]);
        }
    }

    static void StoreCurrentTurn(CZELKDoc& d, CArchive& ar) {
        // The key is taken once, so that race, turn and revision belong to the same selection even
        // though the game name is written between them.
        const S_GAMEKEY key = d.Selection().Key();
        ar.WriteString(key.raceName);
        ar.WriteString(d.Paths().GetGameName());
        ar << key.turn << key.revision;
    }
    static void LoadCurrentTurn(CZELKDoc& d, CArchive& ar) {
        S_GAMEKEY key;
        key.raceName = ar.ReadString();
        // The game name stands between the race and the turn and must be read at this point even
        // if it turns out to be unusable.
        std::u16string game = ar.ReadString();
        ar >> key.turn >> key.revision;
        // The key carries race, turn and revision; the game name is not put into it but goes to
        // Paths below.
        d.Selection().Restore(key);
        // The name the file gives is kept only when it can be a file name; the
        // file's own name is the game's name otherwise.
        if (IsValidGameName(game)) {
            d.Paths().SetGameName(game);
        } else {
            // For "/games/Alpha.gds" the last slash is at 6, so file is "Alpha.gds"; its last dot
            // is at 5, so stem is "Alpha". Without a slash lastIndexOf gives -1 and mid(0) keeps
            // the whole path; without a dot left(-1) keeps the whole file name.
            const QString path = d.Paths().GetPathName();
            const QString file = path.mid(path.lastIndexOf(u'/') + 1);
            const QString stem = file.left(file.lastIndexOf(u'.'));
            // QString holds UTF-16 units, so they are copied as they are, with the length given
            // explicitly.
            d.Paths().SetGameName(std::u16string(reinterpret_cast<const char16_t*>(stem.utf16()), size_t(stem.size())));
        }
    }

    static void StoreRaces(CZELKDoc& d, CArchive& ar) {
        const std::vector<S_RACEENTRY> races = d.Races().All();
        ar.WriteValue<int32_t>(int32_t(races.size()));
        // Each entry is copied in the loop because the vector is const and Serialize needs an
        // object it may change.
        for (S_RACEENTRY r : races) r.Serialize(ar);
    }
    static void LoadRaces(CZELKDoc& d, CArchive& ar) {
        std::vector<S_RACEENTRY> races;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            S_RACEENTRY r;
            r.Serialize(ar);
            races.push_back(r);
        }
        // The list is replaced as a whole and keeps the order of the file, repeated entries
        // included.
        d.Races().SetAll(races);
    }

    // Named rectangles: a count, then each with its name before it.
    static void StoreNamedRects(CZELKDoc& d, CArchive& ar) {
        CObjectLock lock(&d.Data().m_NamedRects);
        ar.WriteValue<int32_t>(int32_t(d.Data().m_NamedRects.Value().size()));
        for (const auto& [name, rect] : d.Data().m_NamedRects.Value()) {
            // Name and rectangle are copied since SerializeNamedRect also reads into its
            // arguments, and a map key cannot be changed.
            QString n = name;
            S_NAMEDRECT r = rect;
            SerializeNamedRect(ar, n, r);
        }
    }
    static void LoadNamedRects(CZELKDoc& d, CArchive& ar) {
        std::map<QString, S_NAMEDRECT> rects;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            QString name;
            S_NAMEDRECT rect;
            SerializeNamedRect(ar, name, rect);
            rects[name] = rect;
        }
        d.Data().m_NamedRects.Set(rects);
    }

    static void StoreSimulatorSides(CZELKDoc& d, CArchive& ar) {
        CObjectLock lock(&d.Data().m_SimulatorSides);
        ar.WriteValue<int32_t>(int32_t(d.Data().m_SimulatorSides.Value().size()));
        for (auto& [number, side] : d.Data().m_SimulatorSides.Value()) {
            ar << number;
            SerializeSimulatorSide(ar, side);
        }
    }
    static void LoadSimulatorSides(CZELKDoc& d, CArchive& ar) {
        std::map<uint8_t, CSimulatorSide> sides;
        // The side number is a single byte, so there can be at most 256 different sides; the same
        // number is passed as the limit for the count.
        const int32_t n = ReadCount(ar, 256);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t number = ar.ReadValue<uint8_t>();
            SerializeSimulatorSide(ar, sides[number]);
        }
        // Group ids are given out anew across all sides, in order of side number. If side 0 has
        // two groups and side 1 has three, they get 0 and 1, then 2, 3 and 4, and next ends at 5.
        // No two groups share an id afterwards.
        int32_t next = 0;
        for (auto& [number, side] : sides)
            for (size_t i = 0; i < side.groups.size(); ++i) {
                side.groups[i].result.id = next++;
                // The total at the same index takes the id of its group. The check is needed
                // because totals may be shorter than groups.
                if (i < side.totals.size()) side.totals[i].id = side.groups[i].result.id;  // kept in step
            }
        // The next free id goes on from the renumbered groups, so a group added later does not
        // take an id already given.
        d.Data().m_nNextSimulatorGroup = next;
        d.Data().m_SimulatorSides.Set(sides);
    }

    // The open views and their states close the file; the states come after a
    // marker, so a file that ends before it opens its views with default states.
    static void StoreViews(CZELKDoc& d, CArchive& ar) {
        std::vector<int32_t> viewIds;
        std::map<std::u16string, S_VIEWSTATE> states;
        // Without a user interface both lists stay empty, and the block is written as a count of
        // 0, the marker and another 0. The form is then still complete.
        if (IDocumentUi* ui = d.Windows().Ui()) {
            viewIds = ui->OpenViewIds();
            ui->StoreViewStates(states);
        }
        // Sorting first is what lets unique find repeats, since it removes only equal neighbours.
        // Open views 7, 3, 7 are stored as 3, 7.
        std::sort(viewIds.begin(), viewIds.end());
        viewIds.erase(std::unique(viewIds.begin(), viewIds.end()), viewIds.end());
        // A state a view left without a valid kind could not be read back: keep it out.
        std::erase_if(states, [](const auto& e) { return e.second.kind != 1 && e.second.kind != 2; });
        ar.WriteValue<int32_t>(int32_t(viewIds.size()));
        for (int32_t id : viewIds) ar << id;
        // The marker is written even when there are no states, so the reader can tell an empty
        // list of states from a file without one.
        ar << kViewStateMarker;
        ar.WriteValue<int32_t>(int32_t(states.size()));
        for (auto& [name, state] : states) {
            ar.WriteString(name);
            state.Serialize(ar);
        }
    }
    static void LoadViews(CZELKDoc& d, CArchive& ar) {
        std::vector<int32_t> viewIds;
        const int32_t count = ReadCount(ar, 1 << 16);
        for (int32_t i = 0; i < count; ++i) viewIds.push_back(ar.ReadValue<int32_t>());
        if (IDocumentUi* ui = d.Windows().Ui()) {
            // Reverse iterators sort the ids from high to low, so stored ids 3 and 7 are opened as
            // 7, then 3.
            std::sort(viewIds.rbegin(), viewIds.rend());
            for (int32_t id : viewIds) ui->OpenView(id);
        }
        int32_t marker = 0;
        // ReadSome reports how many bytes it got, so the end of the file can be noticed here as an
        // ordinary case. Returning early leaves no later block misplaced, because this one is the
        // last of kBlocks.
        if (ar.ReadSome(&marker, sizeof marker) != sizeof marker || marker != kViewStateMarker) return;
        std::map<std::u16string, S_VIEWSTATE> states;
        const int32_t n = ReadCount(ar, 1 << 16);
        for (int32_t i = 0; i < n; ++i) {
            std::u16string name = ar.ReadString();
            states[name].Serialize(ar);
        }
        // This runs before the states are handed out, so the user interface does not receive the
        // simulator's state. It also runs without a user interface, as the set-up belongs to the
        // document.
        TakeSimulatorState(d, states);
        // The states are restored after the views above were opened, so there are windows for them
        // to apply to.
        if (IDocumentUi* ui = d.Windows().Ui()) ui->RestoreViewStates(states);
    }

    // Newest first: a version's own blocks stand before those of the versions
    // before it; the blocks every version has follow.
    static constexpr S_BLOCK kBlocks[] = {
        {19, StoreNamedRects, LoadNamedRects},
        {18, StoreDatedEntries, LoadDatedEntries},
        {17, StoreBackground, LoadBackground},
        {16, StoreRacesGraph, LoadRacesGraph},
        {15, StoreHistoryRace, LoadHistoryRace},
        {14, StoreRaceHistory, LoadRaceHistory},
        {13, StoreRecipients, LoadRecipients},
        {12, StorePlanetScale, LoadPlanetScale},
        {11, StoreMapItems, LoadMapItems},
        {10, StoreSchedule, LoadSchedule},
        {9, StorePositionCache, LoadPositionCache},
        {8, StoreLastOpenPath, LoadLastOpenPath},
        {7, StoreMailRules, LoadMailRules},
        {6, StoreDevelopments, LoadDevelopments},
        {5, StoreAISettings, LoadAISettings},
        {4, StoreBatchSetup, LoadBatchSetup},
        {3, StoreConnectionMode, LoadConnectionMode},
        {2, StoreRaceDescriptions, LoadRaceDescriptions},
        {1, StoreGameOptions, LoadGameOptions},
        {1, StoreRaceColors, LoadRaceColors},
        {1, StoreShipTypeDescriptions, LoadShipTypeDescriptions},
        {1, StoreTextTables, LoadTextTables},
        {1, StoreCurrentTurn, LoadCurrentTurn},
        {1, StoreRaces, LoadRaces},
        {1, StoreSimulatorSides, LoadSimulatorSides},
        {1, StoreViews, LoadViews},
    };
};

// Storing and loading walk the same table in the same order, which is what keeps both sides in
// step. To extend the form, a new block goes at the top of kBlocks with the next version number,
// and kGameDocumentVersion rises with it; blocks already there keep their place and form, or older
// files no longer read correctly.
void CZELKDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The treaties live in the misc folder and put nothing into this archive, so they are
        // saved and loaded beside the blocks and do not depend on the file's version.
        Treaties().Save(Paths().MiscFolder(), [this](const QString& line) { m_Host.WriteLog(line); });
        // The constants' types decide how many bytes are written here. They must match the
        // uint32_t and uint8_t that the reading side takes.
        ar << kGameDocumentSignature << kGameDocumentVersion;
        for (const auto& block : S_DOCFILEBLOCKS::kBlocks) block.store(*this, ar);
        return;
    }
    Treaties().Load(Paths().MiscFolder(), [this](const QString& line) { m_Host.WriteLog(line); });
    const uint32_t signature = ar.ReadValue<uint32_t>();
    if (signature != kGameDocumentSignature)
        throw CArchiveException(CArchiveException::badIndex, "not a game document file");
    const uint8_t v = ar.ReadValue<uint8_t>();
    // Version 0 and versions above the current one are refused before any block is read, since the
    // table could not tell where their blocks begin.
    if (v < 1 || v > kGameDocumentVersion)
        throw CArchiveException(CArchiveException::badSchema, "unknown game document file version");
    // A file of version 1 starts directly with the game options, while one of version 19 starts
    // with the named rectangles. Fields of a block that is passed over are not reset here; they
    // keep the values they had before the call.
    for (const auto& block : S_DOCFILEBLOCKS::kBlocks)
        if (v >= block.since) block.load(*this, ar);
}
