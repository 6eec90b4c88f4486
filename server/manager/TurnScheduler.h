#pragma once
// Turns and their scheduling: a game's turn from backup to reports, rollback,
// the due turns, the schedule settings, the pending orders, the race reports
// and statistics a turn writes, and the orders the manager itself answers.
// Owned by the games manager; callable from any thread while it lives.
#include "server/manager/ManagerRecords.h"

namespace VORLAX_KERNEL {

class TurnScheduler {
public:
    explicit TurnScheduler(GamesManager& manager);
    TurnScheduler(const TurnScheduler&) = delete;
    TurnScheduler& operator=(const TurnScheduler&) = delete;

    // ---- reports, statistics, purge ----
    // "<first 5 characters of the name><turn %03d>.rep".
    static std::string ReportFileName(const Race& race, int32_t turn);
    // Writes the race's report (layout letters, or "L": the file of this turn
    // as it is) into its file and queues it with the race's archiver. A file
    // name, for intermediate reports, names the file in the race's folder.
    // False, and nothing mailed, when the file cannot be written or ("L") does not exist.
    // Given a batch, the mail is added to it instead, for the caller to queue.
    bool WriteRaceReport(Race& race, const std::string& layout, const std::string& fileName = "",
                         OutgoingMailBatch* batch = nullptr);
    // Completes the game, rebuilds the races' planets, totals and votes and
    // writes one race's report into the stream.
    bool WriteClosingReport(std::ostream& out, Game& game, int32_t raceIndex);
    bool WriteRaceReportByIndex(std::ostream& out, Game& game, int32_t raceIndex);
    // "<root>/<game>/statistics/<game><turn %03d>.rep".
    std::string GetStatisticsFile(const Game& game, int32_t turn) const;
    // The statistics of the current turn when it is a statistics turn or the
    // game is over. False (logged) when the file could not be written.
    bool WriteStatistics(Game& game);
    // A finished game's statistics files to the statistics and game-master addresses.
    void MailStatistics(Game& game);
    // Removes backups and per-race files older than the history depth.
    void PurgeOldTurnFiles(Game& game);

    // ---- turns ----
    // One turn from backup to reports; the schedule is the caller's copy. Game locked.
    bool RunTurn(Game& game, GameSchedule& schedule);
    // Puts the previous turn's database back. False (and the game kept as it
    // was, or marked corrupted when the restored file cannot be loaded) on failure.
    bool RollbackTurn(Game& game, GameSchedule& schedule);
    // Runs the order parser over an order file standing behind its header line.
    bool ProcessOrderFile(Game& game, CSecureFile& file, const std::vector<std::string>& header,
                          const std::string& sender, bool& reportRequested, bool pending);

    bool MakeTurn(int32_t id, int32_t& turn);
    // A loaded game whose last turn was saved but stopped before its reports
    // gets them now; a marker of a turn never saved just goes. Game locked.
    void FinishInterruptedTurn(Game& game, GameSchedule& schedule);
    bool Rollback(int32_t id, int32_t& turn);
    bool PrepareTurn(int32_t id);
    bool PrepareDueTurn(const std::string& name);
    // Seconds (at most 60) until the next due turn, and that game's name ("" for none).
    uint32_t NextDueGame(std::string& name);
    void StampAccessTime(GameSlot& slot);
    void SetTurnDelay(GameSlot& slot, int32_t seconds);
    bool ReadyToNextTurn(int32_t id, const std::string& raceName);
    bool AreAllRacesReadyById(int32_t id);
    void SetSchedulingParameters(int32_t id, int weekday, const char* times, const char* period, bool instantTurn);
    void ToHold(int32_t id, const char* holdText);
    void GetSchedulingParameters(int32_t id, int weekday, std::string& times, std::string& period, std::string& hold,
                                 bool& instantTurn);
    // Writes the game master's complete report and mails it to the game's game
    // master. Always false (the host does not use the result).
    bool MakeFullReport(int32_t id);

    // ---- the orders the manager answers: "O" options and "Z" report requests ----
    std::string OptionsOrder(Game& game, Race& race, std::vector<std::string>& words, const std::string& sender,
                             const std::string& temporaryPassword);
    std::string ReportOrder(Game& game, Race& race, std::vector<std::string>& words);

private:
    GamesManager& m_manager;
    // The pending order files of a turn, applied in random order; the paths
    // applied, to be renamed ".bak" by SetPendingOrdersAside once the game is saved.
    std::vector<std::string> ApplyPendingOrders(Game& game, int32_t turn);
    // The names of a turn's pending order files, in name order.
    std::vector<std::string> ListPendingOrders(Game& game, int32_t turn);
    // "<data>/turn.mail/": copies of the mail a turn holds back until its save.
    std::string TurnMailFolder(const Game& game) const;
    void SetPendingOrdersAside(const std::vector<std::string>& files);
    // "<data>/turn.unfinished": the turn a saved new turn was made from, the
    // token naming its mail, the mail it held back and the stamp of its save,
    // while its pending orders, reports and statistics are not all done.
    std::string UnfinishedTurnFile(const Game& game) const;
    // A new turn's work after its save: pending orders, reports, statistics,
    // old files purged, the game-over notice; then the marker goes.
    void FinishTurn(Game& game, GameSchedule& schedule, bool applyPending,
                    const std::vector<OutgoingMailHold::Mail>& heldMail);
    void WriteTurnsLogLine(const std::string& name, int32_t turn, bool completed);
    TurnReportWriter m_reports;
};

}  // namespace VORLAX_KERNEL
