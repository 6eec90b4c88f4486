/*
 * Checks and stores what the options panel and its channel pages hold, working on the caller's
 * record through references. A page core reads the record into a form of texts, takes the form
 * back in Commit, runs a static Check that returns the first broken rule, and writes to the record
 * only as far as the rules allow. The direct and mail cores also keep a second copy, m_members, of
 * the last accepted values, and the two must be changed together. Web access points are edited in
 * a map keyed by name. Probing runs on a copy of that map, and its results are merged back
 * afterwards by name and URL.
 */
#include "transport/options/OptionsCore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cstdlib>
#include <pugixml.hpp>

#include "transport/core/FileIntake.h"
#include "transport/core/MailCodePages.h"
#include "transport/core/WebPostForm.h"
#include "transport/options/OptionsTexts.h"

// The order matters: list positions index this table directly, and the listed rows are taken as
// its first RowCount() entries. "By default" must therefore stay last, or leaving it out would
// hide the wrong row.
const std::array<S_TRNOPTPAGE_INIT, 6> TrnOptPages = {{
    {"Offline/File", PageFile, PageFile, 1, S_TRANSPORT_CONNECTION_MODE::TRANSFER_FOLDER},
    {"Direct", PageDirect, PageDirect, 0, S_TRANSPORT_CONNECTION_MODE::TRANSFER_DIRECT},
    {"SMTP/POP3", PageSMTPPOP3, PageSMTPPOP3, 0, S_TRANSPORT_CONNECTION_MODE::TRANSFER_SMTPPOP3},
    {"MAPI", PageMAPI, PageMAPI, 0, S_TRANSPORT_CONNECTION_MODE::TRANSFER_MAPI},
    {"WEB", PageWEB, PageWEBLocal, 0, S_TRANSPORT_CONNECTION_MODE::TRANSFER_WEB},
    {"By default", PageDefault, PageDefault, 1, S_TRANSPORT_CONNECTION_MODE::TRANSFER_BYDEFAULT},
}};

// --- panel ------------------------------------------------------------------

int CTRNOptionsModel::RowCount() const {
    // Gives 6 for one game and 5 for the default settings. The other methods use the result as the
    // end of the listed rows, not just as a count.
    int n = 0;
    for (const auto& row : TrnOptPages)
        if (m_forGame || row.DialogId != PageDefault) ++n;
    return n;
}

QStringList CTRNOptionsModel::TransferModeItems() const {
    QStringList items;
    for (int i = 0; i < RowCount(); ++i) items << QString::fromLatin1(TrnOptPages[i].Title);
    return items;
}

QStringList CTRNOptionsModel::InternetModeItems() {
    return {QString::fromLatin1(TrnTexts::Offline), QString::fromLatin1(TrnTexts::Dialup),
            QString::fromLatin1(TrnTexts::Permanent)};
}

uint32_t CTRNOptionsModel::PageIdOf(int row) const {
    // The row is not checked here, so it must be a valid list position. Only the WEB row has two
    // different pages: row 4 gives PageWEBLocal for a game and PageWEB otherwise.
    return m_forGame ? TrnOptPages[row].GameDialogId : TrnOptPages[row].DialogId;
}

int CTRNOptionsModel::InitialModeRow() const {
    // Only listed rows are searched, so default settings that hold TRANSFER_BYDEFAULT show row 0.
    // The record itself is left as it was.
    for (int i = 0; i < RowCount(); ++i)
        if (TrnOptPages[i].TransferMode == m_mode.TransferMode) return i;
    return 0;
}

int CTRNOptionsModel::InitialInetSelection(int programInetMode) const {
    const int mode = m_forGame ? programInetMode : m_mode.InetMode;
    return mode >= 0 && mode <= 2 ? mode : -1;
}

QString CheckScheduleText(int inetMode, int timeoutMinutes, const QDateTime& next) {
    // A time-out of zero or less counts as no automatic checking, even with a permanent
    // connection.
    if (inetMode != S_TRANSPORT_CONNECTION_MODE::INET_PERMANENT || timeoutMinutes <= 0)
        return QStringLiteral(
            "New turns are looked for only when Check now is chosen (with the connection type \"Permanent\" they "
            "are looked for by themselves).");
    QString text =
        QStringLiteral("New turns are looked for by themselves every %1 minute(s) (Timeout).").arg(timeoutMinutes);
    if (next.isValid()) text += QStringLiteral(" Next check at %1.").arg(next.toString(QStringLiteral("HH:mm:ss")));
    return text;
}

