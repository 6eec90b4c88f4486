#pragma once
// CTransport: the one object through which the client drives the transport.
// It keeps the default settings and those of every open game, one index file
// per game, and runs two threads: the outgoing thread (empties the send
// queues) and the incoming thread (one receiving container per game and
// channel). Process-wide singleton owned by the library; every member may be
// called from any thread. No notification is sent while a transport lock is
// held. Init starts the threads, Shutdown stops them (safe to call twice).
#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "transport/core/NotifySink.h"
#include "transport/core/StorageIndex.h"
#include "transport/core/TransportMessage.h"
#include "transport/core/TransportRecords.h"

class CThreadWrapper;
class IServerFinder;

// How a send through the direct server ended: the player is told which of
// these it was, and a refused password is not tried again by itself.
enum class EDirectSend { Sent, Unreachable, PasswordRefused, Refused };

// The channels that live outside the core (direct, mail, MAPI, web and the
// receiving containers) plug in here; a missing one sends nothing.
struct CTransportChannels {
    using DirectSend = std::function<EDirectSend(const S_TRANSPORT_DIRECT&, const S_MSG_OUTPUT&)>;
    // A mail that did not go sets the reason the player is told (an unreachable server is not a refusal).
    using MailSend = std::function<bool(const S_TRANSPORT_STMPPOP3&, const S_MSG_OUTPUT&, QString& reason)>;
    using MapiSend = std::function<bool(const S_TRANSPORT_MAPI&, const S_MSG_OUTPUT&)>;
    using WebSend = std::function<bool(const S_TRANSPORT_WEB&, const S_MSG_OUTPUT&)>;
    // The receiving container of a game for its settings' TransferMode, or null.
    using ContainerFactory =
        std::function<std::unique_ptr<CThreadWrapper>(const QString& game, const S_TRANSPORT_CONNECTION_MODE&)>;
    using Login =
        std::function<bool(const S_TRANSPORT_DIRECT&, const QString& game, const S_TRANSPORT_RACE_INFORMATION&)>;

    // The game list of one direct server, appended to list; false when the server could not be asked.
    using ListGames = std::function<bool(const S_TRANSPORT_DIRECT&, std::vector<S_GAME_DESCRIPTION>& list)>;

    // A new LAN server finder for the game search.
    using FinderFactory = std::function<std::unique_ptr<IServerFinder>()>;

    // Told of each file the folder channel saved while the game's settings
    // ask to show the save question (game, full path of the file).
    using SavedToFolder = std::function<void(const QString& game, const QString& path)>;

    DirectSend direct;
    MailSend mail;
    MapiSend mapi;
    WebSend web;
    ContainerFactory containers;
    Login login;
    ListGames listGames;
    FinderFactory finder;
    SavedToFolder savedToFolder;
};

class CTransport {
public:
    static CTransport* GetInstance();
    ~CTransport();
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    // Keeps the sink and the storage folder (created 0700 when missing; a
    // separator is added when it lacks one), clears the tables, starts the threads.
    void Init(INotifySink* sink, const QString& storageFolder);
    void Shutdown();
    // True when the shutdown event is set within the time; from then on log
    // lines are dropped.
    bool WaitToShutdown(uint32_t ms);

    void UpdateConfig(const S_TRANSPORT_CONNECTION_MODE& defaults);
    void UpdateConfig(const QString& game, const S_TRANSPORT_CONNECTION_MODE& mode);
    void UpdateConfig(const QString& game, const std::vector<S_TRANSPORT_RACE_INFORMATION>& races);
    void CheckNow();
    static void NewGame(const QString& game);
    void InitNewStorage(const QString& game, bool logError);
    static void CloseGame(const QString& game);
    // One trial login to a direct server; false when no direct channel is plugged in.
    static bool FakeLogin(const S_TRANSPORT_DIRECT& direct, const QString& game, const QString& race,
                          const QString& password);

    // The settings that apply to a game: its own, or the defaults' channel
    // settings when it has none or its TransferMode is -1. Always true.
    bool GetMode(const QString& game, S_TRANSPORT_CONNECTION_MODE& mode);
    // The game's open index, opened on first use; null for an unusable name.
    std::shared_ptr<CStorageIndex> Storage(const QString& game);
    // The index a receiving check works with: as Storage, but null for a game
    // closed and not opened again. A check of a closed game fetches nothing
    // and never makes its index again (the close may have removed its file).
    std::shared_ptr<CStorageIndex> ReceivingStorage(const QString& game);
    // Whether the game was closed and not opened again: its items wait in its
    // queue, and what a check of it brings in is dropped.
    bool IsClosed(const QString& game);

