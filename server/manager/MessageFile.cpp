/*
 * Picks a folder and a counter for a race or for the game master, then lets OpenIn check the
 * limit, build the numbered name and open the file. The counter is passed by reference into the
 * race or the game, so a number taken here stays taken for later messages. Text goes to the stream
 * only after Written, and Close then tells whether it reached the disk.
 */
#include "server/manager/MessageFile.h"

#include <cstdio>

#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

int32_t* CounterOf(Race& race, MessageCounter counter) {
    switch (counter) {
        case MessageCounter::Private:
            return &race.privateMessagesThisTurn;
        case MessageCounter::Wall:
            return &race.wallMessagesThisTurn;
        case MessageCounter::Hypercast:
            return &race.hypercastsThisTurn;
        default:
            return nullptr;
    }
}

}  // namespace

MessageOutcome MessageFile::Open(Race& recipient, const MessageKind& kind, const std::string& prefix, bool raw) {
    if (kind.skipsOutRaces && recipient.isOut) return MessageOutcome::Skipped;
    // Kinds without a counter in the race count in this local instead, so their files get number
    // 000 and the increment is dropped.
    int32_t none = 0;
    int32_t* counter = CounterOf(recipient, kind.counter);
    return OpenIn(m_manager.Table().GetRaceFolder(m_game, recipient), counter ? *counter : none, kind, prefix, raw);
}

MessageOutcome MessageFile::OpenForGM(const MessageKind& kind, const std::string& prefix, bool raw) {
    return OpenIn(m_manager.Table().GetGMFolder(m_game), m_game.WallMessageCount, kind, prefix, raw);
}

MessageOutcome MessageFile::OpenIn(const std::string& folder, int32_t& counter, const MessageKind& kind,
                                   const std::string& prefix, bool raw) {
    // The counter holds the next number and the limit itself is still allowed: with limit 98,
    // number 098 is written and a counter at 99 is refused.
    if (kind.limit >= 0 && counter > kind.limit) return MessageOutcome::OverLimit;
    if (folder.empty() || prefix.find('/') != std::string::npos) return MessageOutcome::Failed;
    // The number is used up before the file is opened, so a failed creation leaves a gap. Turn 7
    // with counter 12 gives "007012".
    const int32_t sequence = counter++;
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%03d%03d", m_game.Turn, sequence);
    m_path = folder + NameToPathComponent(prefix) + numbers + kind.extension;
    if (!m_file.Open(m_path, !raw)) {
        m_manager.WriteLog(m_game.Name, "Can't create the message \"%s\".\n", PrintableName(m_path).c_str());
        return MessageOutcome::Failed;
    }
    return MessageOutcome::Written;
}

bool MessageFile::Close() {
    if (m_file.Close()) return true;
    m_manager.WriteLog(m_game.Name, "Can't write the message \"%s\".\n", PrintableName(m_path).c_str());
    return false;
}

}  // namespace VORLAX_KERNEL