bool CTRNOptionsModel::PageEnabled(int row, int inetSelection) const {
    // Selection 0 is "Offline", the first item of InternetModeItems(). No selection (-1) therefore
    // leaves every page usable, and a game's pages are never disabled.
    return inetSelection != 0 || TrnOptPages[row].UsableOffline != 0 || m_forGame;
}

void CTRNOptionsModel::SelectMode(int row) {
    // A position outside the list, such as -1 for no selection, keeps the stored mode.
    if (row >= 0 && row < RowCount()) m_mode.TransferMode = TrnOptPages[row].TransferMode;
}

void CTRNOptionsModel::SelectInetMode(int selection) {
    if (selection >= 0) m_mode.InetMode = selection;
}

// --- rules ------------------------------------------------------------------

bool ParseRangedNumber(const QString& text, int lo, int hi, int* value) {
    int i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i < text.size() && text[i] == u'+') ++i;
    // Text that is empty, or has only blanks or a lone "+", ends here. Without this test it would
    // pass the digit loop as the value 0.
    if (i >= text.size()) return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // Blanks are accepted only in front, so "80 " fails, as does a minus sign anywhere.
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c.unicode() - u'0');
        // With hi = 65535, "70000" grows 7, 70, 700, 7000, 70000 and is refused at the last digit.
        if (v > hi) return false;  // also stops an overflow on long texts
    }
    // The lower bound can be tested only after the last digit, because a good number starts small:
    // "1024" passes through 1, 10 and 102.
    if (v < lo) return false;
    // The target is written only on success. CDirectPageCore::Commit relies on this to keep the
    // old proxy port when the new text is bad.
    if (value) *value = static_cast<int>(v);
    return true;
}

bool IsValidServerName(const QString& text) {
    static const QString blanks = QStringLiteral(" \t\r\n;:");
    int b = 0, e = text.size();
    while (b < e && blanks.contains(text[b])) ++b;
    while (e > b && blanks.contains(text[e - 1])) --e;
    // Something must remain between the two ends: " ;: " leaves nothing and fails. The text is
    // only tested, so callers store it with its outer blanks, and characters inside the name are
    // not looked at.
    return e > b;
}

S_PROXY_ENABLE ProxyFieldsEnabled(int proxyMode) {
    // Mode 0 enables nothing, mode 2 all four fields, and any other mode, such as 1, only host and
    // port.
    return {proxyMode != 0, proxyMode != 0, proxyMode == 2, proxyMode == 2};
}

static S_OPTION_FAILURE Failure(int control, const char* title, const char* text) {
    return {control, QString::fromLatin1(title), QString::fromLatin1(text)};
}

// --- direct -----------------------------------------------------------------

CDirectPageCore::CDirectPageCore(S_TRANSPORT_DIRECT& rec) : m_rec(rec), m_members(rec) {}

S_DIRECT_FORM CDirectPageCore::Form() const {
    // The texts come from m_members rather than from the controls, so after a refused commit this
    // still gives the last accepted values.
    S_DIRECT_FORM f;
    f.Server = m_members.Server;
    f.Port = QString::number(m_members.Port);
    f.Timeout = QString::number(m_members.Timeout);
    f.ProxyServer = m_members.ProxyServer;
    f.ProxyPort = QString::number(m_members.ProxyPort);
    f.ProxyUser = m_members.ProxyUser;
    f.ProxyPassword = m_members.ProxyPassword;
    f.ProxyMode = m_members.ProxyMode;
    return f;
}

