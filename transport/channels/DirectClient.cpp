/*
 * Speaks the game server's line-based text protocol over TCP, directly or through a SOCKS5 proxy.
 * Open and then Login must succeed before the information, message list and download calls;
 * SendText and ListGames make their own connection. The server ends an answer with a ':' at the
 * start of a line, and that prompt has to be consumed before the next command, or later replies
 * would be read out of step. m_failure records how far the last attempt got, while password
 * failures are counted per server and port across all clients.
 */
#include "transport/channels/DirectClient.h"

#include <zlib.h>

#include <QRegularExpression>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/CodePage.h"
#include "transport/core/FileIntake.h"
#include "transport/core/Transport.h"
#include "transport/core/TransportMessage.h"

namespace {

std::string Ansi(const QString& s) { return CodePage::FromUtf16(s.toStdU16String(), CodePage::AnsiCodePage()); }
QString FromAnsi(const std::string& s) {
    return QString::fromStdU16String(CodePage::ToUtf16(s, CodePage::AnsiCodePage()));
}

// Compares just the first strlen(prefix) bytes, so anything may follow the prefix; a shorter text
// never matches.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && ::strncasecmp(text.data(), prefix, n) == 0;
}

// A line that is the section mark or a leading part of it (at least one character).
bool IsMarkPart(const std::string& text, const char* mark) {
    return !text.empty() && text.size() <= std::strlen(mark) && ::strncasecmp(text.data(), mark, text.size()) == 0;
}

constexpr const char* kBanner = "Ferund Vorlax Server";

// Who a log line speaks for: the game, or the game search for a client that asks a server for its game list.
QString LogName(const QString& game) { return game.isEmpty() ? QStringLiteral("Game search") : game; }

// Guards g_authFailures, which all clients share whatever thread they run on.
std::mutex g_authLock;
std::map<std::pair<QString, int>, int> g_authFailures;

}  // namespace

// Decides whether a name sent by the server may serve as a file or folder name. Path separators
// and the two dot names would lead out of the intended folder; control characters are barred too,
// so a name cannot end a command line early when it is sent back in one.
bool IsSafeRemoteName(const QString& name) {
    if (name.isEmpty() || name.size() > 255 || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name)
        if (c.unicode() < 32 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 127) return false;
    return true;
}

// ---------------------------------------------------------------------------
// CBlockBuffer

void CBlockBuffer::Reset(uint32_t n) {
    m_data.clear();
    // Clearing keeps the memory already held, so one buffer serves block after block and grows
    // only for a larger one.
    if (m_data.capacity() < n) m_data.reserve(n);
    m_expected = n;
}

// Turns each group of four characters into three bytes. Each character from 32 to 95 carries six
// bits, the first one the lowest: the characters with codes 33, 34, 35, 36 give 1, 2, 3, 4, so v
// is 0x103081 and the bytes are 81 30 10. Decoded bytes are appended, so a block may span many
// lines.
bool CBlockBuffer::DecodeLine(const char* text, size_t length) {
    if (length % 4 != 0) return false;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if (c < 32 || c > 95) return false;
            v = (v << 6) | (c - 32u);
        }
        for (int b = 0; b < 3; ++b) {
            // The last group may carry padding: a block of 4 bytes needs 8 characters, which
            // decode to 6 bytes, and the last 2 are dropped here.
            if (m_data.size() >= m_expected) break;
            m_data.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        }
    }
    return true;
}

// Reset must have given plain its expected size first, since that size is both the room offered to
// zlib and the length demanded of the result.
bool CBlockBuffer::InflateTo(CBlockBuffer& plain) const {
    plain.m_data.resize(plain.m_expected);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_data.data()));
    z.avail_in = static_cast<uInt>(m_data.size());
    z.next_out = reinterpret_cast<Bytef*>(plain.m_data.data());
    z.avail_out = static_cast<uInt>(plain.m_data.size());
    // One call has to finish the stream, as input and output are both complete. A stream that
    // would yield more than the expected size runs out of room and does not reach Z_STREAM_END.
    const int r = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    // A stream that ends early is refused as well, so plain never passes with a tail that was not
    // written.
    return r == Z_STREAM_END && produced == plain.m_expected;
}