    // A race password a direct server refused. Nothing logs in with it again by
    // itself (a server locks a race out after a few failed logins) until the
    // game's passwords change or a login with it succeeds. Any thread.
    void MarkPasswordRefused(const QString& game, const QString& race, const QString& password);
    void ClearPasswordRefused(const QString& game, const QString& race, const QString& password);
    bool IsPasswordRefused(const QString& game, const QString& race, const QString& password);

    // The connection type of the program's settings: it decides for every game
    // (a game's own page shows it without letting it be changed).
    int32_t DefaultInetMode();
    // When a receiving channel of the game looks for new turns by itself next;
    // invalid when it does not (noted by the channels, logged once per change).
    void NoteNextCheck(const QString& game, const QDateTime& when);
    QDateTime NextCheck(const QString& game);
    std::vector<QDateTime> NextChecks();

    // The LAN game search: one thread probes the local networks at once and
    // then every probe interval, asks each server that answers for its games
    // and hands each batch of games to the callback, on the search thread.
    // The callback must not wait for the thread that ends the search. A
    // second Begin while a search runs changes nothing.
    using SearchCallback = std::function<void(const std::vector<S_GAME_DESCRIPTION>&)>;
    static void BeginSearchForNewGames(SearchCallback callback);
    // Stops the search and waits for its thread; returns at once when none runs.
    static void EndSearchForNewGames();
    static void SetProbeIntervalMs(uint32_t ms);

    // Asks one direct server for its games and appends them to list; false
    // when the server could not be asked (or no direct channel is plugged in).
    static bool QueryGameInfo(const S_TRANSPORT_DIRECT& direct, std::vector<S_GAME_DESCRIPTION>& list);

    // The web game interface. Every request goes through AUTO::CWebPostForm
    // with the settings' proxy; failures are logged, never thrown.
    using WebGamesCallback = std::function<void(const std::vector<S_WEBGAME_DESCRIPTION>&)>;
    using JoinCallback = std::function<void(const S_WEBGAME_JOINREQUEST&)>;
    // Asks every usable access point (state 0 or 1, URL set), in name order,
    // for its games; one callback per good answer. Stops before the next
    // access point once stop is set. 1 when every access point answered (or
    // the stop came), 0 when one of them could not be asked.
    static int QueryGameInfo(const S_TRANSPORT_WEB& web, CEvent& stop, const WebGamesCallback& callback);
    // Posts a join request; the callback runs when the access point holds it as waiting.
    // 1 after a completed exchange, 0 after a failed request.
    static int JoinToGame(const S_TRANSPORT_WEB& web, const S_WEBGAME_JOINREQUEST& request,
                          const JoinCallback& callback);
    // The state of a join request ("waiting", "ok", ...); empty after an error.
    static QString CheckWEBRequest(const S_TRANSPORT_WEB& web, const S_WEBGAME_BASIC& request);
    // Withdraws a join request: "ok", "error", or empty after an error.
    static QString RemoveWEBRequest(const S_TRANSPORT_WEB& web, const S_WEBGAME_BASIC& request);
    // Uploads one queued item to the game's access point; true when the
    // access point lists the game as "Ok".
    static bool SendWebMessage(const S_TRANSPORT_WEB& web, const S_MSG_OUTPUT& item);

    // Stores an item in the game's queue and wakes the outgoing thread.
    // False when it could not be stored (logged).
    static bool AddToSendQueue(const QString& game, const S_TRANSPORT_RACE_INFORMATION& race, const QString& text,
                               const QString& id, S_OUTPUTLINK::tagOutType type, int32_t flag = 0);

    // Notifications (see NotifySink.h). Log lines are dropped once shutdown began.
    static void SendTransportNotifyMessage(const QString& text);
    // A line for the program's own log, which the player sees flash in the
    // notification bar: what the player must act on (dropped once shutdown began).
    static void SendProgramNotice(const QString& text);
    // A log line sent even while shutting down: what a shutdown had to abandon.
    static void SendShutdownNotice(const QString& text);
    static void OpenMail(const S_TRANSPORT_MESSAGE& message);
    static void SendNotifyInvalidConfigurationAbout(const QString& notice, const QString& game);
    static void SendNotifyInvalidConfigurationAbout(const QString& game);
    static void OpenFile(const QString& path);
    // The documents of CD_OPEN_MAIL and CD_SEND_COMPLETE (UTF-8 XML).
    static QByteArray MessageDocument(const S_TRANSPORT_MESSAGE& message);
    static QByteArray SendCompleteDocument(const QString& game, const QString& id,
                                           const S_TRANSPORT_RACE_INFORMATION& race, const QString& type);

    // Unpacks a ZIP archive and hands its files over; deleteAfter removes the
    // archive once every entry was handed over.
    static bool OpenZip(const QString& path, bool deleteAfter);
    // Hands every file of a folder tree over: reports to OpenFile, the rest to OpenMail.
    // False (nothing handed over) when a file could not be copied.
    static bool ProcessDirectory(const QString& folder);