std::optional<S_OPTION_FAILURE> CDirectPageCore::Check(const S_DIRECT_FORM& f) {
    using namespace TrnTexts;
    // The order of the tests decides which control is pointed at when several are wrong: both
    // ports come before the server names, and the time-out is last. The proxy fields count only
    // while a proxy mode is on.
    if (!ParseRangedNumber(f.Port, kServerPortMin, kPortMax)) return Failure(Port, DirectTitle, DirectPort);
    if (f.ProxyMode != 0 && !ParseRangedNumber(f.ProxyPort, kServerPortMin, kPortMax))
        return Failure(ProxyPort, DirectTitle, DirectProxyPort);
    if (!IsValidServerName(f.Server)) return Failure(Server, DirectTitle, DirectServer);
    if (f.ProxyMode != 0 && !IsValidServerName(f.ProxyServer))
        return Failure(ProxyServer, DirectTitle, DirectProxyServer);
    if (!ParseRangedNumber(f.Timeout, 1, 30)) return Failure(Timeout, DirectTitle, DirectTimeout);
    return std::nullopt;
}

std::optional<S_OPTION_FAILURE> CDirectPageCore::Commit(const S_DIRECT_FORM& f, int control, bool* modified) {
    *modified = false;
    if (auto failure = Check(f)) return failure;
    m_members.Server = f.Server;
    // The results of these calls are ignored because Check has already accepted both texts.
    ParseRangedNumber(f.Port, kServerPortMin, kPortMax, &m_members.Port);
    ParseRangedNumber(f.Timeout, 1, 30, &m_members.Timeout);
    m_members.ProxyServer = f.ProxyServer;
    // With no proxy the proxy port is not checked: keep the last good one.
    ParseRangedNumber(f.ProxyPort, kServerPortMin, kPortMax, &m_members.ProxyPort);
    m_members.ProxyUser = f.ProxyUser;
    m_members.ProxyPassword = f.ProxyPassword;
    // Every control passed the rules: the record takes all of them, so that
    // a value typed while another control was broken is not left behind.
    (void)control;
    // Starting from a copy of the record preserves what is not assigned below. ProxyMode is one
    // such field: it is stored by SetProxyMode, not from the form.
    S_TRANSPORT_DIRECT next = m_rec;
    next.Server = m_members.Server;
    next.Port = m_members.Port;
    next.Timeout = m_members.Timeout;
    next.ProxyServer = m_members.ProxyServer;
    next.ProxyPort = m_members.ProxyPort;
    next.ProxyUser = m_members.ProxyUser;
    next.ProxyPassword = m_members.ProxyPassword;
    // Comparing whole records means that committing an unedited control reports no change.
    if (!(next == m_rec)) {
        m_rec = next;
        *modified = true;
    }
    return std::nullopt;
}

bool CDirectPageCore::SetProxyMode(int mode) {
    // The mode is stored at once, without running the rules. The proxy texts are checked at the
    // next Commit whose form has a proxy mode other than 0.
    m_members.ProxyMode = mode;
    if (m_rec.ProxyMode == mode) return false;
    m_rec.ProxyMode = mode;
    return true;
}

// --- mail -------------------------------------------------------------------

CMailPageCore::CMailPageCore(S_TRANSPORT_STMPPOP3& rec) : m_rec(rec), m_members(rec) {}

S_MAIL_FORM CMailPageCore::Form() const {
    const auto& m = m_members;
    // The form has no code page. That value goes through SelectCodePageItem instead.
    S_MAIL_FORM f;
    f.SMTPServer = m.SMTPServer;
    f.SMTPPort = QString::number(m.SMTPPort);
    f.From = m.From;
    f.To = m.To;
    f.Subject = m.Subject;
    f.SMTPUser = m.SMTPUser;
    f.SMTPPassword = m.SMTPPassword;
    f.POP3Server = m.POP3Server;
    f.POP3Port = QString::number(m.POP3Port);
    f.User = m.User;
    f.Password = m.Password;
    f.SMTPAuth = m.SMTPAuth;
    f.DeleteMessages = m.DeleteMessages;
    return f;
}

