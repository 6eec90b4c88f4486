#pragma once
// The automated player's memory of one race from turn to turn: which planets
// saw a battle and when, the grievances against other races per turn, and the
// flags that steer later turns. Loaded from and saved to the race's store in
// the turn data; one thread at a time.
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

#include "aiplayer/TurnData.h"

namespace TELD {

class CProcessorRandom;

// Turns a race must stay at war without doing harm before peace is offered to it.
inline constexpr int32_t kQuietWarTurnsBeforePeace = 5;

class CRaceAIState {
public:
    using Grievances = std::map<std::u16string, float>;

    // Replaces everything from the store; a race with nothing stored starts afresh.
    void Load(const std::shared_ptr<IAIStore>& store);
    void Save(const std::shared_ptr<IAIStore>& store) const;

    void SetCurrentTurn(int32_t turn) { m_currentTurn = turn; }
    int32_t CurrentTurn() const { return m_currentTurn; }
    void ClearTurnHistory() { m_history.erase(m_currentTurn); }
    void RecordBattleTurn(int32_t planet) { m_battleTurns[planet] = m_currentTurn; }
    void AddGrievance(const QString& race, float points);
    float TotalGrievance(const QString& race) const;
    // The number of turns of the history that hold an entry for the race (an entry of 0 points included).
    int32_t TurnsRecorded(const QString& race) const;
    void BecomeAngry(CProcessorRandom& random);

    // Makes peace, declares war and decides need_drive for the playing race.
    void RunDiplomacy(IRaceSection& section, IRace& race, int16_t skipPeace);

    bool NeedDrive() const { return m_needDrive; }
    void SetNeedDrive(bool on) { m_needDrive = on; }
    bool Angry() const { return m_angry; }
    bool Peaceful() const { return m_peaceful; }
    int32_t AngryUntil() const { return m_angryUntil; }
    const std::map<int32_t, int32_t>& BattleTurns() const { return m_battleTurns; }
    const std::map<int32_t, Grievances>& History() const { return m_history; }

    // The history as stored: per turn a header "turn\tcount\n", then "name\tpoints\n" per name.
    static QString FormatHistory(const std::map<int32_t, Grievances>& history);
    static std::map<int32_t, Grievances> ParseHistory(const QString& text);
    // A float as the C conversion %g gives it, with at least three exponent digits (1e+006).
    static QString FormatFloat(float value);

private:
    std::map<int32_t, int32_t> m_battleTurns;
    std::map<int32_t, Grievances> m_history;
    int32_t m_currentTurn = -1;
    int32_t m_angryUntil = 0;
    bool m_peaceful = false;
    bool m_needDrive = false;
    bool m_angry = false;
};

}  // namespace TELD
