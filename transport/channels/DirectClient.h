#pragma once
// The client side of the direct text protocol of a game server, straight or
// through a SOCKS5 proxy: login, turn state, message list, packed report and
// message downloads, order upload and the server's game list.
//
// One client serves one race of one game and is used by one thread at a
// time; Abort() (from Sock) may be called from another thread to end a
// blocked read. Every read and connect is bounded by the socket's time-out.
// Progress and failures go to the transport log; nothing is thrown.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/Sock.h"
#include "transport/core/TransportRecords.h"

// The bytes of one packed block: what was decoded so far and how many are expected.
class CBlockBuffer {
public:
    // Largest block a peer may announce: its lengths come from the wire.
    static constexpr uint32_t kMaxBlock = 64u << 20;

    // Empties the buffer and expects n bytes.
    void Reset(uint32_t n);
    // Decodes one line of the 6-bit text code (characters 32 to 95, four for
    // three bytes, lowest bits first); bytes beyond the expected length are
    // padding and dropped. False for a length that is not a multiple of four
    // or a character outside the code.
    bool DecodeLine(const char* text, size_t length);
    // Inflates this buffer (one zlib stream) into plain, whose expected length
    // must come out exactly.
    bool InflateTo(CBlockBuffer& plain) const;
    bool IsFull() const { return m_data.size() >= m_expected; }
    uint32_t Expected() const { return m_expected; }
    const std::string& Data() const { return m_data; }

private:
    std::string m_data;
    uint32_t m_expected = 0;
};

class CDirectClient : public net::SockClient {
public:
    // What a download brought.
    enum Download { Failed = 0, Received = 1, NotAvailable = 2 };
    // Why the last Open, Login or SendText failed.
    enum Failure { NoFailure, Unreachable, PasswordRefused, Denied, ItemRefused };

    CDirectClient(const S_TRANSPORT_RACE_INFORMATION& race, const QString& game, const S_TRANSPORT_DIRECT& direct);
    // No game, race or password: for the server's game list.
    explicit CDirectClient(const S_TRANSPORT_DIRECT& direct);
    ~CDirectClient() override;

    // Connects to the server (through the proxy when the settings name one).
    bool Open();
    // Runs the login dialogue on an open connection.
    bool Login();
    // Reads up to the command prompt ':'.
    bool WaitPrompt();
    // Current turn and latest prep (-1 when none); both are set to -1 first.
    bool QueryInfo(int& turn, int& prep);
    // Appends the names of the messages waiting on the server; names that
    // could not serve as file names are left out and logged.
    bool ListMessages(QStringList& names);
    // A turn's report (prep < 0) or one of its preps, handed to CTransport::OpenFile.
    // Received only when every block arrived whole and the prompt followed.
    Download GetReport(int turn, int prep);
    // A message, handed to CTransport::OpenMail.
    Download ReadMessage(const QString& name);
    // Opens, logs in and uploads a text, one line at a time.
    bool SendText(const char* bytes, size_t length);
    // Opens without login and reads the server's game list.
    bool ListGames(std::vector<S_GAME_DESCRIPTION>& list);
    // Sends "quit" and closes a logged-in connection.
    bool Disconnect();
    // Closes without "quit" and forgets the login (a connection in an unknown state).
    void Drop();

    bool IsLoggedIn() const { return m_loggedIn; }
    Failure LastFailure() const { return m_failure; }
    const QString& Game() const { return m_game; }
    const QString& Race() const { return m_race; }
    const QString& Password() const { return m_password; }
    const S_TRANSPORT_DIRECT& Settings() const { return m_direct; }

    // Failed logins counted against a server since the library loaded.
    static int AuthFailures(const QString& server, int port);
    static void ResetAuthFailures();

private:
    // One line through the socket's line reader: the count read (0 closed,
    // negative on error); text is the line without its CR LF.
    int ReadText(std::string& text, int max = 4095);
    bool SendAll(const std::string& bytes);
    bool Socks5();
    bool ReadExact(char* buffer, int count);
    Download Fetch(const std::string& command, bool message, int turn, const QString& name);
    void Log(const QString& text) const;
    void CountAuthFailure();

    QString m_game;
    QString m_race;
    QString m_password;
    S_TRANSPORT_DIRECT m_direct;
    bool m_loggedIn = false;
    Failure m_failure = NoFailure;
};

// Whether a name a server gave can serve as a file or message name: not
// empty, no path separator, no "..", no control character.
bool IsSafeRemoteName(const QString& name);
