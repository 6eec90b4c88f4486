#include "server/manager/GamesManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "platform/CodePage.h"
#include "server/manager/Clock.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/ManagerTurnHost.h"

namespace VORLAX_KERNEL {

namespace {

constexpr const char* kTurnsLogName = "turns.log";
constexpr const char* kZombiesLogName = "zombies.log";
constexpr const char* kBanListName = "ban.lst";

struct OptionLogLine {
    char letter;
    const char* line;
};

// The lines a new game's options leave in the log, in this order.
const OptionLogLine kOptionLogLines[] = {
    {'3', "3 planets version.\n"},
    {'K', "Clustered map.\n"},
    {'P', "Poor map.\n"},
    {'M', "Planets movement.\n"},
    {'H', "Blind.\n"},
    {'S', "Super blind.\n"},
    {'C', "Kill produce Cap version.\n"},
    {'U', "Hide changing of production.\n"},
    {'D', "Planet-defence version.\n"},
    {'F', "Terraforming version.\n"},
    {'g', "GIFT command disabled.\n"},
    {'V', "V command disabled.\n"},
    {'A', "A command disabled.\n"},
    {'L', "Drive limit enabled.\n"},
    {'T', "Towing version.\n"},
    {'W', "Nonlinear technologies.\n"},
    {'_', "Turbo-technologies.\n"},
    {'B', "+1 of mass production.\n"},
    {'N', "Novice mode.\n"},
    {'t', "Team mode.\n"},
    {'b', "Bombs.\n"},
    {'R', "Researching disabled.\n"},
    {'m', "Mass <= CargoTech.\n"},
    {'d', "Disabled trustee relations.\n"},
    {'e', "Collecting experience.\n"},
    {'f', "Flames limitation.\n"},
    {'u', "Turbo-production.\n"},
    {'2', "Without drones.\n"},
    {'v', "Unstable Universe.\n"},
};

std::u16string ToWidePath(const std::string& utf8) { return CodePage::Utf8ToUtf16(utf8); }

}  // namespace

bool HolidayRange::Contains(int32_t month, int32_t day) const {
    const int32_t key = month * 100 + day;
    const int32_t from = FromMonth * 100 + FromDay;
    const int32_t to = ToMonth * 100 + ToDay;
    if (from <= to) return from <= key && key <= to;
    return key >= from || key <= to;
}

std::vector<HolidayRange> ParseHolidays(const std::string& setting) {
    std::string text = setting;
    std::replace(text.begin(), text.end(), ' ', ',');
    std::replace(text.begin(), text.end(), ';', ',');
    std::vector<HolidayRange> list;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) continue;
        int a = 0, b = 0, c = 0, d = 0;
        const int n = std::sscanf(piece.c_str(), "%d/%d-%d/%d", &a, &b, &c, &d);
        if (n == 4)
            list.push_back({a, b, c, d});
        else if (n == 2)
            list.push_back({a, b, a, b});
    }
    std::stable_sort(list.begin(), list.end(), [](const HolidayRange& x, const HolidayRange& y) {
        return std::tie(x.FromMonth, x.FromDay) < std::tie(y.FromMonth, y.FromDay);
    });
    return list;
}

std::string PrintableName(const std::string& name) {
    // Only printable ASCII stands as it is: a control byte, an escape
    // sequence or text in an unknown code page from outside could otherwise
    // forge or garble log lines.
    std::string shown;
    for (const char c : name.substr(0, 80)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        } else if (c == '\\' || c == '"') {
            shown += '\\';
            shown += c;
        } else {
            shown += c;
        }
    }
    return shown;
}

GamesManager::GamesManager(const SManagerInit& init)
    : SManagerInit(init),
      m_root(init.RootFolder),
      m_files(init.RootFolder,
              [this](const std::string& game, const std::string& line) { WriteLog(game, "%s", line.c_str()); }),
      m_reports(ReportWriterHooks{
          [this](const std::string& game, const std::string& text) { WriteLog(game, "%s", text.c_str()); },
          [] { return static_cast<std::time_t>(ServerNow()); },
          [this](const Game& game) { return std::filesystem::path(GetGameDataFolder(game.Name)); }}) {
    if (!m_root.empty() && m_root.back() != '/') m_root += '/';
    if (!TurnEngine.processTurn) TurnEngine = DefaultTurnEngine();
    m_startTime = ServerNow();
    {
        CriticalSectionGuard<std::vector<HolidayRange>> guard(&m_holidayList);
        *guard = ParseHolidays(Holidays);
    }
    WriteLog("",
             "\n** Korbast game server (kernel v3.17)\n** Based on the rules of Vorlax ZANDO\n"
             "** Initializing complete\n");
    if (!DesktopMode) {
        m_turnsLog.Open(m_root + kTurnsLogName);
        m_zombiesLog.Open(m_root + kZombiesLogName);
    }
    ReadBanList();
}