std::optional<S_OPTION_FAILURE> CMailPageCore::Check(const S_MAIL_FORM& f) {
    using namespace TrnTexts;
    // Ports are tested before server names, and the first broken rule is the one returned.
    // Addresses, subject, users and passwords have no rule.
    if (!ParseRangedNumber(f.SMTPPort, kMailPortMin, kPortMax)) return Failure(SMTPPort, MailTitle, MailSmtpPort);
    if (!ParseRangedNumber(f.POP3Port, kMailPortMin, kPortMax)) return Failure(POP3Port, MailTitle, MailPop3Port);
    if (!IsValidServerName(f.SMTPServer)) return Failure(SMTPServer, MailTitle, MailSmtpServer);
    if (!IsValidServerName(f.POP3Server)) return Failure(POP3Server, MailTitle, MailPop3Server);
    return std::nullopt;
}

std::optional<S_OPTION_FAILURE> CMailPageCore::Commit(const S_MAIL_FORM& f, int control, bool* modified) {
    *modified = false;
    // The failure is kept instead of returned at once, because the switch at the end must still
    // decide what is announced.
    auto failure = Check(f);
    if (!failure) {
        auto& m = m_members;
        m.SMTPServer = f.SMTPServer;
        ParseRangedNumber(f.SMTPPort, kMailPortMin, kPortMax, &m.SMTPPort);
        m.From = f.From;
        m.To = f.To;
        m.Subject = f.Subject;
        m.SMTPUser = f.SMTPUser;
        m.SMTPPassword = f.SMTPPassword;
        m.POP3Server = f.POP3Server;
        ParseRangedNumber(f.POP3Port, kMailPortMin, kPortMax, &m.POP3Port);
        m.User = f.User;
        m.Password = f.Password;
        m.SMTPAuth = f.SMTPAuth;
        m.DeleteMessages = f.DeleteMessages;
    }
    if (!failure) {
        // Every control passed the rules: the record takes all of them, so
        // that a value typed while a port was broken is not left behind.
        m_members.CodePage = m_rec.CodePage;  // the list owns this one
        // m_members now equals the form plus the record's own code page, so any difference is a
        // real edit.
        if (!(m_rec == m_members)) {
            m_rec = m_members;
            *modified = true;
        }
    }
    // For the controls listed here *modified stays as worked out above. For example, committing
    // Subject while the SMTP port reads "0" returns the port's failure and still sets *modified,
    // with the record unchanged.
    switch (control) {
        case SMTPServer:
        case SMTPPort:
        case POP3Server:
        case POP3Port:
        case CodePage:
            break;
        default:
            *modified = true;  // a plain commit is announced whatever the rules say
    }
    return failure;
}

QStringList CMailPageCore::CodePageItems() {
    // Rows without a display name are skipped, so a list item's position can differ from its table
    // row. ItemOfRow and RowOfItem convert between the two.
    QStringList items;
    for (const auto& row : MailCodePages)
        if (row.DisplayName) items << QString::fromUtf16(row.DisplayName);
    return items;
}

int CMailPageCore::ItemOfRow(int row) {
    if (row < 0 || row >= static_cast<int>(MailCodePages.size()) || !MailCodePages[row].DisplayName) return -1;
    // The item number is the count of named rows before this one. If row 1 had no name while rows
    // 0 and 2 had, row 2 would be item 1.
    int item = 0;
    for (int i = 0; i < row; ++i)
        if (MailCodePages[i].DisplayName) ++item;
    return item;
}

int CMailPageCore::RowOfItem(int item) {
    // The countdown moves only on named rows, since the name is tested first. A negative item
    // never reaches 0 and ends as -1, as does one past the end.
    for (int i = 0; i < static_cast<int>(MailCodePages.size()); ++i)
        if (MailCodePages[i].DisplayName && item-- == 0) return i;
    return -1;
}

int CMailPageCore::InitialCodePageItem(bool* modified) {
    *modified = false;
    int item = ItemOfRow(m_rec.CodePage);
    if (item < 0) {
        // The replacement goes into both the record and m_members, so the two stay equal.
        item = 0;
        m_rec.CodePage = 0;
        m_members.CodePage = 0;
        *modified = true;
    }
    return item;
}

void CMailPageCore::SelectCodePageItem(int item) {
    const int row = RowOfItem(item);
    if (row < 0) return;
    // The table row is stored, not the list item. No change is reported back, unlike in Commit.
    m_rec.CodePage = row;
    m_members.CodePage = row;
}

// --- folders ----------------------------------------------------------------

