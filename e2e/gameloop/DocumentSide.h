#pragma once
// The client's document side of the game loop: each race's client keeps its
// game in a game document (the program's document host and game file), takes
// received files through the program's report import worker into the game's
// turn databases, reads what the document shows, writes orders with the
// client's order writers into the document and sends them through the
// document's link to the transport. Plain values only, so the test's
// transport side never sees the document's records.
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class CZELKDoc;

namespace docside {

struct SChannel {
    int transferMode = 0;  // 0 folder, 1 direct, 2 SMTP/POP3
    QString directServer;
    int directPort = 0;
    int proxyMode = 0;
    QString proxyServer, proxyUser, proxyPassword;
    int proxyPort = 0;
    QString smtpServer, from, to, pop3Server, user, password;
    int smtpPort = 0, pop3Port = 0, deleteMessages = 0;
    QString input, output;
};

// Hands a race's connection settings to the transport through the program's link.
void Configure(const QString& game, const QString& race, const QString& password, const SChannel& channel);

// What the game document shows of its current turn.
struct SShown {
    int turn = -1;
    int revision = -1;
    QString race;
    int races = 0;    // rows of the races table
    int planets = 0;  // rows of the planets table
    int groups = 0;   // rows of the groups table
};

struct SKey {
    int turn = 0;
    int revision = 0;
    QString race;
    friend bool operator<(const SKey& a, const SKey& b) {
        return std::tie(a.turn, a.revision, a.race) < std::tie(b.turn, b.revision, b.race);
    }
};

// One race's client: a games folder, the open game's document and the report
// import worker with its queues and its side of the main frame, which gives
// the worker the open game's document as the program's game windows do.
// Open, Close and the order calls on the thread that made the client; the
// frame's calls come from the import worker's thread.
class CRaceClient {
public:
    // trace: every call of the import worker on the frame, as a line (may be empty).
    explicit CRaceClient(QString gamesFolder, std::function<void(const QString&)> trace = {});
    ~CRaceClient();
    CRaceClient(const CRaceClient&) = delete;
    CRaceClient& operator=(const CRaceClient&) = delete;

    QString GamesFolder() const;
    QString GamePath(const QString& game) const;
    // Makes the game as a player does before any report came (name, race,
    // password, connection), saves it and leaves it open.
    bool NewGame(const QString& game, const QString& race, const QString& password, const SChannel& channel);
    // The same with the connection settings left as a new game has them.
    bool NewGame(const QString& game, const QString& race, const QString& password);
    // Opens the saved game (the document tells the transport its settings)
    // and starts the import worker.
    bool Open(const QString& game);
    // Stops the import worker (after the file in hand) and closes the game (saved).
    void Close();
    bool IsOpen() const;
    // The open game's document (null when none), for the client's windows over it.
    CZELKDoc* Document() const;

    // A file the transport received, queued for the import worker.
    void Receive(const QString& path);
    // Waits until this many imports of reports completed since the client was made.
    bool WaitForImports(int count, int timeoutMs);

    // The document's current turn and its tables' row counts.
    SShown Shown() const;
    // Orders of the race's own planets written by the client's order writers
    // into the document's current turn; empty with why in error when the
    // writers made nothing or the order import refused a line.
    QString WriteOrders(const QString& shipTypeName, QString& error);
    // Sends every order line of the current turn through the document,
    // ending them with "#finish" (the race is done for the turn).
    bool SendOrders();

    // Keys of the game's turn databases on disk, as a fresh scan of its
    // folder accepts them; files refused counts the files the scan left out.
    std::vector<SKey> StoredKeys(const QString& game, int* refused = nullptr) const;
    // Imports completed per turn, duplicate questions asked, and the frame's log.
    std::map<int, int> ImportedTurns() const;
    int DuplicateQuestions() const;
    QString Log() const;

private:
    bool MakeGame(const QString& game, const QString& race, const QString& password, const SChannel* channel);
    struct SImpl;
    std::unique_ptr<SImpl> m;
};

}  // namespace docside
