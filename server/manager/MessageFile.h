#pragma once
// One message file for one recipient: walls, broadcasts, hypercasts, private
// messages, receipts, treaty texts and query answers all take the next number
// of their kind in the recipient's folder ("<prefix><turn %03d><number %03d>
// <extension>"), counted per race and turn (the game master's copies per game
// and turn), and are handed to the mail queue once closed. Used with the
// game's lock held, by one thread.
#include <cstdint>
#include <string>

#include "server/manager/TextFile.h"

namespace VORLAX_KERNEL {

class Game;
class GamesManager;
class Race;

enum class MessageCounter { None, Private, Wall, Hypercast, GameWall };

struct MessageKind {
    const char* extension;
    MessageCounter counter;
    // A recipient whose counter has passed this gets no more files of the kind this turn; -1: no limit.
    int32_t limit;
    // Recipients out of the game are passed over.
    bool skipsOutRaces;
};

inline constexpr MessageKind kWallMessage{".wal", MessageCounter::Wall, 98, true};
inline constexpr MessageKind kGMWallCopy{".wal", MessageCounter::GameWall, -1, false};
inline constexpr MessageKind kGMBroadcastCopy{".wal", MessageCounter::GameWall, 998, false};
inline constexpr MessageKind kGMBroadcast{".wal", MessageCounter::Wall, 998, false};
inline constexpr MessageKind kPublishedTreaty{".wal", MessageCounter::Wall, -1, true};
inline constexpr MessageKind kHypercast{".hyp", MessageCounter::Hypercast, 998, true};
inline constexpr MessageKind kPrivateMessage{".prv", MessageCounter::Private, 998, false};
inline constexpr MessageKind kTreatyNotice{".prv", MessageCounter::Private, -1, true};
inline constexpr MessageKind kPrivateNoLimit{".prv", MessageCounter::Private, -1, false};

enum class MessageOutcome {
    Written,    // the file is open for its text
    Skipped,    // the recipient is out of the game
    OverLimit,  // the recipient has had its files of this kind for the turn
    Failed      // the file could not be created
};

class MessageFile {
public:
    MessageFile(GamesManager& manager, Game& game) : m_manager(manager), m_game(game) {}

    // The next file of the kind in the race's folder. A raw file takes its
    // bytes exactly as written (the game master's texts); others get CR LF line ends.
    MessageOutcome Open(Race& recipient, const MessageKind& kind, const std::string& prefix, bool raw = false);
    // The next file of the kind in the game master's folder "-".
    MessageOutcome OpenForGM(const MessageKind& kind, const std::string& prefix, bool raw = false);

    std::ostream& Stream() { return m_file.Stream(); }
    const std::string& Path() const { return m_path; }
    // Bytes of the file as written (CR LF line ends).
    uint64_t Size() const { return m_file.Size(); }
    // False (logged) when some byte did not reach the file; such a file is not mailed.
    bool Close();

private:
    MessageOutcome OpenIn(const std::string& folder, int32_t& counter, const MessageKind& kind,
                          const std::string& prefix, bool raw);

    GamesManager& m_manager;
    Game& m_game;
    TextFileWriter m_file;
    std::string m_path;
};

}  // namespace VORLAX_KERNEL
