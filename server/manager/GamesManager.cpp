/*
 * Starts and stops the game manager and gives the parts built on it their shared services: the
 * log, the holidays, the ban list, the addresses and the folder paths. Construction copies the
 * settings and builds the parts, and only then fills in the default turn engine, start time,
 * holidays, logs and ban list. Destruction saves the loaded games first and empties the index
 * afterwards. The free functions turn the holiday setting into sorted ranges and make outside
 * names and secrets fit for a log line.
 */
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

std::u16string ToWidePath(const std::string& utf8) { return CodePage::Utf8ToUtf16(utf8); }

// An empty root stays empty instead of becoming "/", since the folder functions take an empty root
// as no root at all.
std::string WithClosingSlash(std::string root) {
    if (!root.empty() && root.back() != '/') root += '/';
    return root;
}

}  // namespace

bool HolidayRange::Contains(int32_t month, int32_t day) const {
    // Month and day become one ordered number, so a range that runs over New Year shows as from >
    // to. For 12/30-1/2 that is 1230 and 102: 12/31 gives 1231 and 1/1 gives 101, both inside,
    // while 6/15 gives 615, which is neither >= 1230 nor <= 102. Both ends belong to the range.
    const int32_t key = month * 100 + day;
    const int32_t from = FromMonth * 100 + FromDay;
    const int32_t to = ToMonth * 100 + ToDay;
    if (from <= to) return from <= key && key <= to;
    return key >= from || key <= to;
}

std::vector<HolidayRange> ParseHolidays(const std::string& setting) {
    std::string text = setting;
    // Spaces and semicolons count as commas, so a range has to be written without spaces:
    // "12/30-1/2;5/1" gives two pieces, a range and a single day.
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
        // sscanf returns how many numbers it read: four make a range, two a single day stored as a
        // range of one, and a piece with another count is dropped.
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
    // The cut comes before the escaping, so 80 bytes can grow to 320 characters.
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
      m_root(WithClosingSlash(init.RootFolder)),
      m_table(*this),
      m_turns(*this),
      m_lifecycle(*this),
      m_queries(*this),
      m_creator(*this),
      m_messages(*this) {
    // The parts are already built when this body runs, so their constructors must not use what is
    // set from here on.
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
        // The slots are copied out so that the table lock is free again before a game's lock is
        // awaited below.
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&Table().Slots());
        for (auto& [id, slot] : *table) slots.push_back(slot);
    }
    for (SmartPtr<GameSlot>& slot : slots) {
        if (!slot.IsValid()) continue;
        const GameSchedule schedule = slot->schedule.Get();
        CriticalSectionGuard<Game> game(&slot->game);
        // A detached game was saved when it was detached and its planets and races were cleared
        // then, so saving it here would write it without them.
        if (game->DatabaseState == DbLoaded) Table().SaveGameDatabase(*game, schedule);
    }
    slots.clear();
    {
        CriticalSectionGuard<GameIdMap> ids(&Table().Ids());
        ids->clear();
    }
    {
        CriticalSectionGuard<GameTableMap<GameSlot>> table(&Table().Slots());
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
        // A blank line ends the list, so entries after it are not read.
        if (line.empty()) break;
        m_banList.push_back(line);
    }
    std::fclose(file);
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
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy and args
    // stays fresh for the second. The + 1 lets that one write its closing zero over the string's
    // own.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    // The text and the stamp are ready before the lock is taken, so it covers only the writes and
    // lines from different threads do not mix.
    const std::string stamp = CTimeText(ServerNow());
    CSingleLock guard(m_logLock);
    if (!gameName.empty()) *LogStream << gameName << ": ";
    *LogStream << "[" << stamp << "] " << text;
    LogStream->flush();
    return true;
}

std::vector<HolidayRange> GamesManager::GetHolidays() const { return m_holidayList.Get(); }

std::u16string GamesManager::GameFolder(const std::string& gameName) {
    return ToWidePath(Table().GetGameRootFolder(gameName));
}

std::u16string GamesManager::GameDataFolder(const std::string& gameName) {
    return ToWidePath(Table().GetGameDataFolder(gameName));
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

// Use the same object for the races in index order, as m_index counts the calls: with three races
// and empty vectors the second call gives relations {0, 1, 0}.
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