// False when the folder cannot be listed; *hasFiles when it holds anything
// that is not a folder (files, links to files, sockets...).
static bool ListFolder(const QString& path, bool* hasFiles) {
    const QFileInfo info(path);
    // Listing a folder needs read permission, and reaching its entries needs execute permission.
    // On failure *hasFiles is left untouched.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) return false;
    *hasFiles = false;
    // Hidden and System are needed so that dot files, sockets and broken links are found too.
    // Without them a folder holding only these would pass as empty.
    for (const QFileInfo& e :
         QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!e.isDir()) *hasFiles = true;
    return true;
}

std::optional<S_OPTION_FAILURE> CFolderPageCore::Check(const QString& input, const QString& output) {
    using namespace TrnTexts;
    const QString title = QString::fromLatin1(FolderTitle);
    // An empty path means no folder is set and is accepted for either control.
    if (!input.isEmpty()) {
        bool hasFiles = false;
        if (!ListFolder(input, &hasFiles))
            return S_OPTION_FAILURE{Input, title, QString::fromLatin1(FolderMissing).arg(input)};
        if (hasFiles) return S_OPTION_FAILURE{Input, title, QString::fromLatin1(FolderNotEmpty).arg(input)};
    }
    if (!output.isEmpty()) {
        bool hasFiles = false;
        // The two texts are compared as they stand, so "Turns" and "turns" count as the same
        // folder. Files already in the output folder are no obstacle: hasFiles is filled below but
        // not used.
        if (output.compare(input, Qt::CaseInsensitive) == 0)
            return S_OPTION_FAILURE{Output, title, QString::fromLatin1(FolderSame)};
        if (!ListFolder(output, &hasFiles))
            return S_OPTION_FAILURE{Output, title, QString::fromLatin1(FolderMissing).arg(output)};
    }
    return std::nullopt;
}

std::optional<S_OPTION_FAILURE> CFolderPageCore::Commit(const QString& input, const QString& output, int tracking,
                                                        int control, bool* modified) {
    *modified = false;
    // Both folders are checked whichever control is committed, so even Tracking is not stored
    // while one of them breaks a rule.
    if (auto failure = Check(input, output)) return failure;
    // Only the named control is stored, and *modified is then set even when the value equals the
    // old one. An unknown id stores nothing and reports no change.
    switch (control) {
        case Input:
            m_rec.Input = input;
            break;
        case Output:
            m_rec.Output = output;
            break;
        case Tracking:
            m_rec.Tracking = tracking;
            break;
        default:
            return std::nullopt;
    }
    *modified = true;
    return std::nullopt;
}

// --- access points ----------------------------------------------------------

namespace AccessPointEdit {

QString NewServerName(const AccessPoints& points) {
    // Gaps are filled first: with "Server.1" and "Server.3" present, the result is "Server.2".
    for (int n = 1;; ++n) {
        QString name = QStringLiteral("Server.%1").arg(n);
        if (!points.count(name)) return name;
    }
}

QString AddNewServer(AccessPoints& points) {
    QString name = NewServerName(points);
    points[name] = S_WEB_ACCESSPOINT{};
    return name;
}

QString CloneName(const AccessPoints& points, const QString& source) {
    CUniqueName name(source);
    while (points.count(name.Current())) name.Next();
    return name.Current();
}

QStringList Clone(AccessPoints& points, const QStringList& sources) {
    QStringList made;
    for (const QString& source : sources) {
        auto it = points.find(source);
        if (it == points.end()) continue;
        // Only the URL and version are carried over. Default is not, so cloning the default entry
        // does not copy its mark.
        S_WEB_ACCESSPOINT copy;
        copy.Server = it->second.Server;
        copy.Version = it->second.Version;
        // Each clone is inserted before the next name is chosen, so cloning several sources cannot
        // give two clones the same name.
        const QString name = CloneName(points, source);
        points[name] = copy;
        made << name;
    }
    return made;
}

void Remove(AccessPoints& points, const QStringList& names) {
    for (const QString& name : names) points.erase(name);
}

bool Rename(AccessPoints& points, const QString& from, const QString& to) {
    // A taken name is refused because the assignment below would overwrite that entry.
    if (to.isEmpty() || to == from || points.count(to)) return false;
    auto it = points.find(from);
    if (it == points.end()) return false;
    // Inserting into a std::map keeps its iterators valid, so reading through it is still sound
    // here. The old entry is erased only after the copy.
    points[to] = it->second;
    points.erase(from);
    return true;
}

void SetUrl(AccessPoints& points, const QString& name, const QString& url) {
    auto it = points.find(name);
    if (it == points.end()) return;
    it->second.Server = url;
    // State 3 makes the next probe run ask this entry again, since ProbeAccessPoints passes over
    // only states 0 and 1 and empty URLs. The old version stays until then.
    it->second.State = 3;
}

void SetDefault(AccessPoints& points, const QString& name) {
    for (auto& [key, point] : points) {
        // Every state is reset because a valid state also tells whether the entry is the default
        // (1) or not (0). With a name that no entry has, no default remains.
        point.State = 3;
        point.Default = key == name ? 1 : 0;
    }
}

}  // namespace AccessPointEdit