GamesManager::~GamesManager() {
    std::vector<SmartPtr<GameSlot>> slots;
    {
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
        for (auto& [id, slot] : *table) slots.push_back(slot);
    }
    for (SmartPtr<GameSlot>& slot : slots) {
        if (!slot.IsValid()) continue;
        const GameSchedule schedule = slot->schedule.Get();
        CriticalSectionGuard<Game> game(&slot->game);
        if (game->DatabaseState == DbLoaded) SaveGameDatabase(*game, schedule);
    }
    slots.clear();
    {
        CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
        ids->clear();
    }
    {
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
        table->clear();
    }
    const QueryFiles files = m_queryFileCache.Get();
    for (const QueryFileEntry* entry : {&files.holidays, &files.list})
        if (!entry->path.empty()) std::remove(entry->path.c_str());
    WriteLog("", "The game manager has been closed.\n");
}

void GamesManager::ReadBanList() {
    m_banList.clear();
    std::FILE* file = std::fopen((m_root + kBanListName).c_str(), "r");
    if (!file) return;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file)) {
        // A last line without its line end is a line still being written.
        if (std::feof(file)) break;
        std::string line = buffer;
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty()) break;
        m_banList.push_back(line);
    }
    std::fclose(file);
}

int32_t GamesManager::OpenGame(const std::string& name) {
    if (!IsValidGameName(name)) {
        if (!name.empty()) WriteLog("", "Invalid game name \"%s\" is refused.\n", PrintableName(name).c_str());
        return 0;
    }
    const std::string lower = LowerGameName(name);
    SmartPtr<GameSlot> slot;
    int32_t k = 0;
    {
        CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
        auto it = ids->find(lower);
        if (it != ids->end()) {
            k = it->second;
            auto entry = table->find(k);
            if (entry != table->end() && entry->second.IsValid()) return k;
        } else {
            k = ++m_nextGameId;
            (*ids)[lower] = k;
        }
        if (!slot.Create()) return 0;
        Game& game = slot->game.Value();
        game.Manager = this;
        game.Name = lower;
        (*table)[k] = slot;
        // Locked before anyone else can reach it, so the first user finds it loaded.
        slot->game.Lock();
    }
    const bool loaded = LoadIntoSlot(*slot.Get());
    slot->game.Unlock();
    if (loaded) return k;

    WriteLog(lower, "ATTENTION!!! Can't open database.\n");
    CriticalSectionGuard<GameIdMap> ids(&m_gameIds);
    CriticalSectionGuard<GameTableMap<GameSlot>> table(&m_gameTable);
    auto it = ids->find(lower);
    if (it != ids->end() && it->second == k) {
        table->erase(k);
        ids->erase(it);
    }
    return 0;
}

bool GamesManager::LoadIntoSlot(GameSlot& slot) {
    Game& game = slot.game.Value();
    if (game.DatabaseState == DbClosed) return false;
    GameSchedule schedule;
    if (!LoadGameDatabase(game, schedule)) return false;
    FinishInterruptedTurn(game, schedule);
    // The schedule is set after the game's lock is left, never under it; a
    // reader in between sees the empty schedule of a game with no turns due.
    slot.game.Unlock();
    {
        CriticalSectionGuard<GameSchedule> guard(&slot.schedule);
        *guard = schedule;
    }
    slot.game.Lock();
    return true;
}

int32_t GamesManager::FindOpenGame(const std::string& name) {
    if (name.empty()) return 0;
    return FindGameHandle(m_gameIds, m_gameTable, name);
}

std::string GamesManager::GetGameRootFolder(const std::string& name) const {
    if (!IsValidGameName(name)) return "";
    return m_root + NameToPathComponent(name) + "/";
}

std::string GamesManager::GetGameDataFolder(const std::string& name) const {
    const std::string root = GetGameRootFolder(name);
    return root.empty() ? root : root + "data/";
}

std::string GamesManager::GetGamePendingFolder(const std::string& name) const {
    const std::string root = GetGameRootFolder(name);
    return root.empty() ? root : root + "pending/";
}

SmartPtr<GameSlot> GamesManager::GetGameSlot(int32_t id) { return CopySlot(m_gameTable, id); }

bool GamesManager::IsRegularGame(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.GameType == 0; });
}

bool GamesManager::IsCharterGame(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.GameType == 1; });
}

bool GamesManager::IsEnglishGame(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.GameType == 2; });
}

