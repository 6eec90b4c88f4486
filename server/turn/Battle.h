#pragma once
// The battle at one planet in one battle round of a turn: hostility between
// the races present, shots until nobody can fire, the shot protocol and the
// table of the groups that took part as two gzip files in the game's data
// folder, and the records that tell each race's report where it fought.
//
// Groups being upgraded never fire but are targets while their race is in
// battle. Hostility follows the kernel's one test of war: a relation entry of 0 is
// war, any other value peace (Game::AreAtWar). Battles draw from the game's
// generator. Used on the turn thread with the game's lock held.
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VORLAX_KERNEL {
class BattleText;
class Game;
class Group;
class Planet;
}  // namespace VORLAX_KERNEL

namespace VORLAX_TURN {

// Shield lines stop once a round has counted this many shots, so protocols stay bounded.
inline constexpr int kMaxProtocolShotsPerRound = 100000;
// A battle whose shots no longer destroy anything ends: after this many shots
// in a row without a kill, or this many shots in all. A target just under four
// times the attack is hit with a chance near zero, and nothing else would end it.
inline constexpr int64_t kMaxShotsWithoutKill = 200000;
inline constexpr int64_t kMaxShotsPerBattle = 10000000;

// Fights the battle of a round (1 before movement, 2 after) at the planet.
// True when at least one shot was fired. Files that cannot be written are
// logged in the game's turn log; the battle and its bookkeeping happen all the same.
bool FightBattle(VORLAX_KERNEL::Game& game, VORLAX_KERNEL::Planet& planet, int round,
                 const std::filesystem::path& dataFolder);

// The groups that can take part in a battle, by planet (in race order, then group
// order), so that the battles of a round need one walk over all groups.
std::vector<std::vector<VORLAX_KERNEL::Group*>> GroupsInBattlePosition(VORLAX_KERNEL::Game& game);

// Packs the battle files of a round on threads of its own while the next
// battles are fought (packing took as long as the fighting). A file is opened
// by the battle, which tells at once one that cannot be made; its text is
// kept in the game for the turn's reports and packed here. Finish (or the
// packer's end) waits for every file and logs, in the order they came, those
// not written whole. The bytes of each file are those of packing the text as
// it was written.
class BattleFilePacker {
public:
    BattleFilePacker(VORLAX_KERNEL::Game& game, std::filesystem::path dataFolder);
    ~BattleFilePacker();
    BattleFilePacker(const BattleFilePacker&) = delete;
    BattleFilePacker& operator=(const BattleFilePacker&) = delete;

    // Takes the open file (and closes it); what: "protocol" or "table", for the log.
    void Pack(gzFile file, std::shared_ptr<const VORLAX_KERNEL::BattleText> text, int planet, const char* what);
    void Finish();

    // Texts waiting to be packed beyond this make Pack wait for the threads.
    static constexpr size_t kMaxWaitingBytes = size_t(64) << 20;
    static constexpr size_t kMaxThreads = 4;

private:
    struct Job {
        gzFile file = nullptr;
        std::shared_ptr<const VORLAX_KERNEL::BattleText> text;
        int planet = 0;
        const char* what = "";
        bool ok = false;
    };
    void Work();

    VORLAX_KERNEL::Game& m_game;
    std::filesystem::path m_dataFolder;
    // The processor count, asked once: the C library reads it from the system for each question.
    size_t m_mostThreads;
    std::mutex m_lock;
    std::condition_variable m_wake;  // a job came, or the packer ends
    std::condition_variable m_room;  // a job was packed
    std::deque<Job> m_jobs;          // stable addresses for the threads
    size_t m_next = 0;               // the first job no thread has taken
    size_t m_waitingBytes = 0;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

// The battle at a planet with its groups taken from that list. With a packer
// the battle's files are packed by it; without, before the battle returns.
bool FightBattle(VORLAX_KERNEL::Game& game, VORLAX_KERNEL::Planet& planet, int round,
                 const std::filesystem::path& dataFolder, const std::vector<VORLAX_KERNEL::Group*>& present,
                 BattleFilePacker* packer = nullptr);

}  // namespace VORLAX_TURN
