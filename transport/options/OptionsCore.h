#pragma once
// The rules of the transport options panel and its channel pages, without
// any window: which modes the lists offer, which pages are usable, how the
// texts of the controls are checked, and how the access-point list of the
// web settings is edited and probed. The windows in OptionsPanel.h and
// OptionPages.h are thin over these.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "transport/core/TransportRecords.h"

// One row of the transfer-mode list: its item text, the page ids for the
// default settings and for one game, whether the page stays usable when the
// connection type is "Offline", and the value stored into TransferMode.
struct S_TRNOPTPAGE_INIT {
    const char* Title;
    uint32_t DialogId;
    uint32_t GameDialogId;
    int UsableOffline;
    int TransferMode;
};

// Page ids (the page chosen for a row and a kind of settings).
enum TrnPageId : uint32_t {
    PageFile = 3000,
    PageDirect = 3001,
    PageSMTPPOP3 = 3002,
    PageMAPI = 3003,
    PageDefault = 3004,
    PageWEB = 3005,
    PageWEBLocal = 3006,
};

extern const std::array<S_TRNOPTPAGE_INIT, 6> TrnOptPages;

// The panel's two lists over the caller's record (never copied).
class CTRNOptionsModel {
public:
    CTRNOptionsModel(S_TRANSPORT_CONNECTION_MODE& mode, bool forGame) : m_mode(mode), m_forGame(forGame) {}

    bool ForGame() const { return m_forGame; }
    // The rows listed: all six for one game, without "By default" otherwise.
    int RowCount() const;
    QStringList TransferModeItems() const;
    static QStringList InternetModeItems();
    uint32_t PageIdOf(int row) const;
    // The row whose TransferMode the record holds; 0 when none matches.
    int InitialModeRow() const;
    // The connection type shown at first: the record's InetMode for the
    // default settings when it is 0, 1 or 2; -1 (no selection) otherwise.
    // One game's page shows the program's (programInetMode), which decides
    // for the game, without letting it be changed there.
    int InitialInetSelection(int programInetMode = -1) const;
    bool InetListEnabled() const { return !m_forGame; }
    // Page of a row usable under the connection type selected (-1: none selected).
    bool PageEnabled(int row, int inetSelection) const;
    // Store the choices into the record.
    void SelectMode(int row);
    void SelectInetMode(int selection);

private:
    S_TRANSPORT_CONNECTION_MODE& m_mode;
    bool m_forGame;
};

// What the panel tells of the checks for new turns under a connection type:
// by themselves every Timeout minutes when it is "Permanent" (with the time
// of the next one when known), otherwise only on Check now.
QString CheckScheduleText(int inetMode, int timeoutMinutes, const QDateTime& next);

// A broken rule: the control to point at, the balloon title and its text.
struct S_OPTION_FAILURE {
    int ControlId = 0;
    QString Title;
    QString Text;
};

// Ports a player types: a TCP port is unsigned 16-bit, so up to 65535. The
// game and proxy servers' ports start above the system's reserved ones.
inline constexpr int kServerPortMin = 1024;
inline constexpr int kMailPortMin = 1;
inline constexpr int kPortMax = 65535;

// Port and time-out texts: optional leading blanks, an optional "+", then
// decimal digits only, with the value in [lo, hi]. Empty fails.
bool ParseRangedNumber(const QString& text, int lo, int hi, int* value = nullptr);
// Server names: not empty once blanks, tabs, line breaks, ";" and ":" are
// trimmed from both ends.
bool IsValidServerName(const QString& text);

// Which proxy fields a proxy mode enables.
struct S_PROXY_ENABLE {
    bool Host, Port, User, Password;
};
S_PROXY_ENABLE ProxyFieldsEnabled(int proxyMode);

// --- direct connection ------------------------------------------------------

// What the direct page's controls hold, as text.
struct S_DIRECT_FORM {
    QString Server, Port, Timeout, ProxyServer, ProxyPort, ProxyUser, ProxyPassword;
    int ProxyMode = 0;
};

class CDirectPageCore {
public:
    enum Control : int {
        Server = 3011,
        Port = 3012,
        Timeout = 3035,
        ProxyServer = 3029,
        ProxyPort = 3030,
        ProxyUser = 3017,
        ProxyPassword = 3018
    };
    explicit CDirectPageCore(S_TRANSPORT_DIRECT& rec);
    // The controls' texts of the stored values.
    S_DIRECT_FORM Form() const;
    static std::optional<S_OPTION_FAILURE> Check(const S_DIRECT_FORM& form);
    // Reads every control back with the checks; on success the record takes
    // every value that differs. Returns the broken rule, and sets *modified
    // when the record changed.
    std::optional<S_OPTION_FAILURE> Commit(const S_DIRECT_FORM& form, int control, bool* modified);
    // A click on a proxy radio; true when the stored mode changed.
    bool SetProxyMode(int mode);

private:
    S_TRANSPORT_DIRECT& m_rec;
    S_TRANSPORT_DIRECT m_members;  // the last values read back without a broken rule
};