// ---------------------------------------------------------------------------
// CDirectClient

CDirectClient::CDirectClient(const S_TRANSPORT_RACE_INFORMATION& race, const QString& game,
                             const S_TRANSPORT_DIRECT& direct)
    : m_game(game), m_race(race.Race), m_password(race.Password), m_direct(direct) {}

// Leaves game, race and password empty: enough for ListGames, which does not log in. Log lines
// then speak for the game search.
CDirectClient::CDirectClient(const S_TRANSPORT_DIRECT& direct) : m_direct(direct) {}

// Close can run a second time here, after Drop or Disconnect has already closed the socket.
CDirectClient::~CDirectClient() { Sock::Close(); }

void CDirectClient::Log(const QString& text) const { CTransport::SendTransportNotifyMessage(text); }

// Returns the count with the line end included, while text comes without it: "turn\r\n" returns 6
// and leaves "turn". An empty line thus returns a positive count with empty text, so callers test
// the count for failure and not the text.
int CDirectClient::ReadText(std::string& text, int max) {
    char buffer[4096];
    // The cap stays below the buffer's size whatever max is given; a longer line comes in pieces
    // over several calls.
    const int n = ReadLine(buffer, std::min(max, 4095));
    text.clear();
    if (n <= 0) return n;
    int end = n;
    if (end > 0 && buffer[end - 1] == '\n') --end;
    if (end > 0 && buffer[end - 1] == '\r') --end;
    text.assign(buffer, end);
    return n;
}