    void SetChannels(CTransportChannels channels);
    CTransportChannels Channels();

    QString StorageFolder() const;
    // A random identifier of this installation, kept in the settings profile
    // (never a machine identifier).
    QString MachineId() const { return m_machineId; }

    // How long one wait for a stopping thread may last before the stop goes on
    // without it (it is logged, kept by the transport and joined when the
    // transport goes); 30000 ms unless set.
    static uint32_t StopTimeoutMs();
    static void SetStopTimeoutMs(uint32_t ms);
    // How long the outgoing thread waits before it retries failed items; 60000 ms unless set.
    static uint32_t RetryIntervalMs();
    static void SetRetryIntervalMs(uint32_t ms);

    // Takes a receiving channel whose thread did not stop within its time-out:
    // it lives on here until its thread ends, and is joined when the transport goes.
    void KeepLateContainer(std::unique_ptr<CThreadWrapper> container);
    // Waits for the late workers to end and joins them (the transport's end does).
    void JoinLateWorkers();

private:
    CTransport();
    void Notify(uint32_t code, const QByteArray& bytes);
    void SendCompleteNotify(const QString& game, const QString& id, const S_TRANSPORT_RACE_INFORMATION& race,
                            const QString& type);
    void SendFailedNotify(const S_MSG_OUTPUT& item, const QString& reason);
    void OutgoingProc();
    void IncomingProc();
    void ProcessOutputQueue();
    // held: the item was not tried (its race's password was refused and is unchanged).
    bool SendItem(const S_TRANSPORT_CONNECTION_MODE& mode, const S_MSG_OUTPUT& item, QString& reason, bool& held);
    bool SendToFolder(const S_TRANSPORT_OFFLINE& offline, const S_MSG_OUTPUT& item, QString& reason);
    // Waits up to StopTimeoutMs for a thread and joins it; one that is late is
    // logged and kept with the late ones (false).
    bool StopThread(std::thread& thread, CEvent& finished, const char* name);
    void RunSearch(SearchCallback callback);
    void StopSearch();
    void SearchServerProc(SearchCallback callback);

    std::atomic<INotifySink*> m_sink{nullptr};
    mutable std::mutex m_folderMutex;
    QString m_folder;
    CEvent m_shutdown = CEvent::ManualReset();
    CEvent m_checkNow = CEvent::AutoReset();
    CEvent m_send = CEvent::AutoReset();
    CEvent m_settingsChanged = CEvent::AutoReset();
    CCriticalSection m_defaultsLock;
    S_TRANSPORT_CONNECTION_MODE m_defaults;
    std::thread m_outgoing;
    std::thread m_incoming;
    CEvent m_outgoingDone = CEvent::ManualReset();
    CEvent m_incomingDone = CEvent::ManualReset();
    QString m_machineId;
    // Workers that did not stop within their time-out, owned until the transport goes.
    std::mutex m_lateMutex;
    std::vector<std::thread> m_lateThreads;
    std::vector<std::unique_ptr<CThreadWrapper>> m_lateContainers;

    // The index of a game, made or taken back under m_storagesLock: a closed game's
    // index that a thread still holds is taken back, as its file stays locked
    // while that index lives. error: the index file's error text, when one was made.
    std::shared_ptr<CStorageIndex> OpenIndexLocked(const QString& folder, const QString& game, QString& error);
    // The game's index under m_storagesLock; null for a closed game unless reopen is set.
    std::shared_ptr<CStorageIndex> StorageOf(const QString& game, bool reopen);

    CCriticalSection m_storagesLock;
    std::map<QString, std::shared_ptr<CStorageIndex>> m_storages;
    // The games closed and not opened again, with their indexes while a thread may still hold them.
    std::map<QString, std::weak_ptr<CStorageIndex>> m_closedStorages;
    CCriticalSection m_modesLock;
    std::map<QString, S_TRANSPORT_CONNECTION_MODE> m_modes;
    std::mutex m_channelsMutex;
    CTransportChannels m_channels;
    // Failed tries per queued item (game, record link), kept for the life of the process.
    std::mutex m_searchMutex;
    std::thread m_search;
    CEvent m_searchStop = CEvent::ManualReset();
    CEvent m_searchDone = CEvent::ManualReset();
    std::mutex m_triesMutex;
    std::map<std::pair<QString, uint32_t>, int> m_tries;
    // (game, race, password) refused by a direct server.
    std::mutex m_refusedMutex;
    std::set<std::tuple<QString, QString, QString>> m_refused;
    std::mutex m_nextCheckMutex;
    std::map<QString, QDateTime> m_nextCheck;
};