namespace {
// The signature lets a probe run notice that two access points give the same answer.
struct S_VERSION_ANSWER {
    float Version = 0;
    QString Signature;
};

// The "interface" and "signature" of the root element; throws when the
// answer is not XML or has no interface version.
S_VERSION_ANSWER ReadVersionAnswer(const std::string& bytes) {
    pugi::xml_document doc;
    // pugixml never reads a DTD or external entities.
    if (!doc.load_buffer(bytes.data(), bytes.size())) throw std::runtime_error("the answer is not an XML document");
    const pugi::xml_node root = doc.child("root");
    const pugi::xml_attribute iface = root.attribute("interface");
    // In pugixml, asking a missing node for an attribute gives an empty handle, so both lookups
    // can be made before this one test.
    if (!root || !iface) throw std::runtime_error("the answer has no interface version");
    S_VERSION_ANSWER a;
    // Text that does not start with a number gives 0, which ProbeAccessPoints then treats as too
    // old.
    a.Version = static_cast<float>(std::strtod(iface.value(), nullptr));
    a.Signature = QString::fromUtf8(root.attribute("signature").value());
    return a;
}
}  // namespace

AccessPoints ProbeAccessPoints(const AccessPoints& snapshot, const VersionFetcher& fetch,
                               const std::function<void(const QString&)>& log) {
    // The run changes only this copy. The caller's entries stay as they are until
    // ApplyProbeResults.
    AccessPoints probed = snapshot;
    // Holds signatures seen in this run only; entries skipped as already valid add none.
    QSet<QString> signatures;
    for (auto& [name, point] : probed) {
        if (point.State == 0 || point.State == 1 || point.Server.isEmpty()) continue;
        point.State = 3;
        try {
            const S_VERSION_ANSWER a =
                ReadVersionAnswer(fetch(AUTO::CWebPostForm::RequestUrl(point.Server, QStringLiteral("?get=version"))));
            point.Version = a.Version;
            // The map is walked in name order, so of two entries with one signature the first name
            // is kept and the later one becomes invalid: "Alpha" before "Beta".
            if (signatures.contains(a.Signature)) {
                point.State = 2;
            } else {
                signatures.insert(a.Signature);
                // Version 1.0 gives state 1 for the default entry and 0 for another, while 0.9
                // gives 2, invalid.
                point.State = a.Version >= 1.0f ? (point.Default ? 1 : 0) : 2;
            }
        } catch (const std::exception& e) {
            // One access point that cannot be reached must not keep the
            // others from being checked: it alone is marked invalid.
            point.State = 2;
            if (log) log(QStringLiteral("! %1\n").arg(QString::fromUtf8(e.what())));
        }
    }
    return probed;
}

void ApplyProbeResults(AccessPoints& points, const AccessPoints& probed) {
    for (const auto& [name, result] : probed) {
        auto it = points.find(name);
        // An entry that was removed, renamed or given another URL since the snapshot is passed
        // over, so an answer from the old URL is not stored under the new one.
        if (it == points.end() || it->second.Server != result.Server) continue;
        // Only state and version are copied; the Default mark stays as the record has it.
        it->second.State = result.State;
        it->second.Version = result.Version;
    }
}