bool GamesManager::IsGameCompleted(int32_t id) {
    return WithGame(id, false, [](Game& game) { return game.IsCompleted(); });
}

bool GamesManager::WriteLog(const std::string& gameName, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLogV(gameName, format, args);
    va_end(args);
    return true;
}

bool GamesManager::WriteLogV(const std::string& gameName, const char* format, va_list args) {
    if (!LogStream) return true;
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    const std::string stamp = CTimeText(ServerNow());
    CSingleLock guard(m_logLock);
    if (!gameName.empty()) *LogStream << gameName << ": ";
    *LogStream << "[" << stamp << "] " << text;
    LogStream->flush();
    return true;
}

void GamesManager::LogGameOptions(const Game& game) {
    for (const OptionLogLine& row : kOptionLogLines)
        if (game.HasOption(row.letter)) WriteLog(game.Name, "%s", row.line);
}

bool GamesManager::SaveGameDatabase(Game& game, const GameSchedule& schedule) {
    if (game.DatabaseState != DbLoaded) {
        WriteLog(game.Name, "Attention! Can't save packed or closed game.\n");
        return false;
    }
    SGameScheduleRecord record = schedule.ToRecord();
    record.gameName = game.Name;
    record.turn = game.Turn;
    return m_files.SaveGameDatabase(game, record);
}

bool GamesManager::LoadGameDatabase(Game& game, GameSchedule& schedule) {
    // The index keeps the name the game's folder has, whatever name the file holds.
    const std::string name = game.Name;
    SGameScheduleRecord record;
    const bool loaded = m_files.LoadGameDatabase(game, record);
    game.Name = name;
    if (!loaded) return false;
    record.gameName = name;
    schedule.FromRecord(record);
    return true;
}

void GamesManager::EnsureGameAttached(Game& game) {
    if (game.DatabaseState == DbDetached) {
        GameSchedule unused;
        if (LoadGameDatabase(game, unused)) {
            game.DatabaseState = DbLoaded;
        } else {
            game.DatabaseState = DbCorrupted;
            WriteLog(game.Name, "The games database was corrupted and it was detached from the engine.\n");
        }
    }
    if (game.DatabaseState != DbLoaded) WriteLog(game.Name, "The games database is corrupted.\n");
}

std::vector<HolidayRange> GamesManager::GetHolidays() const { return m_holidayList.Get(); }

std::u16string GamesManager::GameFolder(const std::string& gameName) { return ToWidePath(GetGameRootFolder(gameName)); }

std::u16string GamesManager::GameDataFolder(const std::string& gameName) {
    return ToWidePath(GetGameDataFolder(gameName));
}

std::u16string GamesManager::GamePendingFolder(const std::string& gameName) {
    return ToWidePath(GetGamePendingFolder(gameName));
}

void GamesManager::DeliverRaceMessage(Game& game, const std::string& text, int sender, int receiver) {
    SendServerHypercast(game, text, sender, receiver);
}

void GamesManager::DeliverServerMessage(Race& race, const std::string& text, bool) {
    if (Game* game = race.GetParent()) SendServerMessage(*game, text, race.number);
}

void GamesManager::PostServerMessage(Game& game, const std::string& text1, const std::string& text2) {
    SendServerBroadcast(game, text1, text2);
}

std::string GamesManager::GetGMAddress() const { return HostSettings ? HostSettings->GetGMAddress() : ""; }

std::string GamesManager::GetServerMailAddress() const {
    return HostSettings ? HostSettings->GetServerMailAddress() : "";
}

std::string GamesManager::GetStatAddress() const { return HostSettings ? HostSettings->GetStatAddress() : ""; }

std::string GamesManager::GetGameGMAddress(const Game& game) const {
    return game.GMAddress.empty() ? GetGMAddress() : game.GMAddress;
}

std::string SecretHash(const std::string& secret) {
    // FNV-1a: enough to tell two attempts apart in a log, not to recover one.
    uint32_t h = 2166136261u;
    for (unsigned char c : secret) {
        h ^= c;
        h *= 16777619u;
    }
    char text[16];
    std::snprintf(text, sizeof text, "#%08x", h);
    return text;
}

void InitRacePeace::operator()(Race& race) {
    const size_t n = static_cast<size_t>(std::max(m_races, 0));
    race.relations.resize(n, 0);
    race.previousRelations.resize(n, 0);
    race.engagedBy.resize(n, 0);
    if (m_index >= 0 && static_cast<size_t>(m_index) < n) race.relations[m_index] = 1;
    ++m_index;
    race.RecalculateTotals();
}

}  // namespace VORLAX_KERNEL
