// The game document file: signature, one format version byte, then the
// groups of fields each version added (newest first), then the rows every
// version has. Writers write version 17; readers accept 1 to 17.
#include <algorithm>

#include "client/document/ZELKDoc.h"
#include "client/turndata/ArchiveForms.h"
#include "platform/Archive.h"

using namespace DOCFORMS;

namespace {

void WriteDescriptionTable(CArchive& ar, const std::map<std::u16string, std::u16string>& table) {
    ar.WriteValue<int32_t>(int32_t(table.size()));
    for (const auto& [key, text] : table) {
        ar.WriteString(key);
        ar.WriteString(text);
    }
}

void ReadDescriptionTable(CArchive& ar, std::map<std::u16string, std::u16string>& table) {
    table.clear();
    const int32_t n = ReadCount(ar);
    for (int32_t i = 0; i < n; ++i) {
        std::u16string key = ar.ReadString();
        table[key] = ar.ReadString();
    }
}

// A map of text -> description table (rows 21 and 24).
void SerializeDescriptionMap(CArchive& ar, std::map<std::u16string, std::map<std::u16string, std::u16string>>& m) {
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
        ReadDescriptionTable(ar, m[name]);
    }
}

}  // namespace

void CZELKDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        SaveTreatiesAndTemplates();
    else
        LoadTreatiesAndTemplates();
    if (ar.IsStoring()) {
        std::vector<int32_t> viewIds;
        std::map<std::u16string, S_VIEWSTATE> states;
        if (m_Ui) {
            viewIds = m_Ui->OpenViewIds();
            m_Ui->StoreViewStates(states);
        }
        std::sort(viewIds.begin(), viewIds.end());
        viewIds.erase(std::unique(viewIds.begin(), viewIds.end()), viewIds.end());
        // A state a view left without a valid kind could not be read back: keep it out.
        std::erase_if(states, [](const auto& e) { return e.second.kind != 1 && e.second.kind != 2; });

        ar << kSignature << kFileVersion;
        {  // 3
            S_BACKGROUNDIMAGE bg = m_BackgroundImage.Get();
            bg.Serialize(ar);
        }
        ar << m_nRacesGraphMode;                                                                              // 4
        ar.WriteStringList(std::vector<std::u16string>(m_RacesGraphRaces.begin(), m_RacesGraphRaces.end()));  // 5
        ar.WriteString(m_strHistoryRace.Get());                                                               // 6
        {                                                                                                     // 7
            CObjectLock lock(&m_RaceHistory);
            ar.WriteValue<int32_t>(int32_t(m_RaceHistory.Value().size()));
            for (auto& [race, turns] : m_RaceHistory.Value()) {
                ar.WriteString(race);
                ar.WriteValue<int32_t>(int32_t(turns.size()));
                for (auto& [turn, entry] : turns) {
                    ar << turn;
                    SerializeRaceHistory(ar, entry);
                }
            }
        }
        ar.WriteString(m_strLastRecipients);  // 8
        ar << m_fPlanetScale.Get();           // 9
        ar << m_nServerKind;                  // 10
        {                                     // 11
            CObjectLock lock(&m_MapItems);
            ar.WriteValue<int32_t>(int32_t(m_MapItems.Value().size()));
            for (auto& [number, item] : m_MapItems.Value()) item.Serialize(ar);
        }
        {  // 12
            S_SCHEDULE schedule = m_Schedule.Get();
            schedule.Serialize(ar);
        }
        {  // 13
            CObjectLock lock(&m_PositionCache);
            ar.WriteValue<int32_t>(int32_t(m_PositionCache.Value().size()));
            for (auto& [key, value] : m_PositionCache.Value()) {
                S_TEXTPAIR pair;
                pair.first = key.first;
                pair.second = key.second;
                SerializeTextPair(ar, pair);
                S_POINTVALUE point = value;
                SerializePointValue(ar, point);
            }
        }
        ar.WriteString(m_strLastOpenPath);  // 14
        {                                   // 15
            CObjectLock lock(&m_MailRules);
            ar.WriteValue<int32_t>(int32_t(m_MailRules.Value().size()));
            for (auto& rule : m_MailRules.Value()) rule.Serialize(ar);
        }
        ar << m_nCurrentDevPlanet.Get();  // 16
        {                                 // 17
            CObjectLock lock(&m_PlanetDevelopments);
            ar.WriteValue<int32_t>(int32_t(m_PlanetDevelopments.Value().size()));
            for (auto& [planet, element] : m_PlanetDevelopments.Value()) {
                ar << planet;
                element.Serialize(ar);
            }
        }
        {  // 18
            S_AISETTINGS ai = m_AISettings.Get();
            ai.Serialize(ar);
        }
        m_ViewState.kind = 2;
        m_ViewState.Serialize(ar);  // 19
        {                           // 20
            S_TRANSPORT_CONNECTION_MODE mode = GetConnectionMode();
            mode.Serialize(ar);
        }
        {  // 21
            CObjectLock lock(&m_RaceDescriptions);
            SerializeDescriptionMap(ar, m_RaceDescriptions.Value());
        }
        {  // 22
            auto registry = GetGameDBRegistry();
            const uint32_t options = registry ? registry->GetOptions() : 0;
            ar << uint16_t(3);
            const uint8_t bytes[3] = {uint8_t(options), uint8_t(options >> 8), uint8_t(options >> 16)};
            ar.Write(bytes, 3);
        }
        {  // 23
            CObjectLock lock(&m_RaceColors);
            ar.WriteValue<int32_t>(int32_t(m_RaceColors.Value().size()));
            for (auto& [race, colors] : m_RaceColors.Value()) {
                ar.WriteString(race);
                colors.Serialize(ar);
            }
        }
        {  // 24
            CObjectLock lock(&m_ShipTypeDescriptions);
            SerializeDescriptionMap(ar, m_ShipTypeDescriptions.Value());
        }
        ar.WriteValue<int32_t>(int32_t(m_TextTables.size()));  // 25
        for (const auto& [key, table] : m_TextTables) {
            ar << key;
            WriteDescriptionTable(ar, table);
        }
        {  // 26
            const S_GAMEKEY key = GetCurrentGameKey();
            ar.WriteString(key.raceName);
            ar.WriteString(GetGameName());
            ar << key.turn << key.revision;
        }
        {  // 27
            const std::vector<S_RACEENTRY> races = GetRaces();
            ar.WriteValue<int32_t>(int32_t(races.size()));
            for (S_RACEENTRY r : races) r.Serialize(ar);
        }
        {  // 28
            CObjectLock lock(&m_SimulatorSides);
            ar.WriteValue<int32_t>(int32_t(m_SimulatorSides.Value().size()));
            for (auto& [number, side] : m_SimulatorSides.Value()) {
                ar << number;
                SerializeSimulatorSide(ar, side);
            }
        }
        ar.WriteValue<int32_t>(int32_t(viewIds.size()));  // 29
        for (int32_t id : viewIds) ar << id;
        ar << kViewStateMarker;                          // 30
        ar.WriteValue<int32_t>(int32_t(states.size()));  // 31
        for (auto& [name, state] : states) {
            ar.WriteString(name);
            state.Serialize(ar);
        }
        return;
    }

    // ---- loading ----
    const uint32_t signature = ar.ReadValue<uint32_t>();
    if (signature != kSignature) throw CArchiveException(CArchiveException::badIndex, "not a game document file");
    const uint8_t v = ar.ReadValue<uint8_t>();
    if (v < 1 || v > kFileVersion)
        throw CArchiveException(CArchiveException::badSchema, "unknown game document file version");
    if (v >= 17) {
        S_BACKGROUNDIMAGE bg;
        bg.Serialize(ar);
        m_BackgroundImage.Set(bg);
    }
    if (v >= 16) {
        ar >> m_nRacesGraphMode;
        const auto races = ar.ReadStringList();
        m_RacesGraphRaces.assign(races.begin(), races.end());
    }
    if (v >= 15) m_strHistoryRace.Set(ar.ReadString());
    if (v >= 14) {
        std::map<std::u16string, std::map<int16_t, S_RACEHISTORY>> history;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            auto& turns = history[ar.ReadString()];
            const int32_t m = ReadCount(ar);
            for (int32_t k = 0; k < m; ++k) {
                const int16_t turn = ar.ReadValue<int16_t>();
                SerializeRaceHistory(ar, turns[turn]);
            }
        }
        m_RaceHistory.Set(history);
    }
    if (v >= 13) m_strLastRecipients = ar.ReadString();
    if (v >= 12) m_fPlanetScale.Set(ar.ReadValue<float>());
    if (v >= 11) {
        ar >> m_nServerKind;
        std::map<int32_t, S_MAPITEM> items;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) items[i + 1].Serialize(ar);
        CObjectLock lock(&m_MapItems);
        m_MapItems.Value() = std::move(items);
        m_nNextMapItem = n;
        m_NotesRevision.fetch_add(1);
    }
    if (v >= 10) {
        S_SCHEDULE schedule;
        schedule.Serialize(ar);
        m_Schedule.Set(schedule);
    }
    if (v >= 9) {
        std::map<std::pair<std::u16string, std::u16string>, S_POINTVALUE> cache;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            S_TEXTPAIR pair;
            SerializeTextPair(ar, pair);
            S_POINTVALUE point;
            SerializePointValue(ar, point);
            cache[{pair.first, pair.second}] = point;
        }
        m_PositionCache.Set(cache);
    }
    if (v >= 8) m_strLastOpenPath = ar.ReadString();
    if (v >= 7) {
        std::vector<S_MAILRULE> rules;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            S_MAILRULE rule;
            rule.Serialize(ar);
            rules.push_back(std::move(rule));
        }
        m_MailRules.Set(rules);
    }
    if (v >= 6) {
        m_nCurrentDevPlanet.Set(ar.ReadValue<int32_t>());
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t planet = ar.ReadValue<int32_t>();
            CPlanetDevElement element;
            {
                CObjectLock lock(&m_PlanetDevelopments);
                auto it = m_PlanetDevelopments.Value().find(planet);
                if (it != m_PlanetDevelopments.Value().end()) element = it->second;
            }
            element.Serialize(ar);
            SetPlanetDevelopment(planet, element);
        }
    }
    if (v >= 5) {
        S_AISETTINGS ai;
        ai.Serialize(ar);
        m_AISettings.Set(ai);
    }
    if (v >= 4) m_ViewState.Serialize(ar);
    if (v >= 3) {
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.Serialize(ar);
        SetConnectionMode(mode);
    }
    if (v >= 2) {
        CObjectLock lock(&m_RaceDescriptions);
        std::map<std::u16string, std::map<std::u16string, std::u16string>> read;
        SerializeDescriptionMap(ar, read);
        m_RaceDescriptions.Value() = std::move(read);
    }
    {  // 22
        const uint16_t n = ar.ReadValue<uint16_t>();
        if (n > 3) throw CArchiveException(CArchiveException::badSchema, "game options block too long");
        uint8_t bytes[3] = {0, 0, 0};
        ar.Read(bytes, n);
        if (auto registry = GetGameDBRegistry()) {
            uint32_t options = registry->GetOptions();
            for (int i = 0; i < n; ++i) options = (options & ~(0xFFu << (8 * i))) | (uint32_t(bytes[i]) << (8 * i));
            registry->SetOptions(options);
        }
    }
    {  // 23
        std::map<std::u16string, S_RACECOLORS> colors;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            std::u16string race = ar.ReadString();
            colors[race].Serialize(ar);
        }
        m_RaceColors.Set(colors);
    }
    {  // 24
        std::map<std::u16string, std::map<std::u16string, std::u16string>> read;
        SerializeDescriptionMap(ar, read);
        m_ShipTypeDescriptions.Set(read);
    }
    {  // 25
        m_TextTables.clear();
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t key = ar.ReadValue<int32_t>();
            ReadDescriptionTable(ar, m_TextTables[key]);
        }
    }
    {  // 26
        S_GAMEKEY key;
        key.raceName = ar.ReadString();
        std::u16string game = ar.ReadString();
        ar >> key.turn >> key.revision;
        {
            CSingleLock lock(m_CurrentLock);
            m_CurrentKey = key;
            m_Selection.clear();
        }
        // The name the file gives is kept only when it can be a file name; the
        // file's own name is the game's name otherwise.
        CSingleLock lock(m_NameLock);
        if (IsValidGameName(game))
            m_strGameName = game;
        else {
            const QString file = m_strPathName.mid(m_strPathName.lastIndexOf(u'/') + 1);
            const QString stem = file.left(file.lastIndexOf(u'.'));
            m_strGameName.assign(reinterpret_cast<const char16_t*>(stem.utf16()), size_t(stem.size()));
        }
    }
    {  // 27
        std::vector<S_RACEENTRY> races;
        const int32_t n = ReadCount(ar);
        for (int32_t i = 0; i < n; ++i) {
            S_RACEENTRY r;
            r.Serialize(ar);
            races.push_back(r);
        }
        SetRaces(races);
    }
    {  // 28
        std::map<uint8_t, CSimulatorSide> sides;
        const int32_t n = ReadCount(ar, 256);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t number = ar.ReadValue<uint8_t>();
            SerializeSimulatorSide(ar, sides[number]);
        }
        int32_t next = 0;
        for (auto& [number, side] : sides)
            for (size_t i = 0; i < side.groups.size(); ++i) {
                side.groups[i].result.id = next++;
                if (i < side.totals.size()) side.totals[i].id = side.groups[i].result.id;  // kept in step
            }
        m_nNextSimulatorGroup = next;
        m_SimulatorSides.Set(sides);
    }
    std::vector<int32_t> viewIds;
    {  // 29
        const int32_t n = ReadCount(ar, 1 << 16);
        for (int32_t i = 0; i < n; ++i) viewIds.push_back(ar.ReadValue<int32_t>());
    }
    if (m_Ui) {
        std::sort(viewIds.rbegin(), viewIds.rend());
        for (int32_t id : viewIds) m_Ui->OpenView(id);
    }
    int32_t marker = 0;
    if (ar.ReadSome(&marker, sizeof marker) != sizeof marker || marker != kViewStateMarker) return;
    std::map<std::u16string, S_VIEWSTATE> states;
    const int32_t n = ReadCount(ar, 1 << 16);
    for (int32_t i = 0; i < n; ++i) {
        std::u16string name = ar.ReadString();
        states[name].Serialize(ar);
    }
    if (m_Ui) m_Ui->RestoreViewStates(states);
}