// --- SMTP/POP3 mail ---------------------------------------------------------

struct S_MAIL_FORM {
    QString SMTPServer, SMTPPort, From, To, Subject, SMTPUser, SMTPPassword;
    QString POP3Server, POP3Port, User, Password;
    int SMTPAuth = 0, DeleteMessages = 0;
};

class CMailPageCore {
public:
    enum Control : int {
        SMTPServer = 3024,
        SMTPPort = 3025,
        From = 3020,
        To = 3021,
        Subject = 3022,
        SMTPAuth = 3034,
        CodePage = 3023,
        SMTPUser = 3026,
        SMTPPassword = 3027,
        POP3Server = 3014,
        POP3Port = 3015,
        User = 3017,
        Password = 3018,
        DeleteMessages = 3019
    };
    explicit CMailPageCore(S_TRANSPORT_STMPPOP3& rec);
    S_MAIL_FORM Form() const;
    static std::optional<S_OPTION_FAILURE> Check(const S_MAIL_FORM& form);
    // On success the record takes every value that differs (*modified then);
    // controls without rules of their own (all but ports and server names)
    // report a change whatever the checks say, the record keeping its last
    // good values while a rule is broken.
    std::optional<S_OPTION_FAILURE> Commit(const S_MAIL_FORM& form, int control, bool* modified);

    // The "Code page:" list: display names of the rows that have one.
    static QStringList CodePageItems();
    // The list item of a table row; -1 when the row has no display name.
    static int ItemOfRow(int row);
    static int RowOfItem(int item);
    // The item to show at first; a stored row without a display name is
    // replaced by row 0 ("Windows") and *modified is set.
    int InitialCodePageItem(bool* modified);
    void SelectCodePageItem(int item);

private:
    S_TRANSPORT_STMPPOP3& m_rec;
    S_TRANSPORT_STMPPOP3 m_members;
};

// --- offline folders --------------------------------------------------------

class CFolderPageCore {
public:
    enum Control : int { Input = 3006, Output = 3007, Tracking = 3010 };
    explicit CFolderPageCore(S_TRANSPORT_OFFLINE& rec) : m_rec(rec) {}
    // Input: a folder that can be listed and holds no file (sub-folders are
    // fine). Output: not the input folder (ignoring case) and listable.
    static std::optional<S_OPTION_FAILURE> Check(const QString& input, const QString& output);
    // Commit of one control after the checks; *modified when stored.
    std::optional<S_OPTION_FAILURE> Commit(const QString& input, const QString& output, int tracking, int control,
                                           bool* modified);

private:
    S_TRANSPORT_OFFLINE& m_rec;
};

// --- web access points ------------------------------------------------------

using AccessPoints = std::map<QString, S_WEB_ACCESSPOINT>;

namespace AccessPointEdit {
// "Server.N" with the smallest N from 1 that no entry has.
QString NewServerName(const AccessPoints& points);
QString AddNewServer(AccessPoints& points);
// The source's name split into a prefix and trailing digits, counted up
// until free ("Server.3" -> "Server.4"..., "Alpha" -> "Alpha1").
QString CloneName(const AccessPoints& points, const QString& source);
// Clones each source (the caller gives them from the last row up); returns the new names.
QStringList Clone(AccessPoints& points, const QStringList& sources);
void Remove(AccessPoints& points, const QStringList& names);
// False when the new name is empty, unchanged or taken.
bool Rename(AccessPoints& points, const QString& from, const QString& to);
void SetUrl(AccessPoints& points, const QString& name, const QString& url);
// The chosen entry becomes the default; every entry is to be probed again.
void SetDefault(AccessPoints& points, const QString& name);
}  // namespace AccessPointEdit

// One version probe run over a snapshot of the access points: every entry
// with a URL whose state is not already valid is asked "?get=version".
// fetch returns the answer's bytes or throws std::exception; log receives
// the transport log lines. An entry whose request fails is marked invalid
// and the run goes on with the others.
using VersionFetcher = std::function<std::string(const QString& url)>;
AccessPoints ProbeAccessPoints(const AccessPoints& snapshot, const VersionFetcher& fetch,
                               const std::function<void(const QString&)>& log);
// Stores the probed states and versions into the record's entries that
// still have the same name and URL.
void ApplyProbeResults(AccessPoints& points, const AccessPoints& probed);