// A send that takes only part of the bytes counts as failure, because a cut command would leave
// the two sides out of step.
bool CDirectClient::SendAll(const std::string& bytes) {
    return Send(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

// Receive may hand over fewer bytes than asked for, so it is repeated until the count is full. The
// fixed-length proxy replies depend on this.
bool CDirectClient::ReadExact(char* buffer, int count) {
    int got = 0;
    while (got < count) {
        const int n = Receive(buffer + got, count - got);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

bool CDirectClient::Open() {
    m_loggedIn = false;
    // Until the server is reached, a failure is one of reaching it.
    m_failure = Unreachable;
    const QString port = QString::number(uint32_t(m_direct.Port));
    // A stored port that is no TCP port is refused, never cut to one.
    const auto outOfRange = [&](int32_t value, const QString& server) {
        if (value >= 1 && value <= 65535) return false;
        Log(QStringLiteral("! %1: The port %2 of \"%3\" is not between 1 and 65535.\n")
                .arg(LogName(m_game), QString::number(value), server));
        return true;
    };
    // Ports are checked before any connection is tried; the proxy's port matters only when a proxy
    // is in use.
    if (outOfRange(m_direct.Port, m_direct.Server) ||
        (m_direct.ProxyMode != 0 && outOfRange(m_direct.ProxyPort, m_direct.ProxyServer)))
        return false;
    Log(QStringLiteral("* %1: Connecting to host \"%2:%3\"...\n").arg(LogName(m_game), m_direct.Server, port));
    if (m_direct.ProxyMode == 0) {
        if (Connect(Ansi(m_direct.Server).c_str(), std::to_string(m_direct.Port).c_str()) < 0) {
            Log(QStringLiteral("! %1: Can't connect to server \"%2:%3\".\n")
                    .arg(LogName(m_game), m_direct.Server, port));
            return false;
        }
        m_failure = NoFailure;
        return true;
    }
    // Mode 1 is a proxy without a login and mode 2 one with user name and password; any other
    // value ends here with the failure still Unreachable.
    if (m_direct.ProxyMode != 1 && m_direct.ProxyMode != 2) return false;
    if (Connect(Ansi(m_direct.ProxyServer).c_str(), std::to_string(m_direct.ProxyPort).c_str()) < 0) {
        Log(QStringLiteral("! %1: Can't connect to PROXY-server \"%2:%3\".\n")
                .arg(LogName(m_game), m_direct.ProxyServer, QString::number(uint32_t(m_direct.ProxyPort))));
        return false;
    }
    // A proxy that is reached but cannot pass the connection on also leaves the failure as
    // Unreachable, since the game server itself was not reached.
    if (!Socks5()) return false;
    m_failure = NoFailure;
    return true;
}

// Runs the SOCKS5 handshake on the connection already made to the proxy: agree on a login method,
// log in if the proxy picks that, then ask for the game server. When it returns true, what follows
// on the socket comes from the game server.
bool CDirectClient::Socks5() {
    const QString proxyFailure =
        QStringLiteral("! %1: Can't connect to PROXY-server \"%2:%3\".\n")
            .arg(LogName(m_game), m_direct.ProxyServer, QString::number(uint32_t(m_direct.ProxyPort)));
    const QString unspecified = QStringLiteral("! %1: Unspecified error in direct-protocol.\n").arg(LogName(m_game));
    // Mode 1 offers only "no login"; mode 2 offers user name and password as well as "no login".
    // The lengths are given explicitly because the bytes include a zero, which would otherwise end
    // the string.
    const std::string greeting =
        m_direct.ProxyMode == 1 ? std::string("\x05\x01\x00", 3) : std::string("\x05\x02\x02\x00", 4);
    // Large enough for the longest address tail read below: a 255-byte name and 2 port bytes make
    // 257.
    char reply[262];
    if (!SendAll(greeting) || !ReadExact(reply, 2)) {
        Log(proxyFailure);
        return false;
    }
    if (reply[0] != 5 || static_cast<unsigned char>(reply[1]) == 0xFF) {
        Log(QStringLiteral("! %1: Socks5 authorization required.\n").arg(LogName(m_game)));
        return false;
    }
    // In mode 2 the proxy may still choose method 0; the login is then skipped and the request
    // follows directly.
    if (reply[1] == 2 && m_direct.ProxyMode == 2) {
        const std::string user = Ansi(m_direct.ProxyUser);
        const std::string password = Ansi(m_direct.ProxyPassword);
        // One length byte each: longer values would be cut without a word.
        if (user.size() > 255 || password.size() > 255) {
            Log(QStringLiteral("! %1: Socks5 user name or password is too long.\n").arg(LogName(m_game)));
            return false;
        }
        std::string request("\x01", 1);
        request += static_cast<char>(user.size());
        request += user;
        request += static_cast<char>(password.size());
        request += password;
        if (!SendAll(request)) {
            Log(proxyFailure);
            return false;
        }
        if (!ReadExact(reply, 2)) {
            Log(unspecified);
            return false;
        }
        // The second byte is the status, and zero alone means the login was accepted.
        if (reply[1] != 0) {
            Log(QStringLiteral("! %1: Socks5 authorization faild.\n").arg(LogName(m_game)));
            return false;
        }
    } else if (reply[1] != 0) {
        Log(QStringLiteral("! %1: Unknown socks5 type authorization.\n").arg(LogName(m_game)));
        return false;
    }
    const std::string host = Ansi(m_direct.Server);
    // The name's length travels in one byte, so more than 255 cannot be expressed.
    if (host.empty() || host.size() > 255) {
        Log(proxyFailure);
        return false;
    }
    // Address type 3 sends the server as a name, so the proxy looks it up and not this machine.
    std::string request("\x05\x01\x00\x03", 4);
    request += static_cast<char>(host.size());
    request += host;
    // The port goes high byte first: 8080 is sent as 0x1F 0x90.
    request += static_cast<char>((m_direct.Port >> 8) & 0xFF);
    request += static_cast<char>(m_direct.Port & 0xFF);
    if (!SendAll(request)) {
        Log(proxyFailure);
        return false;
    }
    // VER REP RSV ATYP, then an address whose length depends on ATYP, then the port.
    if (!ReadExact(reply, 4)) {
        Log(unspecified);
        return false;
    }
    if (reply[1] != 0) {
        Log(QStringLiteral("! %1: Socks5 connection failed.\n").arg(LogName(m_game)));
        return false;
    }
    int tail = 0;
    switch (reply[3]) {
        case 1:
            tail = 4 + 2;
            break;
        case 4:
            tail = 16 + 2;
            break;
        case 3: {
            char n = 0;
            if (!ReadExact(&n, 1)) {
                Log(unspecified);
                return false;
            }
            tail = static_cast<unsigned char>(n) + 2;
            break;
        }
        default:
            Log(unspecified);
            return false;
    }
    // The address is not used but must be read to its end, or its bytes would be taken for the
    // server's first line.
    if (!ReadExact(reply, tail)) {
        Log(unspecified);
        return false;
    }
    return true;
}

// Follows the server's dialogue after Open: greeting, then game, player and password, then either
// the ':' prompt or a refusal. The failure stands at Denied until one of the last two is seen, so
// a break in between reports Denied.
bool CDirectClient::Login() {
    m_loggedIn = false;
    m_failure = Denied;
    const QString denied = QStringLiteral("! %1: Access denied.\n").arg(LogName(m_game));
    std::string text;
    // The first line is read and ignored; the second has to begin with the banner.
    if (ReadText(text) <= 0 || ReadText(text) <= 0 || !StartsWithNoCase(text, kBanner)) {
        Log(denied);
        return false;
    }
    char buffer[4096];
    for (;;) {
        // "game:" comes without a line end, so waiting for a whole line would block. Five
        // characters are enough to recognise it; any other line is read to its end and skipped.
        const int n = ReadLine(buffer, 5);
        if (n <= 0) {
            Log(denied);
            return false;
        }
        if (n == 5 && ::strncasecmp(buffer, "game:", 5) == 0) break;
        // A short line may already have ended within the five characters; reading on would then
        // swallow the next line or the prompt.
        if (buffer[n - 1] != '\n' && ReadText(text) <= 0) {
            Log(denied);
            return false;
        }
    }
    // Checks a prompt, sends the value and reads the line that follows. An empty prompt means it
    // was already consumed, as "game:" was by the loop above. needLine tells whether a missing
    // line counts as failure; for the player name it does not, and the password prompt then
    // decides.
    const auto answer = [&](const char* prompt, const QString& value, bool needLine) {
        const int length = static_cast<int>(std::strlen(prompt));
        if (prompt[0] != 0) {
            const int n = ReadLine(buffer, length);
            if (n != length || ::strncasecmp(buffer, prompt, length) != 0) return false;
        }
        if (!SendAll(Ansi(value) + "\r\n")) return false;
        const int r = ReadText(text);
        return !needLine || r > 0;
    };
    if (!answer("", m_game, true) || !answer("player:", m_race, false) || !answer("password:", m_password, true)) {
        Log(denied);
        return false;
    }
    for (;;) {
        // Read one character at a time because the ':' prompt has no line end either.
        const int n = ReadLine(buffer, 1);
        if (n == 1 && buffer[0] == ':') {
            Log(QStringLiteral("* %1: Connected to host \"%2:%3\".\n")
                    .arg(m_game, m_direct.Server, QString::number(uint32_t(m_direct.Port))));
            m_loggedIn = true;
            m_failure = NoFailure;
            // A login that works lifts an earlier refusal noted for the same game, race and
            // password.
            CTransport::GetInstance()->ClearPasswordRefused(m_game, m_race, m_password);
            return true;
        }
        if (n <= 0) break;
        if (buffer[0] == '\n') continue;
        const int r = ReadText(text);
        // The first letter was already taken by the one-character read above, so the text is
        // compared without it.
        if (StartsWithNoCase(text, "uthentication failed")) {
            // Said plainly: the player corrects the password, and nothing tries it again meanwhile.
            m_failure = PasswordRefused;
            CTransport::GetInstance()->MarkPasswordRefused(m_game, m_race, m_password);
            Log(QStringLiteral("! %1: The server \"%2:%3\" refused the race password of \"%4\"; it is not tried "
                               "again until it is corrected in the game's options.\n")
                    .arg(m_game, m_direct.Server, QString::number(uint32_t(m_direct.Port)), m_race));
            CountAuthFailure();
            return false;
        }
        if (r <= 0) break;
    }
    Log(denied);
    return false;
}

// Five failures for a server and port pass quietly; the sixth raises the notice and starts the
// count again from 0.
void CDirectClient::CountAuthFailure() {
    bool notice = false;
    {
        std::lock_guard lock(g_authLock);
        int& count = g_authFailures[{m_direct.Server, m_direct.Port}];
        if (++count > 5) {
            count = 0;
            notice = true;
        }
    }
    // Sent after the lock is released: the mutex is not recursive, so a receiver that asked for
    // AuthFailures would otherwise block on it.
    if (notice) CTransport::SendNotifyInvalidConfigurationAbout(m_game);
}

int CDirectClient::AuthFailures(const QString& server, int port) {
    std::lock_guard lock(g_authLock);
    // Looks the entry up instead of indexing, so that asking does not add an entry to the map.
    const auto it = g_authFailures.find({server, port});
    return it == g_authFailures.end() ? 0 : it->second;
}

void CDirectClient::ResetAuthFailures() {
    std::lock_guard lock(g_authLock);
    g_authFailures.clear();
}

// Reads past the rest of an answer up to the prompt. Only a ':' at the start of a line counts: the
// first character is looked at alone, and the rest of any other line is dropped, so a colon inside
// a line does no harm.
bool CDirectClient::WaitPrompt() {
    char buffer[4096];
    std::string text;
    for (;;) {
        const int n = ReadLine(buffer, 1);
        if (n <= 0) return false;
        if (buffer[0] == ':') return true;
        if (buffer[0] == '\n') continue;
        if (ReadText(text) <= 0) return false;
    }
}

// Needs a logged-in connection. prep stays -1 when the server gives none; on failure the outputs
// may already hold part of the answer, so use them only when it returns true.
bool CDirectClient::QueryInfo(int& turn, int& prep) {
    turn = prep = -1;
    if (!IsConnected() || !SendAll("info\r\n")) return false;
    std::string text;
    bool inSection = false;
    for (;;) {
        const int n = ReadText(text);
        if (n <= 0) return false;
        if (!inSection) {
            // n includes the line end, so n > 2 keeps an empty line or a lone character with a
            // bare newline from passing as a mark.
            inSection = n > 2 && IsMarkPart(text, "*** Information ***");
            continue;
        }
        // The prompt is consumed even when no turn was found, which leaves the connection ready
        // for the next command.
        if (n > 2 && IsMarkPart(text, "*** ----------- ***")) return WaitPrompt() && turn >= 0;
        if (StartsWithNoCase(text, "turn")) {
            const size_t eq = text.find('=');
            std::string value = eq == std::string::npos ? text : text.substr(eq + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            int t = -1, p = -1;
            // "turn = 12(3)" gives turn 12 and prep 3; "turn = 12" matches one number and leaves
            // prep at -1. A line without a number after the '=' fails the whole query.
            const int got = std::sscanf(value.c_str(), "%d(%d)", &t, &p);
            if (got < 1) return false;
            turn = t;
            if (got == 2) prep = p;
        }
    }
}

// Appends to names without clearing it, and a failure midway leaves the names added so far.
bool CDirectClient::ListMessages(QStringList& names) {
    if (!IsConnected() || !SendAll("list messages\r\n")) return false;
    std::string text;
    bool inSection = false;
    for (;;) {
        const int n = ReadText(text);
        if (n <= 0) return false;
        if (!inSection) {
            inSection = n > 2 && IsMarkPart(text, "*** Messages ***");
            continue;
        }
        if (n > 2 && IsMarkPart(text, "*** -------- ***")) return WaitPrompt();
        if (text.empty()) continue;
        const QString name = FromAnsi(text);
        if (!IsSafeRemoteName(name)) {
            Log(QStringLiteral("! %1: The server listed a message name that can't be used: \"%2\".\n")
                    .arg(m_game, name.left(80)));
            // One unusable name is passed over, so the rest of the list still arrives and the
            // prompt is still reached.
            continue;
        }
        names.push_back(name);
    }
}

CDirectClient::Download CDirectClient::GetReport(int turn, int prep) {
    char command[64];
    if (prep < 0)
        std::snprintf(command, sizeof command, "report %d\r\n", turn);
    else
        std::snprintf(command, sizeof command, "report %d %d\r\n", turn, prep);
    // The turn goes along so that Fetch can compare it with the one in the server's header.
    return Fetch(command, false, turn, QString());
}

CDirectClient::Download CDirectClient::ReadMessage(const QString& name) {
    // Checked before the command is built, since the name becomes part of a command line.
    if (!IsSafeRemoteName(name)) return Failed;
    return Fetch("read " + Ansi(name) + "\r\n", true, -1, name);
}

// Sends the command, finds and checks the header, then unpacks the blocks into a temporary file.
// NotAvailable means the server answered with its prompt alone, so the connection can still be
// used; Failed may leave an answer half read.
CDirectClient::Download CDirectClient::Fetch(const std::string& command, bool message, int turn, const QString& name) {
    if (!IsConnected() || !SendAll(command)) return Failed;
    std::string text;
    if (ReadText(text) <= 0) return Failed;
    char buffer[4096];
    char f1[256], f2[256], f3[256];
    unsigned long size = 0;
    int hturn = -1, hprep = -1;
    for (;;) {
        const int n = ReadLine(buffer, 1);
        if (n <= 0) return Failed;
        if (buffer[0] == ':') return NotAvailable;
        if (buffer[0] == '\n') continue;
        if (ReadText(text) <= 0) return Failed;
        // The one-character read above took the header's first asterisk, so the patterns begin
        // with two. The widths of 255 leave room for the closing zero in the 256-byte buffers.
        const bool parsed =
            message ? std::sscanf(text.c_str(), "** Message:%255s User:%255s Size:%lu File:%255s ***", f1, f2, &size,
                                  f3) == 4
                    : std::sscanf(text.c_str(), "** Report:%255s User:%255s Turn:%d Preparsing:%d Size:%lu ***", f1, f2,
                                  &hturn, &hprep, &size) == 5;
        if (parsed) break;
    }
    // A header for another game, race, message or turn is refused before any file is made.
    const bool matches =
        FromAnsi(f1) == m_game && FromAnsi(f2) == m_race && (message ? FromAnsi(f3) == name : hturn == turn);
    if (!matches) {
        Log(QStringLiteral("! %1: Unspecified error in direct-protocol.\n").arg(m_game));
        return Failed;
    }
    if (ReadText(text) <= 0) return Failed;
    CTempFile file;
    if (!file.IsValid()) {
        Log(QStringLiteral("! %1: Can't create a temporary file.\n").arg(m_game));
        return Failed;
    }
    CBlockBuffer packed, plain;
    // Counts unpacked bytes still to come. With a Size of 300, a first block of 200 leaves 100,
    // and a next block that claims 101 is refused. A Size of 0 goes straight to the prompt.
    uint64_t remaining = size;
    while (remaining > 0) {
        if (ReadText(text) <= 0) return Failed;
        unsigned long plainLength = 0, packedLength = 0;
        if (std::sscanf(text.c_str(), "%lu,%lu", &plainLength, &packedLength) != 2) return Failed;
        // Lengths from the peer are bounded before anything is allocated for them.
        if (plainLength == 0 || plainLength > remaining || plainLength > CBlockBuffer::kMaxBlock || packedLength == 0 ||
            packedLength > CBlockBuffer::kMaxBlock)
            return Failed;
        packed.Reset(uint32_t(packedLength));
        plain.Reset(uint32_t(plainLength));
        // The packed length and not a closing line tells where a block ends, so lines are read
        // until that many bytes are decoded.
        while (!packed.IsFull()) {
            const int n = ReadLine(buffer, 4095);
            // A line that fills the buffer without a newline is refused, because its remainder
            // would be decoded as a line of its own.
            if (n <= 0 || buffer[n - 1] != '\n') return Failed;
            int end = n - 1;
            // A carriage return left in place would break the rule that the length is a multiple
            // of four.
            if (end > 0 && buffer[end - 1] == '\r') --end;
            if (!packed.DecodeLine(buffer, size_t(end))) return Failed;
        }
        if (!packed.InflateTo(plain)) return Failed;
        if (file.File().write(plain.Data().data(), qint64(plainLength)) != qint64(plainLength)) return Failed;
        remaining -= plainLength;
    }
    if (!WaitPrompt()) return Failed;
    // The file is handed on by its path, so buffered bytes must be written out before others open
    // it.
    if (!file.File().flush()) return Failed;
    // The player closed the game while it came: it is not handed over (it
    // would open the game again) nor counted as received.
    if (CTransport::GetInstance()->IsClosed(m_game)) {
        Log(QStringLiteral("* %1: The game was closed; what was downloaded for it is dropped.\n").arg(m_game));
        return Failed;
    }
    // Reached only when the whole item has arrived and been written, so a partial download is
    // never handed over.
    const QString path = file.Keep();
    if (message) {
        S_TRANSPORT_MESSAGE m(m_game, m_race, path, FromAnsi(f3));
        CTransport::OpenMail(m);
    } else {
        CTransport::OpenFile(path);
    }
    return Received;
}

// Delivers one text over a connection of its own and returns true only when the server closed the
// exchange with its prompt and no answer spoke of a refusal. If Open or Login fails, their failure
// stays in m_failure for the caller.
bool CDirectClient::SendText(const char* bytes, size_t length) {
    if (!Open() || !Login()) return false;
    const QString port = QString::number(uint32_t(m_direct.Port));
    const auto fail = [&] {
        Log(QStringLiteral("! %1: Can't upload message/order to the server.\n").arg(m_game));
        Log(QStringLiteral("* %1: Disconnected from host \"%2:%3\".\n").arg(m_game, m_direct.Server, port));
        Drop();
        return false;
    };
    std::string text;
    // Holds from here until the prompt confirms the text, so a connection lost on the way is
    // reported the same way as a refusal.
    m_failure = ItemRefused;
    if (!SendAll("order\r\n") || ReadText(text) <= 0) return fail();
    // The server's word on the whole text comes as the answer to its last line.
    bool refused = false;
    const auto saysRefused = [](const std::string& line) {
        std::string lower(line);
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower.find("refused") != std::string::npos;
    };
    size_t p = 0;
    while (p < length) {
        // Takes one line end of any kind: CR LF, LF or CR. For "a\r\nb\r\n" the lines sent are
        // "a", "b" and an empty one, as the final line end starts one more round.
        if (bytes[p] == '\r') ++p;
        if (p < length && bytes[p] == '\n') ++p;
        size_t end = p;
        while (end < length && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        // The server answers line by line, and each answer is read before the next line goes out.
        if (!SendAll(std::string(bytes + p, end - p) + "\r\n") || ReadText(text) <= 0) return fail();
        // Once set it stays set: a later friendly answer does not undo a refusal.
        refused = refused || saysRefused(text);
        p = end;
    }
    // The server answers the whole text with the prompt; without it the
    // text may not have arrived, and the item stays queued.
    char one[2];
    for (;;) {
        const int n = ReadLine(one, 1);
        if (n <= 0) return fail();
        if (one[0] == ':') break;
        if (one[0] == '\n') continue;
        if (ReadText(text) <= 0) return fail();
        refused = refused || saysRefused(text);
    }
    if (refused) {
        Log(QStringLiteral("! %1: The server refused the message/order.\n").arg(m_game));
        // The server did answer, so it gets a proper goodbye here, unlike in fail(). m_failure is
        // still ItemRefused.
        SendAll("quit\r\n");
        ReadText(text);
        Log(QStringLiteral("* %1: Disconnected from host \"%2:%3\".\n").arg(m_game, m_direct.Server, port));
        Drop();
        return false;
    }
    m_failure = NoFailure;
    // The text is already confirmed, so whether the goodbye succeeds no longer changes the result.
    SendAll("quit\r\n");
    ReadText(text);
    Log(QStringLiteral("* %1: A message has been successfully delivered to the server.\n").arg(m_game));
    Log(QStringLiteral("* %1: Disconnected from host \"%2:%3\".\n").arg(m_game, m_direct.Server, port));
    Drop();
    return true;
}

// Reads the games the server shows before it asks "game:", so no login is needed. Entries are
// appended to list. Once the banner is accepted the answer is true even if the connection ends
// early, with the games read until then.
bool CDirectClient::ListGames(std::vector<S_GAME_DESCRIPTION>& list) {
    if (!Open()) return false;
    std::string text;
    if (ReadText(text) <= 0 || ReadText(text) <= 0 || !StartsWithNoCase(text, kBanner)) {
        Log(QStringLiteral("! %1: Access denied.\n").arg(LogName(m_game)));
        return false;
    }
    char buffer[4096];
    for (;;) {
        const int n = ReadLine(buffer, 5);
        if (n < 0) return true;
        if (n == 0) return true;
        if (n == 5 && ::strncasecmp(buffer, "game:", 5) == 0) return true;
        std::string line(buffer, n);
        int rest = 1;
        // Joins the five-character piece with the rest of its line, unless the line already ended
        // within it.
        if (buffer[n - 1] != '\n') {
            rest = ReadLine(buffer, 4090);
            if (rest > 0) line.append(buffer, rest);
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // A game line starts with ">>" and one separator, which substr(3) skips. ">> Alpha
        // planets:50 races:3/10" gives the name Alpha, 50 planets and 3 of 10 races.
        if (line.size() > 3 && line.compare(0, 2, ">>") == 0) {
            const QString body = FromAnsi(line.substr(3));
            const QStringList tokens = body.split(QRegularExpression(QStringLiteral("[ \t]")));
            S_GAME_DESCRIPTION game;
            // Copies the connection settings in use, so the entry itself says how to reach the
            // server it came from.
            static_cast<S_TRANSPORT_DIRECT&>(game) = m_direct;
            game.Name = tokens.value(0);
            // Each blank or tab splits on its own, so two in a row make an empty token, and
            // reading of the options stops there.
            for (int i = 1; i < tokens.size() && !tokens[i].isEmpty(); ++i) {
                const std::string t = tokens[i].toStdString();
                float f = 0;
                int a = 0, b = 0;
                char s[256];
                if (std::sscanf(t.c_str(), "size:%f", &f) == 1)
                    game.Size = f;
                else if (std::sscanf(t.c_str(), "planets:%d", &a) == 1)
                    game.Planets = a;
                else if (std::sscanf(t.c_str(), "races:%d/%d", &a, &b) == 2) {
                    game.Races = a;
                    game.RacesTotal = b;
                } else if (std::sscanf(t.c_str(), "options:%255s", s) == 1)
                    game.Options = QString::fromStdString(s);
                else if (std::sscanf(t.c_str(), "status:%255s", s) == 1) {
                    // Any other status word leaves the field at its initial value.
                    if (std::strcmp(s, "normal") == 0) game.StatusNormal = 1;
                    if (std::strcmp(s, "suspended") == 0) game.StatusNormal = 0;
                }
            }
            // A game name becomes a folder name later: a server cannot hand us a path.
            if (IsSafeRemoteName(game.Name))
                list.push_back(std::move(game));
            else
                Log(QStringLiteral("! The server \"%1\" listed a game name that can't be used.\n")
                        .arg(m_direct.Server));
        }
        // Tested after the line is handled, so a last line cut short by the end of the connection
        // still counts.
        if (rest <= 0) return true;
    }
}

bool CDirectClient::Disconnect() {
    // "quit" is a command for the prompt; before a login the server would take it as the answer to
    // one of its questions.
    if (IsConnected() && m_loggedIn) SendAll("quit\r\n");
    Sock::Close();
    m_loggedIn = false;
    Log(QStringLiteral("* %1: Disconnected from host \"%2:%3\".\n")
            .arg(m_game, m_direct.Server, QString::number(uint32_t(m_direct.Port))));
    return true;
}

// Closes without a goodbye or a log line, for callers that have already dealt with both.
void CDirectClient::Drop() {
    Sock::Close();
    m_loggedIn = false;
}
