#pragma once
// CDocumentData: the plain settings and data a game keeps in its document
// file beside its parts: the automated-player settings, the turn schedule and
// the connection, the simulator's sides and set-up, mail rules and the mail
// index, map marks and caches, and the entries the file carries unread. The
// game's parts and windows share it; each member carries its own lock (or
// says whose thread it belongs to).
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "client/document/DocumentRecords.h"
#include "client/document/DocumentServices.h"
#include "client/foundation/ObjectLock.h"
#include "client/records/RaceHistory.h"
#include "client/records/SimulatorArchives.h"
#include "client/records/SimulatorSide.h"
#include "client/turndata/ArchiveForms.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"

class CDocumentData {
public:
    // modified runs after a change the game's file keeps.
    explicit CDocumentData(std::function<void()> modified);
    CDocumentData(const CDocumentData&) = delete;
    CDocumentData& operator=(const CDocumentData&) = delete;

    S_AISETTINGS GetOwnAISettings() const { return m_AISettings.Get(); }
    void SetOwnAISettings(const S_AISETTINGS& settings) { m_AISettings.Set(settings); }
    S_SCHEDULE GetSchedule() const { return m_Schedule.Get(); }
    void SetSchedule(const S_SCHEDULE& schedule) { m_Schedule.Set(schedule); }
    S_TRANSPORT_CONNECTION_MODE GetConnectionMode() const { return m_ConnectionMode.Get(); }
    void SetConnectionMode(const S_TRANSPORT_CONNECTION_MODE& mode) { m_ConnectionMode.Set(mode); }
    int32_t GetServerKind() const { return m_nServerKind; }

    // Keeps the smaller of the current and the imported planet scale.
    void LowerPlanetScale(float scale);
    float GetPlanetScale() const { return m_fPlanetScale.Get(); }

    // The game's mail index (its lock guards path and document); lives as long as the game.
    S_MAILINDEX* GetMailIndex() { return &m_MailIndex; }
    // Reads "index.xml" of the mail folder (ending in "/"); a damaged index goes to log and reads as empty.
    void LoadMailIndex(const QString& mailFolder, const std::function<void(const QString&)>& log);

    CLockedMap<uint8_t, CSimulatorSide>* GetSimulatorSides() { return &m_SimulatorSides; }
    int32_t NextSimulatorGroupId() const { return m_nNextSimulatorGroup; }
    // The simulator's group id counter: every group added to a side takes its
    // next value. Callers hold the lock of the simulator sides while they use it.
    int32_t& SimulatorGroupCounter() { return m_nNextSimulatorGroup; }
    // The simulator's set-up kept with the game: its run settings, its side
    // windows' places and descriptions and the relations between the sides.
    S_BATCHSETUP GetBatchSetup() const { return m_BatchSetup.Get(); }
    // A set-up that differs from the kept one marks the game changed.
    void SetBatchSetup(const S_BATCHSETUP& setup);
    // Marks scripts put on planets, by planet number.
    std::map<int32_t, S_PLANETMARK> GetPlanetMarks() const { return m_PlanetMarks.Get(); }

    CLockedValue<S_AISETTINGS> m_AISettings;
    CLockedValue<S_SCHEDULE> m_Schedule;
    CLockedValue<S_TRANSPORT_CONNECTION_MODE> m_ConnectionMode;
    int32_t m_nServerKind = 0;
    int32_t m_nNextSimulatorGroup = -1;
    CEvent m_MapUpdateEvent = CEvent::AutoReset();
    CLockedMap<std::pair<std::u16string, std::u16string>, S_POINTVALUE> m_PositionCache;
    CLockedMap<uint8_t, CSimulatorSide> m_SimulatorSides;
    // Rectangles by name that a game file carries: kept as read and written back with the game.
    CLockedMap<QString, S_NAMEDRECT> m_NamedRects;
    CLockedValue<S_BATCHSETUP> m_BatchSetup;
    CLockedVector<S_MAILRULE> m_MailRules;
    std::u16string m_strLastRecipients;
    std::u16string m_strLastOpenPath;
    // Dated entries (numbered 1, 2, 3... again when read) and named texts kept
    // with the game's file beside the race histories; nothing the program
    // shows writes them yet, so they are only carried from file to file.
    CLockedMap<int32_t, S_DATEDENTRY> m_DatedEntries;
    CLockedMap<std::u16string, QString> m_NamedTexts;
    CLockedValue<S_BACKGROUNDIMAGE> m_BackgroundImage;
    CLockedValue<float> m_fPlanetScale;  // 1 until a turn is imported
    CLockedMap<int32_t, S_PLANETMARK> m_PlanetMarks;
    S_MAILINDEX m_MailIndex;

private:
    std::function<void()> m_Modified;
};
